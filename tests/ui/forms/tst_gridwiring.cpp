// The list grid of a stored list form run through the application's own
// wiring (the main window's session, GRQuery, runJournalForm), under the C
// locale: dates and times in the journal formats, rows in the query's order.

#include "core/dfm/binarystream.h"
#include "core/dfm/component.h"
#include "core/journal/journaltree.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "core/storedforms/tdbstream.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/formhost.h"
#include "ui/forms/tuform.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"

#include <QPointer>
#include <QTest>

using namespace testsupport;
using namespace testschema;

namespace {

/// A list form as the wizard makes it: the journal, the number, the date
/// and time of creation (one field in two columns), in a TUGrid whose
/// construction options sort by a header click.
QByteArray listFormBytes()
{
    dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("frmList"));
    dfm::Component *grid = root.addChild(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
    grid->setProperty(QStringLiteral("Align"), dfm::Value::ident(QStringLiteral("alClient")));
    const char *columns[][3] = {{"TdxDBGridColumn", "ClFULLDESCRIPTION", "FULLDESCRIPTION"},
                                {"TdxDBGridColumn", "ClNUM", "NUM"},
                                {"TdxDateColumnEx", "ClDATECREATEDate", "DATECREATE"},
                                {"TdxTimeColumnEx", "ClDATECREATETime", "DATECREATE"}};
    for (const auto &c : columns) {
        dfm::Component *col = grid->addChild(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
        col->setProperty(QStringLiteral("Width"), dfm::Value::integer(90));
        col->setProperty(QStringLiteral("FieldName"),
                         dfm::Value::string(QString::fromLatin1(c[2])));
    }
    auto bytes = dfm::writeBinary(root);
    return bytes ? *bytes : QByteArray();
}

struct Fixture
{
    explicit Fixture(const QString &server)
        : db(server)
    {
        Connection &c = db.connection();
        // Records 1 and 3 in journal A`, record 2 in A`B` (a later
        // description): by RecID, not by the first column.
        if (!db.ok() || !createJournalTables(c)
            || !run(c,
                    QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION) "
                                   "VALUES ('A`', ?, ?), ('A`B`', ?, ?)"),
                    {QStringLiteral(u"Журнал`"),
                     QStringLiteral(u"Журнал"),
                     QStringLiteral(u"Журнал`Смена`"),
                     QStringLiteral(u"Смена")})
            || !run(
                c,
                QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, NUM, DATECREATE) VALUES "
                               "(1, 'A`', 30, ?), (2, 'A`B`', 10, ?), (3, 'A`', 20, ?)"),
                {QDateTime(QDate(2024, 3, 1), QTime(14, 7, 9)),
                 QDateTime(QDate(2023, 12, 31), QTime(8, 0, 0)),
                 QDateTime(QDate(2024, 1, 15), QTime(23, 59, 59))})
            || !run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES "
                                   "('A`', 'ALL', 'ALL=r,w')")))
            return;
        TDBStream stream;
        stream.write(listFormBytes());
        if (!stream.SaveForm(c, QStringLiteral("A`"), QStringLiteral(" "), FormKind::ListForm))
            return;
        gui.start();
        ok = gui.connectTo(db.connectionText());
    }

    /// The texts of a column of the grid, top to bottom.
    static QStringList column(TUGrid *grid, int c)
    {
        QStringList out;
        const QAbstractItemModel *rows = grid->view()->model();
        for (int r = 0; r < rows->rowCount(); ++r)
            out << rows->index(r, c).data().toString();
        return out;
    }

    TestDatabase db;
    GuiFixture gui;
    bool ok = false;
};

} // namespace

class TestGridWiring : public QObject
{
    Q_OBJECT
private slots:
    void listForm_data() { addServerRows(); }
    void listForm()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        const JournalTree *tree = &f.gui.main().journalTree->tree();
        JournalNode *node = FindNodeByPath(tree->firstNode(), QStringLiteral("A`"));
        QVERIFY(node);
        QPointer<TUForm> form
            = forms::runJournalForm(f.gui.main().pnlStructure->formsTab->journalData(),
                                    tree,
                                    *node,
                                    FormKind::ListForm,
                                    QStringLiteral(" "),
                                    &f.gui.main());
        QVERIFY(form);
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);

        // The query's order (by RecID), not the first column's.
        QCOMPARE(Fixture::column(grid, 1),
                 (QStringList {QStringLiteral("30"), QStringLiteral("10"), QStringLiteral("20")}));
        QCOMPARE(grid->view()->header()->sortIndicatorSection(), -1);

        // Day.month.year and the 24-hour time, under the C locale.
        QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
        QCOMPARE(Fixture::column(grid, 2),
                 (QStringList {QStringLiteral("01.03.2024"),
                               QStringLiteral("31.12.2023"),
                               QStringLiteral("15.01.2024")}));
        QCOMPARE(Fixture::column(grid, 3),
                 (QStringList {QStringLiteral("14:07:09"),
                               QStringLiteral("8:00:00"),
                               QStringLiteral("23:59:59")}));

        // A header click orders by its column; a second click reverses.
        QHeaderView *header = grid->view()->header();
        const QPoint numHeader(header->sectionViewportPosition(1) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, numHeader);
        QCOMPARE(Fixture::column(grid, 1),
                 (QStringList {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, numHeader);
        QCOMPARE(Fixture::column(grid, 1),
                 (QStringList {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10")}));
        // Ordering by the date column orders by the date-time itself.
        const QPoint dateHeader(header->sectionViewportPosition(2) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, dateHeader);
        QCOMPARE(Fixture::column(grid, 2),
                 (QStringList {QStringLiteral("31.12.2023"),
                               QStringLiteral("15.01.2024"),
                               QStringLiteral("01.03.2024")}));
        form->close();
        QTRY_VERIFY(!form);
        f.gui.verifyClean();
    }
};

int main(int argc, char *argv[])
{
    // The machine's locale is read once, when the application starts.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    QApplication app(argc, argv);
    TestGridWiring test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gridwiring.moc"

// The menu "Сервис" of the real main window and its three tools, on a
// connected session.

#include "../../core/insight/insightfixture.h"
#include "core/codec/cp1251.h"
#include "core/records/recordsign.h"
#include "guitestsupport.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/insight/doctordialog.h"
#include "ui/insight/insightmenu.h"
#include "ui/insight/rightsdialog.h"
#include "ui/insight/signauditdialog.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace insightfixture;
using namespace testsupport;
using testschema::run;
using testschema::scalar;

namespace {

/// Records 1 (A`, signed, unchanged) and 2 (A`B`, signed, then its TXT
/// changed); NUM's counter behind; rights on A` STATE; the main window
/// connected.
struct Fixture
{
    // Each seeding step runs only if the one before it succeeded, and any failure returns early
    // with ok still false. The FIXTURE macro then reports the failure with db.error() rather than
    // letting a test run on half-built data.
    explicit Fixture(const QString &server)
        : db(server)
    {
        Connection &c = db.connection();
        if (!db.ok() || !seedJournals(c)
            || !addRecord(c, 1, QStringLiteral("A`"), QStringLiteral("one"))
            || !addRecord(c, 2, QStringLiteral("A`B`"), QStringLiteral("two")))
            return;
        // The fourth field names the same AX table that the UPDATE below rewrites. Both records
        // are signed before record 2's TXT changes, so only record 2's signature stops matching
        // its contents.
        const QString ax = QStringLiteral("AX");
        if (!SignRecord(c, SignatureRequest {1, 5, QStringLiteral("ok"), ax}, ivanov().secret)
            || !SignRecord(c, SignatureRequest {2, 5, QStringLiteral("ok"), ax}, ivanov().secret))
            return;
        // These rows set up the other two tools. The NEXTNUMS counter at 3 is what the doctor test
        // expects to see raised to 21. The CONFORMS permission string names three states joined by
        // two transitions, which the rights test expects as 3 states and 2 edges.
        if (!run(c, QStringLiteral("UPDATE AX SET TXT='changed' WHERE RecID=2"))
            || !run(c,
                    QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES "
                                   "('A`', 'NUM', 3)"))
            || !run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES "
                                   "('A`', 'STATE', ?)"),
                    {QStringLiteral(u"G1=r,w(Новая>В работе;В работе>Закрыта)\r\n")}))
            return;
        // The GUI starts only after all seeding, so the main window connects to a database that is
        // already complete. ok then reflects only whether that connection succeeded.
        gui.start();
        ok = gui.connectTo(db.connectionText());
    }

    // The menu is looked up by its object name, and the result is null if no such child exists.
    // menuFollowsTheSession checks for that null before using it.
    InsightMenu *menu() { return gui.find<InsightMenu>(QStringLiteral("mnuService")); }

    TestDatabase db;
    GuiFixture gui;
    // ok stays false unless every seeding step and the connection succeeded.
    bool ok = false;
};

// The server column comes from the rows added by addServerRows, so each test runs once per server
// row on a freshly seeded database.
#define FIXTURE(f)                                                                                 \
    QFETCH(QString, server);                                                                       \
    Fixture f(server);                                                                             \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// Each row yields one entry, and a cell with no item yields an empty string. The list length
// therefore always equals rowCount.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

} // namespace

class TestInsightMenu : public QObject
{
    Q_OBJECT
private slots:
    void menuFollowsTheSession_data() { addServerRows(); }
    // The menu must hang on the main window's menu bar. All three of its items must follow the
    // main window's EnabledButtons switch.
    void menuFollowsTheSession()
    {
        FIXTURE(f);
        InsightMenu *menu = f.menu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral(u"Сервис"));
        QVERIFY(f.gui.main().menuBar()->actions().contains(menu->menuAction()));
        QVERIFY(menu->itmSignAudit->isEnabled());
        f.gui.main().EnabledButtons(false);
        QVERIFY(!menu->itmSignAudit->isEnabled() && !menu->itmDoctor->isEnabled()
                && !menu->itmRights->isEnabled());
        f.gui.verifyClean();
    }

    void signatureAudit_data() { addServerRows(); }
    // Two lambdas are nested because QVERIFY and QCOMPARE return from the function they sit in.
    // The inner void lambda absorbs that return, and the outer one can still give the int the
    // dialog hook needs. If a check fails, handled stays false and the QVERIFY after the trigger
    // reports it.
    void signatureAudit()
    {
        FIXTURE(f);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("audit.csv"));
        bool handled = false;
        f.gui.onNextDialog([&](QDialog *d) {
            [&] {
                auto *w = qobject_cast<TSignAuditDialog *>(d);
                QVERIFY(w);
                QCOMPARE(w->windowTitle(), QStringLiteral(u"Проверка подписей"));
                // With the path field empty and Run clicked, both signed records are audited. The
                // grid shows 2 rows and the progress bar ends at its maximum.
                w->edtPath->clear();
                QTest::mouseClick(w->btnRun, Qt::LeftButton);
                QCOMPARE(w->grdSignatures->rowCount(), 2);
                QCOMPARE(w->pbAudit->value(), w->pbAudit->maximum());
                // Only the changed one, with its field and nothing in its history.
                w->cbState->setCurrentIndex(w->cbState->findData(int(SignatureState::Changed)));
                QCOMPARE(w->grdSignatures->rowCount(), 1);
                QCOMPARE(w->grdSignatures->item(0, 1)->text(), QStringLiteral("2"));
                QCOMPARE(column(w->grdChanges, 0), QStringList {QStringLiteral("TXT")});
                QCOMPARE(w->grdChanges->item(0, 2)->text(), QStringLiteral("changed"));
                QCOMPARE(w->grdHistory->rowCount(), 0);
                // The provider replaces the save dialog with the temporary path, so the export
                // writes audit.csv without asking.
                w->setSaveFileNameProvider([&] { return csv; });
                QTest::mouseClick(w->btnExport, Qt::LeftButton);
                handled = true;
            }();
            return int(QDialog::Accepted);
        });
        f.menu()->itmSignAudit->trigger();
        QVERIFY(handled);
        // The file is read only after the dialog has closed. It is decoded from Windows-1251 and
        // split on CRLF with empty parts skipped.
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines
            = cp1251::decode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2); // the header and the one row shown
        // Fields are separated by semicolons, and the exported row carries the new TXT value as
        // one of them.
        QVERIFY(lines[1].contains(QStringLiteral(";changed;")));
        f.gui.verifyClean();
    }

    void doctorRepairAndUndo_data() { addServerRows(); }
    void doctorRepairAndUndo()
    {
        FIXTURE(f);
        // The counter is queried afresh on every call, so it reports the value after each repair
        // or undo.
        const auto counter = [&] {
            return scalar(f.db.connection(),
                          QStringLiteral("select NEXTNUM from NEXTNUMS where FIELDNAME='NUM'"))
                .toInt();
        };
        bool handled = false;
        f.gui.onNextDialog([&](QDialog *d) {
            [&] {
                auto *w = qobject_cast<TDoctorDialog *>(d);
                QVERIFY(w);
                QTest::mouseClick(w->btnRun, Qt::LeftButton);
                QVERIFY(!w->findings().isEmpty());
                QCOMPARE(w->findings().first().check.id, QStringLiteral("nextnum"));
                QVERIFY(w->btnRepair->isEnabled());
                QCOMPARE(w->grdRows->rowCount(), 1);
                QVERIFY(w->lblExplanation->text().contains(QStringLiteral("NEXTNUMS")));
                // Message box expectations are queued before the click, because the boxes appear
                // during it. The last argument answers the question, true here, so the repair goes
                // ahead.
                f.gui.boxes().expect(MessageKind::Question,
                                     QStringLiteral(u"Исправление"),
                                     QStringLiteral("NEXTNUMS A` NUM: 3 -> 21"),
                                     true);
                f.gui.boxes().expect(MessageKind::Information,
                                     QStringLiteral(u"Информация"),
                                     QStringLiteral(u"Исправлено изменений: 1"));
                QTest::mouseClick(w->btnRepair, Qt::LeftButton);
                // After the repair the counter reads 21, and the refreshed findings no longer
                // include the nextnum check.
                QCOMPARE(counter(), 21);
                for (const DoctorFinding &finding : w->findings())
                    QVERIFY(finding.check.id != QLatin1String("nextnum"));
                QVERIFY(w->btnUndo->isEnabled());
                f.gui.boxes().expect(MessageKind::Question,
                                     QStringLiteral(u"Исправление"),
                                     QStringLiteral(u"Отменить последнее исправление?"),
                                     true);
                // Undo asks once more and, when accepted, puts the counter back to 3. The nextnum
                // finding then reappears first in the list.
                QTest::mouseClick(w->btnUndo, Qt::LeftButton);
                QCOMPARE(counter(), 3);
                QCOMPARE(w->findings().first().check.id, QStringLiteral("nextnum"));
                handled = true;
            }();
            return int(QDialog::Accepted);
        });
        f.menu()->itmDoctor->trigger();
        QVERIFY(handled);
        // The doctor's log is searched for recursively under the session's settings folder. The
        // test requires only that the log exists.
        QDirIterator logs(f.gui.settingsFolder(),
                          {QStringLiteral("jadmin-doctor.log")},
                          QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY(logs.hasNext());
        f.gui.verifyClean();
    }

    void rightsAndGraph_data() { addServerRows(); }
    void rightsAndGraph()
    {
        FIXTURE(f);
        bool handled = false;
        f.gui.onNextDialog([&](QDialog *d) {
            [&] {
                // The path A` and subject U5 must be set before Show is clicked, since the rights
                // list is built for that pair.
                auto *w = qobject_cast<TRightsDialog *>(d);
                QVERIFY(w);
                w->edtPath->setText(QStringLiteral("A`"));
                const int ivanov = w->cbSubject->findText(QStringLiteral(u"U5 Иванов"));
                QVERIFY(ivanov >= 0);
                w->cbSubject->setCurrentIndex(ivanov);
                QTest::mouseClick(w->btnShow, Qt::LeftButton);
                int state = -1;
                // The row for A` STATE is located by searching the rights list. rights() and the
                // grid are treated as having the same row order.
                for (int i = 0; i < w->rights().size(); ++i) {
                    if (w->rights()[i].journalPath == QLatin1String("A`")
                        && w->rights()[i].field == QLatin1String("STATE"))
                        state = i;
                }
                QVERIFY(state >= 0);
                // Selecting the STATE row fills the graph. Its three states must each appear in
                // the scene as one ellipse item.
                w->grdRights->setCurrentCell(state, 0);
                QCOMPARE(w->grdRights->item(state, 3)->text(), QStringLiteral(u"да"));
                QCOMPARE(w->graph().states.size(), 3);
                QCOMPARE(w->graph().edges.size(), 2);
                int ellipses = 0;
                for (QGraphicsItem *item : w->gvTransitions->scene()->items())
                    ellipses += item->type() == QGraphicsEllipseItem::Type ? 1 : 0;
                QCOMPARE(ellipses, 3);
                // Who writes lists the two users and then group G1, in that order.
                QTest::mouseClick(w->btnWhoWrites, Qt::LeftButton);
                QCOMPARE(column(w->grdWriters, 0),
                         (QStringList {QStringLiteral(u"U5 Иванов"),
                                       QStringLiteral(u"U6 Петров"),
                                       QStringLiteral("G1")}));
                handled = true;
            }();
            return int(QDialog::Accepted);
        });
        f.menu()->itmRights->trigger();
        QVERIFY(handled);
        f.gui.verifyClean();
    }
};

QTEST_MAIN(TestInsightMenu)
#include "tst_insightmenu.moc"

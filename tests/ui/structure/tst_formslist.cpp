/*
 * Tests the forms tab of the structure page: the list of stored forms for the selected journal,
 * which tool buttons are enabled, and deleting, renaming, editing and running stored forms. It
 * also tests the row-text parser decodeFormsListRow on its own and the saved height of the list
 * box. A Page fixture builds a database with two journals and four stored forms for one of them,
 * then starts the GUI fixture and connects the main window. Each test selects a journal, picks a
 * row in StringGrid2 and clicks a tool button. Any message box the click raises must be queued on
 * the fixture before the click. Results are checked both in the grid rows and in the USERFORMS
 * table.
 */
#include "core/common/settings.h"
#include "core/journal/structureops.h"
#include "core/session/tdm.h"
#include "core/storedforms/formslist.h"
#include "core/storedforms/tdbstream.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/forms/tuform.h"
#include "ui/formwizard/tcrtform.h"
#include "ui/reports/trepname.h"
#include "ui/structure/fieldgrid.h"
#include "ui/structure/formstab.h"
#include "ui/structure/structurepage.h"
#include "ui/widgets/stringgrid.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace testschema;

namespace {

/// Journals J (Журнал) and K (Другой); J has an edit form, a list form and
/// the reports Месячный and Годовой; the main window is connected.
struct Page
{
    // Any failed step returns early and leaves ok false, so the PAGE macro fails the test with the
    // database's error text.
    explicit Page(const QString &server)
        : db(server)
    {
        // The journal tables must exist before InsertMags and SaveForm can write to them.
        if (!db.ok() || !createJournalTables(c()))
            return;
        StructureOps ops(c());
        if (!ops.InsertMags(
                QStringLiteral(u"Журнал"), QStringLiteral("J`"), 0, QStringLiteral(u"Журнал`"))
            || !ops.InsertMags(
                QStringLiteral(u"Другой"), QStringLiteral("K`"), 0, QStringLiteral(u"Другой`")))
            return;
        // The forms are inserted out of the order the tests expect in the list (edit, list,
        // Годовой, Месячный). The list order therefore cannot come from insertion alone. Edit and
        // list forms are stored under a one-space name.
        for (const auto &[kind, name] : {std::pair {FormKind::Report, QStringLiteral(u"Годовой")},
                                         {FormKind::EditForm, QStringLiteral(" ")},
                                         {FormKind::Report, QStringLiteral(u"Месячный")},
                                         {FormKind::ListForm, QStringLiteral(" ")}}) {
            if (!store(QStringLiteral("J`"), kind, name))
                return;
        }
        // The GUI is started only after all data is stored. ok becomes true only if the main
        // window then connects.
        f.start();
        ok = f.connectTo(db.connectionText());
    }
    bool store(const QString &path, FormKind kind, const QString &name)
    {
        TDBStream s;
        // The body is 40000 bytes, which is stored as two rows. So every form stored here adds two
        // USERFORMS rows to its path.
        s.write(QByteArray(40000, 'x')); // two stored pieces
        return bool(s.SaveForm(c(), path, name, kind));
    }
    Connection &c() { return db.connection(); }
    // Reaches the forms tab through the main window's structure panel. Valid only after f.start().
    FormsTab &t() { return *f.main().pnlStructure->formsTab; }

    void select(const QString &path) { f.selectJournal(path); }
    /// The list rows down to the spare row, which must be empty.
    QStringList rows()
    {
        const StringGrid &g = *t().StringGrid2;
        QStringList out;
        const int last = g.gridRowCount() - 1;
        for (int r = 0; r < last; ++r)
            out << g.cells(0, r);
        if (!g.cells(0, last).isEmpty())
            out << QStringLiteral("spare row not empty");
        return out;
    }
    /// "add del rename edit test" with "-" for each disabled button.
    QString buttons()
    {
        QStringList out;
        // The order is fixed, so a journal without forms gives "add - - - -".
        const QList<std::pair<QToolButton *, const char *>> list = {{t().AddFormBtn, "add"},
                                                                    {t().DelFormBtn, "del"},
                                                                    {t().btnRenameForm, "rename"},
                                                                    {t().EditFormBtn, "edit"},
                                                                    {t().LookFormBtn, "test"}};
        for (const auto &[b, name] : list)
            out << (b->isEnabled() ? QString::fromLatin1(name) : QStringLiteral("-"));
        return out.join(QLatin1Char(' '));
    }
    void pick(const QString &text)
    {
        // If the row is missing, QVERIFY2 returns from pick only. The failure is recorded and the
        // current cell is left unchanged.
        const int row = rows().indexOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        t().StringGrid2->setCurrentCell(row, 0);
    }
    QStringList stored(const QString &path)
    {
        QStringList out;
        // SEQID=1 takes one row per form whatever its number of pieces. Each form becomes
        // "RTYPE:name" with the name trimmed, so the one-space edit form gives "1:".
        const Result<Rows> r = c().select(
            QStringLiteral("SELECT RTYPE, FORMNAME FROM USERFORMS WHERE FULLPATH=? AND SEQID=1 "
                           "ORDER BY RTYPE, FORMNAME"),
            {path});
        if (r) {
            for (qsizetype i = 0; i < r->count(); ++i)
                out << r->text(i, QStringLiteral("RTYPE")) + QLatin1Char(':')
                           + r->text(i, QStringLiteral("FORMNAME")).trimmed();
        }
        return out;
    }
    int pieces(const QString &path)
    {
        // Counts every piece. With the 40000-byte bodies each form adds 2, so J` starts at 8.
        return count(c(), QStringLiteral("USERFORMS WHERE FULLPATH=?"), {path});
    }
    void rename(const QString &newName)
    {
        // The handler must be registered before the click, because the click runs the dialog. Any
        // dialog other than TRepName is rejected. Otherwise the new name is typed, BitBtn1 is
        // clicked, and the dialog's own result is returned.
        f.onNextDialog([=](QDialog *d) {
            auto *dlg = qobject_cast<TRepName *>(d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->Edit1->setText(newName);
            QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
            return d->result();
        });
        QTest::mouseClick(t().btnRenameForm, Qt::LeftButton);
    }

    // Members are built in declaration order, so the database exists before the GUI fixture and is
    // destroyed after it.
    TestDatabase db;
    GuiFixture f;
    bool ok = false;
};

// Fetches the server column, so every test using PAGE needs addServerRows as its data function.
#define PAGE(p)                                                                                    \
    QFETCH(QString, server);                                                                       \
    Page p(server);                                                                                \
    QVERIFY2(p.ok, qPrintable(p.db.error()))

// The edit and list rows end in the one-space name those forms are stored under. decodeRow gives
// that space back as the name.
const QString kEdit = QStringLiteral(u"Журнал - Форма редактирования ");
const QString kList = QStringLiteral(u"Журнал - Форма просмотра списком ");
const QString kYear = QStringLiteral(u"Журнал - Отчет \"Годовой\"");
const QString kMonth = QStringLiteral(u"Журнал - Отчет \"Месячный\"");

} // namespace

class TestFormsList : public QObject
{
    Q_OBJECT
private slots:
    // The kind column holds int(FormKind): 1 edit, 2 list, 3 report, the same values stored()
    // shows as RTYPE.
    void decodeRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // 0: ignored
        QTest::addColumn<QString>("name");
        QTest::addRow("edit") << kEdit << 1 << QStringLiteral(" ");
        QTest::addRow("list") << kList << 2 << QStringLiteral(" ");
        QTest::addRow("report") << kMonth << 3 << QStringLiteral(u"Месячный");
        // A name holding a quote cannot be read back whole from the row: a"b decodes as a.
        QTest::addRow("quote in name")
            << formsListRowText(QStringLiteral("J"), FormKind::Report, QStringLiteral("a\"b")) << 3
            << QStringLiteral("a");
        // The kind words are looked for in this order, whatever the caption says.
        QTest::addRow("caption with report word")
            << QStringLiteral(u"Отчеты - Форма просмотра списком ") << 2 << QStringLiteral(" ");
        // Text with no kind word, and empty text, both give no entry.
        QTest::addRow("unknown") << QStringLiteral(u"Журнал") << 0 << QString();
        QTest::addRow("empty") << QString() << 0 << QString();
    }
    void decodeRow()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, name);
        const std::optional<FormsListEntry> e = decodeFormsListRow(text);
        // An entry must exist exactly when the row expects a kind.
        QCOMPARE(e.has_value(), kind != 0);
        if (e) {
            QCOMPARE(int(e->kind), kind);
            QCOMPARE(e->name, name);
        }
    }

    void listsStoredForms_data() { addServerRows(); }
    void listsStoredForms()
    {
        PAGE(p);
        // Before any journal is selected the grid is empty and only the add button is enabled.
        QCOMPARE(p.rows(), QStringList());
        QCOMPARE(p.buttons(), QStringLiteral("add - - - -"));
        p.select(QStringLiteral("J`"));
        QCOMPARE(p.rows(), (QStringList {kEdit, kList, kYear, kMonth}));
        QCOMPARE(p.buttons(), QStringLiteral("add del rename edit test"));
        QVERIFY(p.t().StringGrid2->isEnabled());
        // Only a disabled grid is painted with activeBorderColour, as the K` check below shows.
        QVERIFY(p.t().StringGrid2->palette().color(QPalette::Base) != activeBorderColour());

        // A journal without forms: an empty, disabled list.
        p.select(QStringLiteral("K`"));
        QCOMPARE(p.rows(), QStringList());
        QCOMPARE(p.buttons(), QStringLiteral("add - - - -"));
        QVERIFY(!p.t().StringGrid2->isEnabled());
        QCOMPARE(p.t().StringGrid2->palette().color(QPalette::Base), activeBorderColour());

        // "Добавить форму" shows the wizard for the journal; a stored form
        // that is not a component stream is refused with the reader's
        // message and opens no designer.
        p.select(QStringLiteral("J`"));
        // The add wizard is tied to the selected journal J`, not to the picked edit-form row.
        p.pick(kEdit);
        QTest::mouseClick(p.t().AddFormBtn, Qt::LeftButton);
        QVERIFY(p.t().wizard() && p.t().wizard()->isVisible());
        QCOMPARE(p.t().wizard()->journal().path, QStringLiteral("J`"));
        p.t().wizard()->hide();
        // The error box is queued before the click because the 'x' bodies fail to read as a form
        // while the click runs.
        p.f.boxes().expect(MessageKind::Error, QString(), QString());
        QTest::mouseClick(p.t().EditFormBtn, Qt::LeftButton);
        QVERIFY(!p.t().designer());
        QVERIFY(p.f.main().isVisible());
        p.f.verifyClean();
    }

    void deleteForm_data() { addServerRows(); }
    void deleteForm()
    {
        PAGE(p);
        // An edit form stored in K` must survive deleting J`'s edit form, as checked below.
        p.store(QStringLiteral("K`"), FormKind::EditForm, QStringLiteral(" "));
        p.select(QStringLiteral("J`"));
        const QStringList all = {QStringLiteral("1:"),
                                 QStringLiteral("2:"),
                                 QStringLiteral(u"3:Годовой"),
                                 QStringLiteral(u"3:Месячный")};
        QCOMPARE(p.stored(QStringLiteral("J`")), all);

        // Cancel keeps everything.
        p.pick(kEdit);
        // The last argument false answers the question with No.
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить форму ? "),
                           false);
        QTest::mouseClick(p.t().DelFormBtn, Qt::LeftButton);
        QCOMPARE(p.stored(QStringLiteral("J`")), all);
        QCOMPARE(p.rows(), (QStringList {kEdit, kList, kYear, kMonth}));

        // Every piece of the edit form goes; the other journal's form stays.
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить форму ? "));
        QTest::mouseClick(p.t().DelFormBtn, Qt::LeftButton);
        // all.mid(1) drops "1:", the edit form.
        QCOMPARE(p.stored(QStringLiteral("J`")), all.mid(1));
        // 6 is the 3 remaining forms times 2 pieces each.
        QCOMPARE(p.pieces(QStringLiteral("J`")), 6);
        QCOMPARE(p.stored(QStringLiteral("K`")), QStringList {QStringLiteral("1:")});
        QCOMPARE(p.rows(), (QStringList {kList, kYear, kMonth}));

        // A report is deleted by its name only.
        p.pick(kMonth);
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить форму ? "));
        QTest::mouseClick(p.t().DelFormBtn, Qt::LeftButton);
        // Only the picked report goes; the other report and the list form stay.
        QCOMPARE(p.stored(QStringLiteral("J`")),
                 (QStringList {QStringLiteral("2:"), QStringLiteral(u"3:Годовой")}));
        QCOMPARE(p.rows(), (QStringList {kList, kYear}));
        p.f.verifyClean();
    }

    void renameReport_data() { addServerRows(); }
    void renameReport()
    {
        PAGE(p);
        // K` has its own report named Квартальный, with 2 pieces, so the rename below can reuse
        // that name in J`.
        p.store(QStringLiteral("K`"), FormKind::Report, QStringLiteral(u"Квартальный"));
        p.select(QStringLiteral("J`"));

        // Not a report: no dialog.
        p.pick(kEdit);
        // No box is queued and no rename handler is set, so any box or dialog would be left
        // unexpected.
        QTest::mouseClick(p.t().btnRenameForm, Qt::LeftButton);

        // The name of another report of the journal is refused.
        p.pick(kMonth);
        p.f.boxes().expect(MessageKind::Error,
                           QStringLiteral(u"Ошибка"),
                           QStringLiteral(u"Такое имя уже существует"));
        // The refusal leaves the rows exactly as they were.
        p.rename(QStringLiteral(u"Годовой"));
        QCOMPARE(p.rows(), (QStringList {kEdit, kList, kYear, kMonth}));

        // The same name after trimming changes nothing.
        p.pick(kMonth);
        // No box is queued: a name equal after trimming is not a conflict and writes nothing.
        p.rename(QStringLiteral(u"  Месячный "));
        QCOMPARE(p.rows(), (QStringList {kEdit, kList, kYear, kMonth}));

        // A name another journal uses is free here; every piece is renamed.
        p.pick(kMonth);
        p.rename(QStringLiteral(u" Квартальный "));
        QCOMPARE(
            p.rows(),
            (QStringList {kEdit, kList, kYear, QStringLiteral(u"Журнал - Отчет \"Квартальный\"")}));
        // 2 rows means both pieces of J`'s report were renamed. K`'s 2 pieces under the same name
        // stay apart.
        QCOMPARE(count(p.c(),
                       QStringLiteral("USERFORMS WHERE FULLPATH=? AND RTYPE=3 AND FORMNAME=?"),
                       {QStringLiteral("J`"), QStringLiteral(u"Квартальный")}),
                 2);
        QCOMPARE(count(p.c(),
                       QStringLiteral("USERFORMS WHERE FULLPATH=? AND RTYPE=3 AND FORMNAME=?"),
                       {QStringLiteral("K`"), QStringLiteral(u"Квартальный")}),
                 2);

        // A name Windows-1251 cannot hold is refused.
        p.pick(kYear);
        p.f.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral(u"недопустимые"));
        p.rename(QStringLiteral(u"Отчёт ☺"));
        // After the earlier rename the sorted list is 1:, 2:, 3:Годовой, 3:Квартальный, so index 2
        // must still be Годовой.
        QCOMPARE(p.stored(QStringLiteral("J`")).at(2), QStringLiteral(u"3:Годовой"));
        p.f.verifyClean();
    }

    // A report whose name holds double quotes is deleted and renamed by the
    // name it is stored under (its row shows the name between quotes, which
    // such a name makes ambiguous); a report gone meanwhile is reported and
    // the list is not refreshed as if it had been deleted.
    void reportNamesWithQuotes_data() { addServerRows(); }
    void reportNamesWithQuotes()
    {
        PAGE(p);
        const QString quoted = QStringLiteral(u"Сводка \"Итоги\" за год");
        // The name contains quotes, so the row text alone cannot recover it.
        QVERIFY(p.store(QStringLiteral("J`"), FormKind::Report, quoted));
        p.select(QStringLiteral("J`"));
        // A report row is the journal caption, the report word, and then the name in double
        // quotes.
        const QString row = QStringLiteral(u"Журнал - Отчет \"") + quoted + QLatin1Char('"');
        QVERIFY(p.rows().contains(row));

        p.pick(row);
        const QString renamed = QStringLiteral(u"Сводка \"Итоги\" за квартал");
        p.rename(renamed);
        const QString renamedRow
            = QStringLiteral(u"Журнал - Отчет \"") + renamed + QLatin1Char('"');
        QVERIFY2(p.rows().contains(renamedRow), qPrintable(p.rows().join(QLatin1Char('|'))));
        QCOMPARE(p.stored(QStringLiteral("J`")).contains(QStringLiteral("3:") + renamed), true);
        // 10 is 5 forms times 2 pieces each.
        QCOMPARE(p.pieces(QStringLiteral("J`")), 10);

        p.pick(renamedRow);
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить форму ? "));
        QTest::mouseClick(p.t().DelFormBtn, Qt::LeftButton);
        QVERIFY(!p.rows().contains(renamedRow));
        // Deleting the renamed report removes both of its pieces: 10 becomes 8.
        QCOMPARE(p.pieces(QStringLiteral("J`")), 8);

        // Deleted by someone else while listed: an error, the row stays.
        p.pick(kYear);
        // The rows are removed straight from the database while the tab still lists the report.
        QVERIFY(deleteStoredForm(
            p.c(), QStringLiteral("J`"), FormKind::Report, QStringLiteral(u"Годовой")));
        // Both boxes are queued in the order they appear: the question first, then the not-found
        // error.
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить форму ? "));
        p.f.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral(u"Форма не найдена"));
        QTest::mouseClick(p.t().DelFormBtn, Qt::LeftButton);
        QVERIFY(p.rows().contains(kYear));
        p.f.verifyClean();
    }

    // "Тест" runs the selected list form over the journal's records.
    void testForm()
    {
        // Runs only on sqlite and is not data-driven.
        Page p(QStringLiteral("sqlite"));
        QVERIFY2(p.ok, qPrintable(p.db.error()));
        TDBStream stream;
        // Unlike the 'x' bodies, this is a real list-form body, so the test button can open it.
        stream.write(readFile(dataDir() + QStringLiteral("/vectors/dfm/list_form.bin")));
        QVERIFY(
            stream.SaveForm(p.c(), QStringLiteral("K`"), QStringLiteral(" "), FormKind::ListForm)
                .ok());
        p.select(QStringLiteral("K`"));
        p.pick(QStringLiteral(u"Другой - Форма просмотра списком "));
        QTest::mouseClick(p.t().LookFormBtn, Qt::LeftButton);
        QPointer<TUForm> form;
        // Takes the visible TUForm among the top-level windows; if there are several, the last one
        // found wins.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = qobject_cast<TUForm *>(w); f && f->isVisible())
                form = f;
        }
        QVERIFY(form);
        form->close();
        // The QPointer becomes null once the form is destroyed. QTRY_VERIFY waits for that, since
        // the destruction may come after close returns.
        QTRY_VERIFY(!form);
        p.f.verifyClean();
    }

    // The height of the list box is kept in the settings.
    void listHeightKept()
    {
        // No database is used. The height is set before start so the tab can read it.
        GuiFixture f;
        settings::setFormsListHeight(150);
        f.start();
        FormsTab &t = *f.main().pnlStructure->formsTab;
        // Applied once the tab is first shown.
        f.main().pnlStructure->PageControl2->setCurrentWidget(&t);
        // QTRY_COMPARE waits, since the height is applied only after the tab is shown.
        QTRY_COMPARE(t.gbFormsList->height(), 150);
        auto *split = qobject_cast<QSplitter *>(t.gbFormsList->parentWidget());
        QVERIFY(split);
        // The first pane shrinks by 50 while the list pane gets 200 (150 + 50), so the splitter
        // total stays the same.
        split->setSizes({split->sizes().value(0) - 50, 200});
        QCOMPARE(t.gbFormsList->height(), 200);
        f.main().close();
        // value_or(0) turns a missing setting into 0, so a height not written on close fails the
        // comparison.
        QCOMPARE(settings::formsListHeight().value_or(0), 200);
        f.verifyClean();
    }
};

QTEST_MAIN(TestFormsList)
#include "tst_formslist.moc"

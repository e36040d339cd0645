// The form creation wizard through the real forms tab: the page flow, the
// two lists with the summary grid, the hand-over to the form designer, the
// same bytes as jadmin-cli for the same choices, and refused input.
#include "core/dbtools/embedded.h"
#include "core/dfm/textstream.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/structureops.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "testsupport.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/designer/tdesignform.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/tuform.h"
#include "ui/formwizard/tcrtform.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/trepname.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/widgets/stringgrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;
using namespace testschema;

namespace {

// Collects the rows' texts from top to bottom, so a list's order can be compared as a whole before
// and after a move; an empty list gives an empty QStringList.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

/// Each summary row as "column|field|type".
QStringList summaryRows(const QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        // The three cells are read in this fixed order. A cell with no item reads as an empty
        // string, so a name added with its summary row still unfilled shows as, say, "DATE1||"
        // instead of dereferencing a null item.
        for (int c : {TCrtForm::colColumnName2, TCrtForm::colFieldName2, TCrtForm::colSummaryType2})
            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Sends one key press with Control held straight to the list widget. The wizard's lists reorder
// names on Ctrl+Up and Ctrl+Down.
void ctrl(QListWidget *list, Qt::Key key)
{
    QTest::keyClick(list, key, Qt::ControlModifier);
}

void pick(QListWidget *list, const QString &name)
{
    // MatchExactly compares the whole text with its case, so callers must pass the name exactly as
    // shown. If nothing matches, QVERIFY2 fails with the name and returns from this helper only,
    // and the calling test goes on running.
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    list->setCurrentItem(found.first());
}

} // namespace

// Drives the form creation wizard and the forms it produces through the running main window, and
// checks the same generation through the jadmin-cli command line, including its refusals.
class TestCrtForm : public QObject
{
    Q_OBJECT
private slots:
    // Each row added by addServerRows supplies the server name fetched at the start of wizard(),
    // so the whole walk below runs once per row.
    void wizard_data() { addServerRows(); }
    void wizard()
    {
        QFETCH(QString, server);
        // Every row gets its own database, so journals and forms stored by one run are not seen by
        // the next.
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        StructureOps ops(c);
        // Two journals are created: J` is the one the wizard works on, and G` is only there to be
        // refused.
        QVERIFY(ops.InsertMags(u"Журнал"_qs, QStringLiteral("J`"), 0, u"Журнал`"_qs).ok());
        QVERIFY(ops.InsertMags(u"Пропавший"_qs, QStringLiteral("G`"), 0, u"Пропавший`"_qs).ok());
        // G` is rewritten with GONE, so the first page below must fail on it with an error and
        // keep the wizard where it is.
        QVERIFY(ops.UpdateMags(QStringLiteral("G`"), u"Пропавший"_qs, QStringLiteral("GONE")).ok());
        // Gives NUM and DATE1 of J` their own captions in CONFORMS. The field list may then show
        // these names in a different form, which is why the names are looked up further down.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME) VALUES "
                                   "('J`', 'NUM', ?), ('J`', 'DATE1', ?)"),
                    {u"Номер"_qs, u"Начало работ"_qs}));

        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(db.connectionText()));
        // The forms tab of the structure panel owns the Add button, the wizard and the designer,
        // and it is used for the rest of the walk.
        FormsTab &tab = *f.main().pnlStructure->formsTab;

        // A journal whose extension table is missing: the error, and the
        // wizard stays on its first page.
        f.selectJournal(QStringLiteral("G`"));
        QTest::mouseClick(tab.AddFormBtn, Qt::LeftButton);
        // The tab hands back one wizard object. The later openings reuse this same pointer w
        // without fetching it again, so its pages and lists must be reset each time it is shown.
        TCrtForm *w = tab.wizard();
        QVERIFY(w && w->isVisible());
        f.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), QString());
        // On G` the Next button reports the error that was just expected and leaves the wizard on
        // its first page.
        QTest::mouseClick(w->nxtButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->FirstPanel);
        // Cancel only hides the wizard. Because w stays valid, the next click on Add shows the
        // same window again.
        QTest::mouseClick(w->cnlButton, Qt::LeftButton);
        QVERIFY(!w->isVisible());

        // The kinds and their texts.
        f.selectJournal(QStringLiteral("J`"));
        QTest::mouseClick(tab.AddFormBtn, Qt::LeftButton);
        QVERIFY(w->isVisible());
        QCOMPARE(w->pages->currentWidget(), w->FirstPanel);
        // Each opening starts with the edit kind checked.
        QVERIFY(w->rbEdit->isChecked());
        QCOMPARE(w->Label5->text(), u"Одна запись - форма редактирования (детализации)"_qs);
        // A report has no field pages, so choosing it turns the Next button into the finish
        // caption. Choosing the list kind again brings back the Next caption.
        w->rbReport->click();
        QCOMPARE(w->Label5->text(), u"Отчет - шаблон печатного документа"_qs);
        QCOMPARE(w->nxtButton->text(), u"Готово"_qs);
        w->rbList->click();
        QCOMPARE(w->Label5->text(), u"Таблица - форма просмотра записей списком"_qs);
        QCOMPARE(w->nxtButton->text(), u"Далее  >>"_qs);

        // The fields page: the core fields, the journal's name second.
        QTest::mouseClick(w->nxtButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->SecondPanel);
        QCOMPARE(w->endButton->text(), u"Далее>>"_qs);
        // The names are upper-cased before comparing because the list may show them in another
        // case. The first three entries must come in this order. The record id, the equipment link
        // and the path column are never offered.
        QStringList offered;
        for (const QString &n : items(w->FieldsList1))
            offered << n.toUpper();
        QCOMPARE(offered.mid(0, 3),
                 (QStringList {QStringLiteral("DATECREATE"),
                               QStringLiteral("FULLDESCRIPTION"),
                               QStringLiteral("DATE1")}));
        QVERIFY(!offered.contains(QStringLiteral("RECID")));
        QVERIFY(!offered.contains(QStringLiteral("E_OBJECT")));
        QVERIFY(!offered.contains(QStringLiteral("FULLPATH")));

        // ">>" adds every name with a summary row each, "<<" empties both.
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        // ">>" (Button5) copies every available name in the same order and adds one summary row
        // per name. "<<" (Button7) then clears both the names and the summary rows.
        QCOMPARE(items(w->FieldsList2), items(w->FieldsList1));
        QCOMPARE(w->TL_SummaryItems2->rowCount(), w->FieldsList1->count());
        QTest::mouseClick(w->Button7, Qt::LeftButton);
        QCOMPARE(w->FieldsList2->count(), 0);
        QCOMPARE(w->TL_SummaryItems2->rowCount(), 0);
        // Going on with nothing chosen is refused on the page.
        f.boxes().expect(
            MessageKind::Warning, QStringLiteral(u"Внимание"), QStringLiteral(u"Не выбрано"));
        // With nothing chosen, the end button warns and stays on the fields page.
        QTest::mouseClick(w->endButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->SecondPanel);

        // ">" adds the selected name; Ctrl+Up/Down move a name and its summary row.
        const QString date1
            = w->FieldsList1->findItems(QStringLiteral("DATE1"), Qt::MatchFixedString)
                  .value(0)
                  ->text();
        // Both names are found with MatchFixedString, which ignores case, and are then kept as the
        // list shows them. Every later comparison and the CLI arguments use these shown texts.
        const QString num = w->FieldsList1->findItems(QStringLiteral("NUM"), Qt::MatchFixedString)
                                .value(0)
                                ->text();
        const QString full = QStringLiteral("FULLDESCRIPTION");
        // The names are added one at a time with ">" (Button6), in the order date1, num, full,
        // which is also the order they end up in.
        for (const QString &n : {date1, num, full}) {
            pick(w->FieldsList1, n);
            QTest::mouseClick(w->Button6, Qt::LeftButton);
        }
        QCOMPARE(items(w->FieldsList2), (QStringList {date1, num, full}));
        // Only num's summary row (row 1) is filled. The later check can then show that the filled
        // cells move together with num.
        w->TL_SummaryItems2->item(1, TCrtForm::colFieldName2)->setText(num);
        w->TL_SummaryItems2->item(1, TCrtForm::colSummaryFormat2)->setText(u"(Количество=0)"_qs);
        w->TL_SummaryItems2->item(1, TCrtForm::colSummaryType2)->setText(u"Количество"_qs);
        w->FieldsList2->setCurrentRow(0);
        // Ctrl+Up on row 0 changes nothing, because there is no row above it.
        ctrl(w->FieldsList2, Qt::Key_Up); // the first name stays
        QCOMPARE(items(w->FieldsList2), (QStringList {date1, num, full}));
        w->FieldsList2->setCurrentRow(1);
        // Ctrl+Up on row 1 swaps num and date1: {date1, num, full} becomes {num, date1, full}. The
        // current row follows num to 0.
        ctrl(w->FieldsList2, Qt::Key_Up);
        QCOMPARE(items(w->FieldsList2), (QStringList {num, date1, full}));
        QCOMPARE(w->FieldsList2->currentRow(), 0);
        // num's filled summary row has moved with it to the top. The rows of date1 and full still
        // have empty field and type cells.
        QCOMPARE(summaryRows(w->TL_SummaryItems2),
                 (QStringList {num + QStringLiteral(u"|") + num + QStringLiteral(u"|Количество"),
                               date1 + QStringLiteral(u"||"),
                               full + QStringLiteral(u"||")}));
        w->FieldsList2->setCurrentRow(2);
        // Ctrl+Down on the last row (full, row 2) leaves the order as it was.
        ctrl(w->FieldsList2, Qt::Key_Down); // the last name stays
        QCOMPARE(items(w->FieldsList2), (QStringList {num, date1, full}));
        // In the list of available fields too.
        const QStringList available = items(w->FieldsList1);
        w->FieldsList1->setCurrentRow(1);
        // The available list reorders the same way: the name at row 1 moves to row 2 and stays the
        // current item.
        ctrl(w->FieldsList1, Qt::Key_Down);
        QCOMPARE(items(w->FieldsList1).at(2), available.at(1));
        QCOMPARE(w->FieldsList1->currentRow(), 2);
        // "<" removes the selected name and its summary row.
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        // "<" (Button8) removes the current item of the chosen list, which is still full at row 2.
        // That leaves {num, date1}, and the summary table drops to two rows.
        QCOMPARE(items(w->FieldsList2), (QStringList {num, date1}));
        QCOMPARE(w->TL_SummaryItems2->rowCount(), 2);

        // Options, totals and back on every page.
        QTest::mouseClick(w->endButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->Panel7);
        QCOMPARE(w->Button10->text(), u"Готово"_qs);
        // The options page finishes the wizard unless CheckBox4 is checked. Once checked, Button10
        // leads on to the totals page, Panel11.
        w->CheckBox4->click();
        QCOMPARE(w->Button10->text(), u"Далее>>"_qs);
        // Button9 returns to the fields page. Going forward again, Button1 steps back from the
        // totals page, so each page's back button is exercised once.
        QTest::mouseClick(w->Button9, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->SecondPanel);
        QTest::mouseClick(w->endButton, Qt::LeftButton);
        QTest::mouseClick(w->Button10, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->Panel11);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(w->pages->currentWidget(), w->Panel7);
        // With the group panel turned off, the next steps move to the totals page, and Button2
        // finishes the list form.
        w->CheckBox2->click(); // no group panel
        QTest::mouseClick(w->Button10, Qt::LeftButton);
        QTest::mouseClick(w->Button2, Qt::LeftButton);

        // The list form opens in the designer; jadmin-cli makes the same bytes.
        QVERIFY(!w->isVisible());
        // Finishing hides the wizard and already turns it back to its first page for the next
        // opening.
        QCOMPARE(w->pages->currentWidget(), w->FirstPanel);
        QPointer<TDesignForm> designer = tab.designer();
        QVERIFY(designer);
        QCOMPARE(designer->target().kind, FormKind::ListForm);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.bin"));
        // The command line is given the choices made in the wizard. Kind 2 is the list form, and
        // the fields go in the moved order num, date1. The options contain no group panel. The
        // summary is written as column, field, a numeric type and the format text, matching the
        // row filled above.
        CliRun cli
            = runCli({QStringLiteral("form"),
                      QStringLiteral("generate"),
                      QStringLiteral("--db"),
                      db.connectionText(),
                      QStringLiteral("--path"),
                      QStringLiteral("J`"),
                      QStringLiteral("--kind"),
                      QStringLiteral("2"),
                      QStringLiteral("--fields"),
                      num + QStringLiteral(u",") + date1,
                      QStringLiteral("--options"),
                      QStringLiteral("autofilter,autosearch,autoheight,summaries"),
                      QStringLiteral("--summary"),
                      num + QStringLiteral(u":") + num + QStringLiteral(u":4:(Количество=0)"),
                      file});
        QVERIFY2(cli.code == 0, qPrintable(cli.errText()));
        // The designer's unsaved form and the file written by the CLI must be byte for byte the
        // same.
        QCOMPARE(designer->formBytes(), readFile(file));

        // Saved, it is listed and runs with "Тест".
        QVERIFY(designer->SaveUserForm());
        designer->close();
        // designer is a QPointer, so it turns null once the window object is destroyed.
        // QTRY_VERIFY keeps processing events until that happens or it times out.
        QTRY_VERIFY(!designer);
        QVERIFY(f.main().isVisible());
        // The saved list form is now listed in the first row of the tab's grid.
        QCOMPARE(tab.StringGrid2->cells(0, 0), u"Журнал - Форма просмотра списком "_qs);
        tab.StringGrid2->setCurrentCell(0, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QPointer<TUForm> running;
        // The form run with "Тест" opens as a top-level widget. Each visible TUForm found is
        // taken, so if more than one is visible, the last one wins.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<TUForm *>(top); form && form->isVisible())
                running = form;
        }
        QVERIFY(running);
        running->close();
        QTRY_VERIFY(!running);

        // An edit form: the end button's caption follows the kind chosen now.
        QTest::mouseClick(tab.AddFormBtn, Qt::LeftButton);
        // A fresh opening is back on the first page with an empty chosen list, even though a list
        // form was just built with this wizard.
        QCOMPARE(w->pages->currentWidget(), w->FirstPanel);
        QCOMPARE(w->FieldsList2->count(), 0);
        QTest::mouseClick(w->nxtButton, Qt::LeftButton);
        // The end button's caption depends on the kind checked now. The list kind still has pages
        // after this one, while the edit form, chosen after going back with prButton, finishes
        // here.
        QCOMPARE(w->endButton->text(), u"Далее>>"_qs);
        QTest::mouseClick(w->prButton, Qt::LeftButton);
        w->rbEdit->click();
        QCOMPARE(w->endButton->text(), u"Готово"_qs);
        QTest::mouseClick(w->nxtButton, Qt::LeftButton);
        for (const QString &n : {date1, num}) {
            pick(w->FieldsList1, n);
            QTest::mouseClick(w->Button6, Qt::LeftButton);
        }
        QTest::mouseClick(w->endButton, Qt::LeftButton);
        designer = tab.designer();
        QVERIFY(designer);
        QCOMPARE(designer->target().kind, FormKind::EditForm);
        // Kind 1 is the edit form, and "-" as the output writes the bytes to standard output. The
        // result is then compared with cli.out instead of a file.
        cli = runCli({QStringLiteral("form"),
                      QStringLiteral("generate"),
                      QStringLiteral("--db"),
                      db.connectionText(),
                      QStringLiteral("--path"),
                      QStringLiteral("J`"),
                      QStringLiteral("--kind"),
                      QStringLiteral("1"),
                      QStringLiteral("--fields"),
                      date1 + QStringLiteral(u",") + num,
                      QStringLiteral("-")});
        QVERIFY2(cli.code == 0, qPrintable(cli.errText()));
        QCOMPARE(designer->formBytes(), cli.out);
        // The text form is the same stream's text.
        const CliRun text = runCli({QStringLiteral("form"),
                                    QStringLiteral("generate"),
                                    QStringLiteral("--db"),
                                    db.connectionText(),
                                    QStringLiteral("--path"),
                                    QStringLiteral("J`"),
                                    QStringLiteral("--kind"),
                                    QStringLiteral("1"),
                                    QStringLiteral("--fields"),
                                    date1 + QStringLiteral(u",") + num,
                                    QStringLiteral("--text"),
                                    QStringLiteral("-")});
        QVERIFY2(text.code == 0, qPrintable(text.errText()));
        // With --text the CLI prints the form as text, and it must equal the designer's bytes
        // turned into text by dfm::binaryToText.
        QCOMPARE(text.out, *dfm::binaryToText(designer->formBytes()));
        QVERIFY(text.out.startsWith("object UForm: TUForm"));
        // Closing the new form unsaved asks first; nothing is stored.
        f.boxes().expectChoice(
            QStringLiteral(u"Подтвердите"), QStringLiteral(u"Сохранить изменения?"), Choice::No);
        designer->close();
        QTRY_VERIFY(!designer);
        // Since the close was answered No, USERFORMS has no row with RTYPE=1. The tab still lists
        // only the saved list form in its first row.
        QCOMPARE(count(c, QStringLiteral("USERFORMS WHERE RTYPE=1")), 0);
        QCOMPARE(tab.StringGrid2->cells(0, 0), u"Журнал - Форма просмотра списком "_qs);

        // "Отчет" opens the report designer on a new report; its first save
        // asks for a name; the list shows it once the designer is closed.
        QTest::mouseClick(tab.AddFormBtn, Qt::LeftButton);
        w->rbReport->click();
        bool reportDesigner = false;
        // The handlers are queued in order. The first one catches the report designer and triggers
        // its save from inside. The name dialog that this save opens is caught by the second
        // handler. Any other dialog gets Rejected and leaves reportDesigner false.
        f.onNextDialog([&](QDialog *d) {
            auto *reports = qobject_cast<TReportDesigner *>(d);
            if (!reports)
                return int(QDialog::Rejected);
            reportDesigner = true;
            reports->actSave->trigger();
            return int(QDialog::Accepted);
        });
        f.onNextDialog([](QDialog *d) {
            auto *name = qobject_cast<TRepName *>(d);
            if (!name)
                return int(QDialog::Rejected);
            name->Edit1->setText(u"Новый"_qs);
            QTest::mouseClick(name->BitBtn1, Qt::LeftButton);
            // After BitBtn1 is clicked, the dialog's own result is passed back rather than a fixed
            // code.
            return d->result();
        });
        QTest::mouseClick(w->nxtButton, Qt::LeftButton);
        QVERIFY(reportDesigner);
        QVERIFY(!w->isVisible());
        // The new report appears as the second row, after the stored list form, only once the
        // designer has closed and the wizard is hidden.
        QCOMPARE(tab.StringGrid2->cells(0, 1), u"Журнал - Отчет \"Новый\""_qs);
        // Checks that no message box was left unexpected or unshown over the whole walk.
        f.verifyClean();
    }

    // The default database comes with generated forms that run at once.
    void demoForms()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        // The error text is read only when creation failed, so no error is requested from a
        // successful result.
        auto created = ensureDefaultDatabase(path);
        QVERIFY2(created.ok(), qPrintable(created ? QString() : created.error().text()));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(path));
        FormsTab &tab = *f.main().pnlStructure->formsTab;
        f.selectJournal(QStringLiteral("ZAYAV`"));
        // In the demo request journal the edit form is listed first and the list form second. The
        // row indexes used below rely on this order.
        QCOMPARE(tab.StringGrid2->cells(0, 0), u"Журнал заявок - Форма редактирования "_qs);
        QCOMPARE(tab.StringGrid2->cells(0, 1), u"Журнал заявок - Форма просмотра списком "_qs);

        // The edit form: a numbered field, a date-time pair, an equipment
        // picker and a lookup, each with its label; closed without saving.
        QStringList controls;
        // Each control is written as its class and DataField, or as "none" when it is missing, so
        // a missing control shows up in the comparison and is not dereferenced. UsEdit3 and
        // UsTime3 are both bound to DATE1, which makes them the date-time pair.
        f.onNextDialog([&](QDialog *d) {
            auto *form = qobject_cast<TUForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            for (const char *name : {"UsEdit2", "UsEdit3", "UsTime3", "UsEdit5", "UsEdit6"}) {
                const dfm::Component *c = form->root().findChild(QString::fromLatin1(name));
                controls << (c ? c->className() + QLatin1Char(' ')
                                     + c->property(u"DataField")->toString()
                               : QStringLiteral("none"));
            }
            controls << form->root().findChild(u"ULabel6")->property(u"Caption")->toString();
            controls << (form->control(u"OKButton") ? QStringLiteral("OK") : QStringLiteral("-"));
            // The journal's rights let every field show.
            for (const char *name : {"UsEdit2", "UsEdit3", "UsTime3", "UsEdit5", "UsEdit6"})
                controls << QString::number(
                    form->control(QString::fromLatin1(name))->widget()->isVisible());
            // Rejected closes the form without saving, and LookFormBtn's click returns only after
            // this handler has run.
            return int(QDialog::Rejected);
        });
        tab.StringGrid2->setCurrentCell(0, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QCOMPARE(controls,
                 (QStringList {QStringLiteral("TDBText NUM"),
                               QStringLiteral("TdxDBDateEditEx DATE1"),
                               QStringLiteral("TdxDBTimeEditEx DATE1"),
                               QStringLiteral("TEQRefCombo E_OBJECT"),
                               QStringLiteral("TdxDBLookupEdit S_STATE"),
                               u"Состояние"_qs,
                               QStringLiteral("OK"),
                               QStringLiteral("1"),
                               QStringLiteral("1"),
                               QStringLiteral("1"),
                               QStringLiteral("1"),
                               QStringLiteral("1")}));

        // The list form: the records in a grid with a date and time column
        // pair, an equipment column, a band and a count in the footer.
        tab.StringGrid2->setCurrentCell(1, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QPointer<TUForm> running;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<TUForm *>(top); form && form->isVisible())
                running = form;
        }
        QVERIFY(running);
        const dfm::Component *grid = running->root().findChild(u"UGrid");
        QVERIFY(grid);
        // The stored grid has exactly one band.
        QCOMPARE(grid->property(u"Bands")->collectionItems().size(), 1);
        QStringList columns;
        // The children are read in stored order. That gives seven columns, with the date and time
        // pair in the third and fourth places and the equipment column fifth.
        for (int i = 0; i < grid->childCount(); ++i)
            columns << grid->childAt(i)->className();
        QCOMPARE(columns,
                 (QStringList {QStringLiteral("TdxDBGridColumn"),
                               QStringLiteral("TdxDBGridColumn"),
                               QStringLiteral("TdxDateColumnEx"),
                               QStringLiteral("TdxTimeColumnEx"),
                               QStringLiteral("TdxEQColumn"),
                               QStringLiteral("TdxDBGridColumn"),
                               QStringLiteral("TdxDBGridColumn")}));
        // NUM's footer summary is stored as a count.
        QCOMPARE(grid->findChild(u"ClNUM")->property(u"SummaryFooterType")->identifier(),
                 QStringLiteral("cstCount"));
        // The grid's query has records, so the demo journal came with data.
        QVERIFY(f.dm().grQuery()->recordCount() > 0);
        running->close();
        QTRY_VERIFY(!running);
        f.verifyClean();
    }

    // The demo list forms as "Тест" shows them: the journal's records, every
    // column, the group panel and the band the stored grid shows, captions
    // and footer summaries whole in their columns; and the edit forms with
    // every label whole. Pictures go to JADMIN_SCREENSHOT_DIR when it is set.
    void demoFormsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("footerColumn");
        // Each row holds the journal path, the expected number of grid columns, which is also how
        // many columns the single band spans, the band's caption, and the column whose footer
        // holds the record count.
        QTest::addRow("requests") << QStringLiteral("ZAYAV`") << 7 << QStringLiteral(u"Заявки")
                                  << QStringLiteral("ClNUM");
        QTest::addRow("operational")
            << QStringLiteral("OPER`") << 6 << QStringLiteral(u"Записи смены")
            << QStringLiteral("ClFULLDESCRIPTION");
    }
    void demoFormsShown()
    {
        QFETCH(QString, path);
        QFETCH(int, columns);
        QFETCH(QString, band);
        QFETCH(QString, footerColumn);
        // Screenshots are written only when this variable is set and not empty.
        const QString shots = qEnvironmentVariable("JADMIN_SCREENSHOT_DIR");
        // The picture name is the path without backquotes, in lower case: "ZAYAV`" becomes
        // "zayav".
        const QString shot = QString(path).remove(QLatin1Char('`')).toLower();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("journal.db"));
        auto created = ensureDefaultDatabase(file);
        QVERIFY2(created.ok(), qPrintable(created ? QString() : created.error().text()));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(file));
        FormsTab &tab = *f.main().pnlStructure->formsTab;
        f.selectJournal(path);

        // The edit form: every label shows its caption whole.
        QStringList cut;
        // These counters make sure the checks ran on real widgets, so a form with no labels or
        // editors cannot pass with an empty cut list.
        int labels = 0;
        int editors = 0;
        f.onNextDialog([&](QDialog *d) {
            auto *form = qobject_cast<TUForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            // Only visible labels named ULabel… are measured.
            for (QLabel *l : form->findChildren<QLabel *>()) {
                if (!l->isVisible() || !l->objectName().startsWith(QLatin1String("ULabel")))
                    continue;
                ++labels;
                // The text is wrapped at the label's own width inside a box 10000 pixels tall. A
                // result wider than the label means a single word does not fit, and a taller one
                // means the wrapped lines overflow.
                const QRect need = l->fontMetrics().boundingRect(
                    QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, l->text());
                if (need.width() > l->width() || need.height() > l->height())
                    cut << l->text();
            }
            // The equipment picker and the lookup editors show their values
            // whole, and the form shows every control without scrolling.
            for (QComboBox *box : form->findChildren<QComboBox *>()) {
                if (!box->isVisible())
                    continue;
                // The edit-field rectangle comes from the style for this box, so the frame and the
                // arrow button are left out. The trimmed current text must fit in the rectangle's
                // width.
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.editable = box->isEditable();
                const QRect field = box->style()->subControlRect(
                    QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
                ++editors;
                if (box->fontMetrics().horizontalAdvance(box->currentText().trimmed())
                    > field.width())
                    cut << box->currentText();
            }
            // Any visible scroll bar counts as the form not fitting, and is reported by the area's
            // object name.
            for (QScrollArea *area : form->findChildren<QScrollArea *>()) {
                if (area->verticalScrollBar()->isVisible()
                    || area->horizontalScrollBar()->isVisible())
                    cut << area->objectName();
            }
            if (!shots.isEmpty())
                form->grab().save(QDir(shots).filePath(shot + QStringLiteral("_edit.png")));
            return int(QDialog::Rejected);
        });
        tab.StringGrid2->setCurrentCell(0, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QVERIFY(labels > 0);
        QVERIFY(editors >= 1);
        // Every text that did not fit is collected first, so one comparison lists all of them at
        // once.
        QCOMPARE(cut, QStringList());

        // The list form.
        tab.StringGrid2->setCurrentCell(1, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QPointer<TUForm> running;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<TUForm *>(top); form && form->isVisible())
                running = form;
        }
        QVERIFY(running);
        // The window must be exposed before measuring, so the column widths and header rectangles
        // are the laid-out ones.
        QVERIFY(QTest::qWaitForWindowExposed(running));
        auto *grid = dynamic_cast<TUGrid *>(running->control(u"UGrid"));
        QVERIFY(grid);
        Dataset *records = f.dm().grQuery();
        // The grid must be bound to the data module's grQuery and show one row per record.
        QCOMPARE(grid->dataset(), records);
        QVERIFY(records->recordCount() > 0);
        QCOMPARE(grid->rows()->rowCount(), records->recordCount());
        QCOMPARE(grid->model()->columnCount(), columns);
        // A valid rectangle for the first cell shows the rows are really laid out in the view, not
        // only present in the model.
        QVERIFY(grid->view()->visualRect(grid->rows()->index(0, 0)).isValid());
        QVERIFY(grid->groupPanel()->isVisible());
        QVERIFY(grid->bandHeader()->isVisible());
        // The one band must span all `columns` columns under the caption given in the data row.
        QCOMPARE(grid->bandHeader()->spans().size(), 1);
        QCOMPARE(grid->bandHeader()->spans().first().caption, band);
        QCOMPARE(grid->bandHeader()->spans().first().count, columns);
        QVERIFY(grid->footer()->isVisible());
        const QFontMetrics header(grid->view()->header()->font());
        const QFontMetrics footer(grid->footer()->font());
        QString footerText;
        for (int c = 0; c < columns; ++c) {
            QVERIFY(!grid->view()->isColumnHidden(c));
            const int width = grid->view()->columnWidth(c);
            const forms::GridColumnDef &def = grid->columns().at(c);
            // The caption beside the filter button, the summary in its cell.
            QVERIFY2(header.horizontalAdvance(def.caption) + 10
                         <= grid->view()->gridHeader()->captionRect(c).width(),
                     qPrintable(def.caption));
            const QString text = grid->footerText(c);
            // The footer text must fit its column with 8 pixels to spare.
            QVERIFY2(footer.horizontalAdvance(text) + 8 <= width, qPrintable(text));
            // Some column definitions have no column object, and those are skipped when looking
            // for the footer column.
            if (def.column && def.column->name() == footerColumn)
                footerText = text;
        }
        // The count summary shows the number of records: with 12 records it reads
        // "(Количество=12)".
        QCOMPARE(footerText, QStringLiteral(u"(Количество=%1)").arg(records->recordCount()));
        if (!shots.isEmpty())
            QVERIFY(running->grab().save(QDir(shots).filePath(shot + QStringLiteral("_list.png"))));
        running->close();
        QTRY_VERIFY(!running);
        f.verifyClean();
    }

    // Bad input on the command line: a clear message, nothing written.
    void cliRefusals_data()
    {
        // Each row gives the arguments placed after the common ones, and a piece of text that the
        // error output must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // "no fields" leaves out --fields completely, and the message only has to name that
        // option.
        QTest::addRow("no fields") << QStringList {QStringLiteral("--kind"), QStringLiteral("1")}
                                   << QStringLiteral("--fields");
        QTest::addRow("report kind") << QStringList {QStringLiteral("--kind"),
                                                     QStringLiteral("3"),
                                                     QStringLiteral("--fields"),
                                                     QStringLiteral("NUM")}
                                     << QStringLiteral("--kind must be 1");
        QTest::addRow("unknown field") << QStringList {QStringLiteral("--kind"),
                                                       QStringLiteral("1"),
                                                       QStringLiteral("--fields"),
                                                       QStringLiteral("NUM,NOPE")}
                                       << QStringLiteral("NOPE");
        QTest::addRow("unknown option") << QStringList {QStringLiteral("--kind"),
                                                        QStringLiteral("2"),
                                                        QStringLiteral("--fields"),
                                                        QStringLiteral("NUM"),
                                                        QStringLiteral("--options"),
                                                        QStringLiteral("zebra")}
                                        << QStringLiteral("unknown option 'zebra'");
        // The summary names DATE1 as its column while only NUM is among the fields.
        QTest::addRow("summary column") << QStringList {QStringLiteral("--kind"),
                                                        QStringLiteral("2"),
                                                        QStringLiteral("--fields"),
                                                        QStringLiteral("NUM"),
                                                        QStringLiteral("--summary"),
                                                        QStringLiteral("DATE1:NUM:1:x")}
                                        << QStringLiteral("not among --fields");
        // Type 9 is refused, while 4 was accepted in wizard().
        QTest::addRow("summary type") << QStringList {QStringLiteral("--kind"),
                                                      QStringLiteral("2"),
                                                      QStringLiteral("--fields"),
                                                      QStringLiteral("NUM"),
                                                      QStringLiteral("--summary"),
                                                      QStringLiteral("NUM:NUM:9:x")}
                                      << QStringLiteral("TYPE must be");
        QTest::addRow("unknown journal") << QStringList {QStringLiteral("--path"),
                                                         QStringLiteral("NO`"),
                                                         QStringLiteral("--kind"),
                                                         QStringLiteral("1"),
                                                         QStringLiteral("--fields"),
                                                         QStringLiteral("NUM")}
                                         << QStringLiteral("no journal has the path NO`");
    }
    void cliRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Refusals don't depend on the server, so one SQLite database with the J` journal is
        // enough.
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalTables(db.connection()));
        StructureOps ops(db.connection());
        QVERIFY(ops.InsertMags(u"Журнал"_qs, QStringLiteral("J`"), 0, u"Журнал`"_qs).ok());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.frm"));
        QStringList all {QStringLiteral("form"),
                         QStringLiteral("generate"),
                         QStringLiteral("--db"),
                         db.connectionText()};
        // J` is added only when the row gives no --path of its own, so "unknown journal" keeps its
        // NO`.
        if (!args.contains(QStringLiteral("--path")))
            all << QStringLiteral("--path") << QStringLiteral("J`");
        // The output file always comes last, after the row's arguments.
        const CliRun r = runCli(all + args + QStringList {file});
        QVERIFY(r.code != 0);
        QVERIFY2(r.errText().contains(message), qPrintable(r.errText()));
        // A refused run must exit nonzero and must not create the output file.
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_MAIN(TestCrtForm)
#include "tst_crtform.moc"

// Reports in the program: the name dialog and save flows of the report
// module, "Тест" (preview, find, print, export) and "Изменить форму" (the
// designer) of the forms list, over the demo journals.
#include "core/codec/cp1251.h"
#include "core/dbtools/demo.h"
#include "core/report/demoreports.h"
#include "core/report/reportstorage.h"
#include "core/session/tdm.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/trepname.h"
#include "ui/reports/treps.h"
#include "ui/reports/trepvariables.h"
#include "ui/structure/formstab.h"
#include "ui/structure/structurepage.h"
#include "ui/widgets/stringgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

using namespace testsupport;

namespace {

// Builds the journal tables, the demo journals and the demo reports, then starts the GUI and
// connects. ok is true only when every step succeeded and the connection was made.
struct Fixture
{
    explicit Fixture(const QString &server)
        : db(server)
    {
        if (!db.ok() || !testschema::createJournalTables(c()) || !createDemoJournals(c())
            || !report::createDemoReports(c()))
            return;
        f.start();
        ok = f.connectTo(db.connectionText());
    }
    Connection &c() { return db.connection(); }
    // The forms tab of the structure page, which holds the forms list and the preview and designer
    // buttons.
    FormsTab &t() { return *f.main().pnlStructure->formsTab; }
    void select(const QString &path) { f.selectJournal(path); }
    // Looks for an exact match in column 0 of the forms list and makes that row current. When no
    // row matches, the searched text becomes the failure message.
    void pick(const QString &text)
    {
        const StringGrid &g = *t().StringGrid2;
        for (int r = 0; r < g.gridRowCount(); ++r) {
            if (g.cells(0, r) == text) {
                t().StringGrid2->setCurrentCell(r, 0);
                return;
            }
        }
        QFAIL(qPrintable(text));
    }
    // Counts the stored reports of journal OPER` with the given name (RTYPE 3, SEQID 1). It
    // returns -1 when the query fails or gives no row, so a failure differs from a count of 0.
    int reports(const QString &name)
    {
        auto r = c().select(
            QStringLiteral("SELECT COUNT(*) FROM USERFORMS WHERE FULLPATH='OPER`' AND RTYPE=3 "
                           "AND FORMNAME=? AND SEQID=1"),
            {name});
        return r && !r->isEmpty() ? r->rows.first().value(0).toInt() : -1;
    }

    TestDatabase db;
    GuiFixture f;
    bool ok = false;
};

// The forms list row of the demo shift summary report in the operational journal, which most tests
// below open.
const QString kShiftRow = QStringLiteral(u"Оперативный журнал - Отчет \"Сводка по сменам\"");

/// Answers the next file dialog named `name` (any, when empty) with a file name typed into it.
void answerFileDialog(GuiFixture &f, const QString &name, const QString &file)
{
    // Any other dialog, or a file dialog with another object name, is rejected, so the caller sees
    // a cancelled dialog. "fileNameEdit" is the line edit inside Qt's own, non-native file dialog.
    f.onNextDialog([name, file](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        if (!dialog || (!name.isEmpty() && dialog->objectName() != name))
            return int(QDialog::Rejected);
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return int(QDialog::Rejected);
        edit->setText(file);
        return int(QDialog::Accepted);
    });
}

// Returns an empty string when pdftotext is not installed. The "-" argument sends the text to
// standard output, and the wait is capped at 60 seconds.
QString pdfText(const QString &file)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT
private slots:
    // Only saveFlows is run once per server row; the other tests use SQLite only.
    void saveFlows_data() { addServerRows(); }
    void saveFlows();
    void previewFromFormsList();
    void designerFromFormsList();
    void preparedReportFile();
    void saveAsFiles();
    void cancelPreparation();
    void designerProperties();
};

void TestReports::saveFlows()
{
    QFETCH(QString, server);
    Fixture x(server);
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    x.select(QStringLiteral("OPER`"));
    // TReps works on the forms tab's report sources and here gets the first demo template as its
    // report.
    TReps reps(x.t().reportSources());
    reps.setJournal(QStringLiteral("OPER`"), QStringLiteral("OPEREXT"));
    reps.Report = report::demoReports().first().tpl;
    reps.fileName = QStringLiteral("FastReport");
    // storedReport and currentName are shared static state, so they are set here and reset at the
    // end to keep other tests unaffected.
    TReps::storedReport() = false;
    TRepName::currentName() = QStringLiteral(u"Новый");

    // A wizard report asks for a name, proposing the last one; an empty name
    // is refused and the dialog stays open.
    x.f.boxes().expect(MessageKind::Error,
                       QStringLiteral(u"Ошибка"),
                       QStringLiteral(u"Не указано название отчета"));
    // The dialog must propose the last name. Its text is cleared and OK is pressed; the dialog
    // must then still be open and not accepted. The second OK with a real name closes it, and the
    // handler returns the dialog's own result.
    x.f.onNextDialog([](QDialog *d) {
        auto *dlg = qobject_cast<TRepName *>(d);
        if (!dlg || dlg->Edit1->text() != QStringLiteral(u"Новый"))
            return int(QDialog::Rejected);
        dlg->Edit1->clear();
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        if (!dlg->isVisible() || dlg->result() == QDialog::Accepted)
            return int(QDialog::Rejected);
        dlg->Edit1->setText(QStringLiteral(u"Смены"));
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return d->result();
    });
    // With false no file dialog is shown, and the report is stored in the database under the name
    // from the dialog.
    QVERIFY(reps.Save(false, nullptr));
    QCOMPARE(x.reports(QStringLiteral(u"Смены")), 1);
    // The accepted name is remembered and becomes the proposal for the next save.
    QCOMPARE(TRepName::currentName(), QStringLiteral(u"Смены"));

    // Asked again on the next plain save; the name now exists (a form or a
    // report of any kind counts): declining the replace question stores nothing.
    reps.Report.title = QStringLiteral(u"Изменен");
    x.f.boxes().expect(MessageKind::Question,
                       QStringLiteral(u"Предупреждение"),
                       QStringLiteral(u"Отчет с таким именем уже существует. Заменить?"),
                       false);
    x.f.onNextDialog([](QDialog *d) {
        auto *dlg = qobject_cast<TRepName *>(d);
        if (!dlg || dlg->Edit1->text() != QStringLiteral(u"Смены"))
            return int(QDialog::Accepted);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return d->result();
    });
    // Save returns false because the replace question was declined. The stored title is still the
    // demo one.
    QVERIFY(!reps.Save(false, nullptr));
    auto stored
        = report::loadStoredReport(x.c(), QStringLiteral("OPER`"), QStringLiteral(u"Смены"));
    QVERIFY(stored.ok() && stored->has_value());
    QCOMPARE((*stored)->title, QStringLiteral(u"Сводка по сменам"));

    // A stored report is saved under its own name without a question.
    TReps::storedReport() = true;
    reps.fileName = QStringLiteral(u"Смены");
    QVERIFY(reps.Save(false, nullptr));
    TReps::storedReport() = false;
    stored = report::loadStoredReport(x.c(), QStringLiteral("OPER`"), QStringLiteral(u"Смены"));
    QCOMPARE((*stored)->title, QStringLiteral(u"Изменен"));
    // Still one row: the stored report was replaced, not duplicated.
    QCOMPARE(x.reports(QStringLiteral(u"Смены")), 1);
    x.f.verifyClean();
}

void TestReports::previewFromFormsList()
{
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    x.select(QStringLiteral("OPER`"));
    x.pick(kShiftRow);
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const QString csv = dir.filePath(QStringLiteral("shift.csv"));
    QString opened;
    // The hook is replaced by a lambda that records the path it gets, so the check can see which
    // exported file was handed on.
    TReportPreview::openFile() = [&](const QString &file) { opened = file; };
    int pages = 0;
    bool found = false;
    bool exported = false;
    // The print dialog handler is registered inside the preview handler because that dialog
    // appears only when btnPrint is clicked within the preview.
    x.f.onNextDialog([&](QDialog *d) {
        auto *preview = qobject_cast<TReportPreview *>(d);
        if (!preview)
            return int(QDialog::Rejected);
        pages = preview->pageCount();
        preview->FindEdit->setText(QStringLiteral(u"Всего записей"));
        found = preview->findNext();
        preview->setZoom(0);
        // Print through the print dialog, into a PDF file.
        x.f.onNextDialog([&](QDialog *pd) {
            auto *dialog = qobject_cast<QPrintDialog *>(pd);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(printed);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(preview->btnPrint, Qt::LeftButton);
        // The CSV export runs first, then the RTF one. opened is compared with the RTF path, the
        // last value the hook stored.
        exported = preview->exportTo(report::ExportFormat::Csv, csv).ok()
                   && preview
                          ->exportTo(report::ExportFormat::Rtf,
                                     dir.filePath(QStringLiteral("shift.rtf")))
                          .ok();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(x.t().LookFormBtn, Qt::LeftButton);
    QCOMPARE(pages, 1);
    QVERIFY(found);
    QVERIFY(exported);
    QCOMPARE(opened, dir.filePath(QStringLiteral("shift.rtf")));
    // The CSV bytes are in cp1251 and are decoded before searching.
    const QString text = cp1251::decode(readFile(csv));
    // The demo journal gives 2 records for one shift and 5 records in all.
    QVERIFY2(text.contains(QStringLiteral(u"Записей за смену: 2")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(u"Всего записей: 5")));
    const QString pdf = pdfText(printed);
    // The PDF text is checked only when pdftotext exists, because pdfText returns an empty string
    // otherwise.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QVERIFY2(pdf.contains(QStringLiteral(u"Всего записей: 5")), qPrintable(pdf));
    x.f.verifyClean();
}

void TestReports::designerFromFormsList()
{
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    x.select(QStringLiteral("OPER`"));
    x.pick(kShiftRow);
    QStringList datasets;
    QString check;
    bool added = false;
    x.f.onNextDialog([&](QDialog *d) {
        auto *designer = qobject_cast<TReportDesigner *>(d);
        if (!designer)
            return int(QDialog::Rejected);
        // Only the journal's records and their history are offered.
        QTreeWidgetItem *data = designer->DataTree->topLevelItem(0);
        for (int i = 0; i < data->childCount(); ++i)
            datasets << data->child(i)->text(0);
        // Expressions are checked as they are typed.
        designer->select({0, 3, 1});
        designer->TextEdit->setText(QStringLiteral("[GETLEVEL(OBJECT 1)]"));
        // CheckLabel is read right after the text is set, with no further event processing.
        check = designer->CheckLabel->text();
        // A band and a text object, undone and redone.
        const int bands = int(designer->tpl().pages[0].bands.size());
        designer->addBand(report::BandKind::PageHeader);
        designer->addObject(report::ObjectKind::Text, QStringLiteral("[PAGE#]"));
        added = designer->tpl().pages[0].bands.size() == bands + 1
                && designer->tpl().pages[0].bands.last().objects.size() == 1;
        // The first undo removes the text object and the second removes the band. The redo then
        // brings back only the band, so the count is bands + 1 again.
        designer->undoStack->undo();
        designer->undoStack->undo();
        added = added && designer->tpl().pages[0].bands.size() == bands;
        designer->undoStack->redo();
        added = added && designer->tpl().pages[0].bands.size() == bands + 1;
        // Saving stores the stored report under its own name, asking nothing.
        designer->actSave->trigger();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(x.t().EditFormBtn, Qt::LeftButton);
    QCOMPARE(datasets, QStringList({QStringLiteral("DM.GRQuery"), QStringLiteral("DM.HistoryQ")}));
    QVERIFY2(check.contains(QStringLiteral("GETLEVEL(OBJECT 1)")), qPrintable(check));
    QVERIFY(added);
    auto stored = report::loadStoredReport(
        x.c(), QStringLiteral("OPER`"), QStringLiteral(u"Сводка по сменам"));
    QVERIFY(stored.ok() && stored->has_value());
    // The band brought back by redo is the last band of the stored report, so the state after redo
    // is what was saved.
    QCOMPARE((*stored)->pages[0].bands.last().kind, report::BandKind::PageHeader);
    // Saving from the designer must leave the shared storedReport flag false.
    QVERIFY(!TReps::storedReport());
    x.f.verifyClean();
}

void TestReports::preparedReportFile()
{
    // "Тест" of the shift summary: the prepared pages are saved to a file and
    // opened again in the preview; a damaged file is refused with a message
    // and the pages shown stay.
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    x.select(QStringLiteral("OPER`"));
    x.pick(kShiftRow);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("shifts"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.frp"));
    QStringList shown;
    x.f.onNextDialog([&](QDialog *d) {
        auto *preview = qobject_cast<TReportPreview *>(d);
        // The preview is rejected when saving prepared pages is disabled, so the later checks on
        // shown fail.
        if (!preview || !preview->btnSavePrepared->isEnabled())
            return int(QDialog::Rejected);
        // The typed name has no extension, and the file is written as shifts.frp, the name read
        // back next.
        answerFileDialog(x.f, QStringLiteral("SavePreparedDialog"), saved);
        QTest::mouseClick(preview->btnSavePrepared, Qt::LeftButton);
        QByteArray bytes = readFile(saved + QStringLiteral(".frp"));
        // Cutting the last 3 bytes gives a truncated copy that the open must reject as damaged.
        bytes.chop(3);
        QFile out(damaged);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return int(QDialog::Rejected);
        out.close();
        // The text of the first item on the first page is recorded before any open, to show later
        // that the failed open kept the pages.
        const QString before = preview->prepared().pages.value(0).items.value(0).text;

        // The error is registered before the click because the message appears while the open is
        // handled.
        x.f.boxes().expect(MessageKind::Error, QString(), QStringLiteral(u"поврежден"));
        answerFileDialog(x.f, QStringLiteral("OpenPreparedDialog"), damaged);
        QTest::mouseClick(preview->btnOpenPrepared, Qt::LeftButton);
        shown << preview->prepared().pages.value(0).items.value(0).text;

        answerFileDialog(x.f, QStringLiteral("OpenPreparedDialog"), saved + QStringLiteral(".frp"));
        QTest::mouseClick(preview->btnOpenPrepared, Qt::LeftButton);
        preview->FindEdit->setText(QStringLiteral(u"Всего записей"));
        // shown holds, in order: the first item after the failed open, the same item before it,
        // the page count after the good open, and whether the find succeeded.
        shown << before << QString::number(preview->pageCount())
              << (preview->findNext() ? QStringLiteral("found") : QStringLiteral("missing"));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(x.t().LookFormBtn, Qt::LeftButton);
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown[0], shown[1]);
    QCOMPARE(shown[2], QStringLiteral("1"));
    QCOMPARE(shown[3], QStringLiteral("found"));
    x.f.verifyClean();
}

void TestReports::saveAsFiles()
{
    // "Сохранить как": the template to ".frf" (read back equal), or, with the
    // dictionary filter chosen, the datasets and variables to ".frd" (the
    // typed extension gives way to the filter's).
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    TReps reps(x.t().reportSources());
    reps.setJournal(QStringLiteral("OPER`"), QStringLiteral("OPEREXT"));
    reps.Report = report::demoReports().first().tpl;
    // An added variable makes the dictionary file carry a Total=COUNT() entry.
    reps.Report.variables.append({QStringLiteral("Total"), QStringLiteral("COUNT()")});
    reps.fileName = QStringLiteral("Shifts");
    QTemporaryDir dir;
    // The typed name has no extension, and the template is written as shifts.frf.
    answerFileDialog(x.f, QStringLiteral("SaveRepDialog"), dir.filePath(QStringLiteral("shifts")));
    QVERIFY(reps.Save(true, nullptr));
    auto back = report::loadTemplateFile(dir.filePath(QStringLiteral("shifts.frf")));
    QVERIFY2(back.ok(), qPrintable(back.error().text()));
    // The template read back must equal the one in memory.
    QVERIFY(*back == reps.Report);

    x.f.onNextDialog([&dir](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        auto *edit
            = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return int(QDialog::Rejected);
        // The dictionary filter is selected, so the typed .frf extension is replaced by .frd, and
        // dict.frf must not exist.
        dialog->selectNameFilter(QStringLiteral(u"Словарь (*.frd)"));
        edit->setText(dir.filePath(QStringLiteral("dict.frf")));
        return int(QDialog::Accepted);
    });
    QVERIFY(reps.Save(true, nullptr));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("dict.frf"))));
    const QString dictionary = cp1251::decode(readFile(dir.filePath(QStringLiteral("dict.frd"))));
    QVERIFY2(dictionary.contains(QStringLiteral("TJRepDictionary"))
                 && dictionary.contains(QStringLiteral("'DM.GRQuery'"))
                 && dictionary.contains(QStringLiteral("'DM.HistoryQ'"))
                 && dictionary.contains(QStringLiteral("'Total=COUNT()'")),
             qPrintable(dictionary));

    // Cancelling the dialog writes nothing.
    x.f.onNextDialog([](QDialog *) { return int(QDialog::Rejected); });
    // A cancelled dialog makes Save return false. The folder still holds only shifts.frf and
    // dict.frd.
    QVERIFY(!reps.Save(true, nullptr));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    x.f.verifyClean();
}

void TestReports::cancelPreparation()
{
    // "Прервать" in the progress window stops a long report: a note says so
    // and no preview opens.
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    // A thousand records, with RECIDs from 1000 up, are inserted in one transaction so that
    // preparing the report takes long enough for the progress window to appear. The first failed
    // insert's status is returned and ends the loop; an empty Status counts as success.
    QVERIFY(x.c()
                .transaction([&]() -> Status {
                    for (int i = 0; i < 1000; ++i) {
                        if (Status st
                            = x.c().exec(QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, "
                                                        "DATECREATE, DATE1, OBJECT, STATE) "
                                                        "VALUES (?, 'OPER`', ?, ?, ?, 0)"),
                                         {1000 + i,
                                          QDateTime(QDate(2026, 2, 1), QTime(8, 0)),
                                          QDateTime(QDate(2026, 2, 1), QTime(8, 0)),
                                          QStringLiteral(u"ПС`Т-1`")});
                            !st)
                            return st;
                    }
                    return {};
                })
                .ok());
    x.select(QStringLiteral("OPER`"));
    x.pick(kShiftRow);
    bool cancelled = false;
    // The first time the preparation lets events through, the progress
    // window is there: press its "Прервать".
    QTimer::singleShot(0, [&cancelled] {
        // Only the progress dialog named ReportProgress is cancelled. If that window never
        // appears, cancelled stays false and the check after the click fails.
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *p = qobject_cast<QProgressDialog *>(w);
                p && p->objectName() == QStringLiteral("ReportProgress")) {
                p->cancel();
                cancelled = true;
            }
        }
    });
    // An information box saying the preparation was interrupted is expected instead of a preview.
    x.f.boxes().expect(MessageKind::Information, QString(), QStringLiteral(u"прервано"));
    QTest::mouseClick(x.t().LookFormBtn, Qt::LeftButton);
    QVERIFY(cancelled);
    x.f.verifyClean();
}

void TestReports::designerProperties()
{
    // The property editor reaches the font, the child band, a picture's
    // field, the pages and the report's variables; each change is one
    // undoable step and is saved with the report.
    Fixture x(QStringLiteral("sqlite"));
    QVERIFY2(x.ok, qPrintable(x.db.error()));
    x.select(QStringLiteral("OPER`"));
    x.pick(kShiftRow);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    // An 8 by 8 red PNG gives the picture's file dialog a real image to load.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QVERIFY(logo.save(png));
    QString failure;
    // QVERIFY cannot be used inside a handler that returns int. expectThat keeps the first failed
    // check's name instead, and the test checks it after the designer closes.
    const auto expectThat = [&failure](bool ok, const char *what) {
        if (!ok && failure.isEmpty())
            failure = QString::fromLatin1(what);
    };
    x.f.onNextDialog([&](QDialog *d) {
        auto *designer = qobject_cast<TReportDesigner *>(d);
        if (!designer)
            return int(QDialog::Rejected);
        report::ReportTemplate &t = designer->tpl();
        // Font family and size of a text object.
        designer->select({0, 3, 1});
        designer->FontBox->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
        designer->FontSizeEdit->setValue(14);
        // setValue does not emit editingFinished, so it is emitted here explicitly.
        emit designer->FontSizeEdit->editingFinished();
        designer->ItalicBox->setChecked(true);
        const report::ReportObject &o = t.pages[0].bands[3].objects[1];
        expectThat(o.font.family == QStringLiteral("DejaVu Serif") && o.font.size == 14
                       && o.font.italic,
                   "font");
        // A child band chosen for a band.
        designer->addBand(report::BandKind::Child);
        const QString child = t.pages[0].bands.last().name;
        // An object index of -1 selects band 3 itself rather than one of its objects.
        designer->select({0, 3, -1});
        designer->ChildBandBox->setCurrentText(child);
        // setCurrentText does not emit activated, which Qt sends only on user choice, so it is
        // emitted explicitly.
        emit designer->ChildBandBox->activated(designer->ChildBandBox->currentIndex());
        expectThat(t.pages[0].bands[3].childBand == child, "child band");
        // A picture (its file chosen), then bound to a field of the records.
        answerFileDialog(x.f, QString(), png);
        designer->select({0, 3, -1});
        designer->addObject(report::ObjectKind::Picture);
        // The new picture is the last object of band 3.
        const int picture = int(t.pages[0].bands[3].objects.size()) - 1;
        expectThat(t.pages[0].bands[3].objects[picture].kind == report::ObjectKind::Picture
                       && !t.pages[0].bands[3].objects[picture].picture.isEmpty(),
                   "picture added");
        // With the picture selected, the field box is enabled and the font box is disabled.
        expectThat(designer->PictureFieldBox->isEnabled() && !designer->FontBox->isEnabled(),
                   "picture properties");
        designer->PictureFieldBox->setCurrentText(QStringLiteral("COMMENT"));
        emit designer->PictureFieldBox->activated(0);
        expectThat(t.pages[0].bands[3].objects[picture].field == QStringLiteral("COMMENT"),
                   "picture field");
        // A second page, landscape, undone without losing the first.
        designer->actAddPage->trigger();
        expectThat(t.pages.size() == 2 && designer->PageBox->count() == 2
                       && designer->selection().page == 1,
                   "page added");
        designer->LandscapeBox->setChecked(true);
        expectThat(t.pages[1].landscape && !t.pages[0].landscape, "landscape");
        // The first undo drops landscape and the second drops the added page. With a single page
        // left, page deletion is disabled.
        designer->undoStack->undo();
        designer->undoStack->undo();
        expectThat(t.pages.size() == 1 && designer->PageBox->count() == 1
                       && !designer->actDeletePage->isEnabled(),
                   "page undone");
        // Variables: a bad expression keeps the dialog open with a message.
        x.f.boxes().expect(MessageKind::Error, QString(), QStringLiteral("Total"));
        x.f.onNextDialog([&](QDialog *vd) {
            auto *v = qobject_cast<TRepVariables *>(vd);
            if (!v)
                return int(QDialog::Rejected);
            // The added variable is row 0. "COUNT(" is incomplete, so OK must leave the dialog
            // open; after the expression is corrected, OK closes it.
            QTest::mouseClick(v->btnAddVariable, Qt::LeftButton);
            v->VariablesGrid->item(0, 0)->setText(QStringLiteral("Total"));
            v->VariablesGrid->item(0, 1)->setText(QStringLiteral("COUNT("));
            QTest::mouseClick(v->btnOk, Qt::LeftButton);
            if (v->result() == QDialog::Accepted)
                return int(QDialog::Rejected);
            v->VariablesGrid->item(0, 1)->setText(QStringLiteral("COUNT() * 2"));
            QTest::mouseClick(v->btnOk, Qt::LeftButton);
            return v->result();
        });
        designer->actVariables->trigger();
        expectThat(t.variables.size() == 1
                       && t.variables[0].expression == QStringLiteral("COUNT() * 2"),
                   "variables");
        designer->actSave->trigger();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(x.t().EditFormBtn, Qt::LeftButton);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto stored = report::loadStoredReport(
        x.c(), QStringLiteral("OPER`"), QStringLiteral(u"Сводка по сменам"));
    QVERIFY(stored.ok() && stored->has_value());
    const report::ReportTemplate &saved = **stored;
    // The stored report has one page because the page addition was undone. The font, the child
    // band, the variable and the picture's field, the last object of band 3, were saved.
    QCOMPARE(saved.pages.size(), 1);
    QCOMPARE(saved.pages[0].bands[3].objects[1].font.family, QStringLiteral("DejaVu Serif"));
    QVERIFY(!saved.pages[0].bands[3].childBand.isEmpty());
    QCOMPARE(saved.variables.value(0).name, QStringLiteral("Total"));
    QCOMPARE(saved.pages[0].bands[3].objects.last().field, QStringLiteral("COMMENT"));
    x.f.verifyClean();
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"

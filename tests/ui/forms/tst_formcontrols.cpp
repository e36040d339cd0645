/*
 * Qt Test cases for form controls that are built from component trees and bound to a record
 * dataset. Each test makes a fresh Records dataset and builds a form, either from a stored binary
 * vector or from a tree assembled in code. It then drives the widgets with keys, mouse clicks and
 * emitted activated signals, and checks both what the widgets show and the dataset's values and
 * state. The FormServices callbacks are lambdas that log their arguments into test-local lists and
 * return answers the test controls, so each case can count and inspect the calls a control makes.
 * MessageGuard collects the message boxes a step is expected to raise, and guard.clean() is
 * checked right after that step.
 */
#include "core/dfm/binarystream.h"
#include "core/forms/celltexts.h"
#include "core/sql/dataset.h"
#include "testsupport.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/formbuttons.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/teqrefcombo.h"
#include "ui/forms/tuform.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolTip>

using namespace forms;
using dfm::Value;
using testsupport::MessageGuard;

namespace {

// Titles of the warning and error message boxes, passed to MessageGuard::expect together with the
// expected message text.
const QString kWarning = QStringLiteral(u"Внимание");
const QString kError = QStringLiteral(u"Ошибка");

// Reads <dataDir>/vectors/dfm/<name>.bin and parses it with dfm::readBinary; a failed parse gives
// nullptr instead of an error, so the caller sees an empty tree.
std::unique_ptr<dfm::Component> vectorTree(const char *name)
{
    auto tree = dfm::readBinary(testsupport::readFile(
        testsupport::dataDir() + QStringLiteral("/vectors/dfm/%1.bin").arg(QLatin1String(name))));
    return tree ? std::move(tree).value() : nullptr;
}

/// The record dataset of a journal as the forms see it: three records with
/// an equipment lookup (E_OBJECT over OBJECT) and a date-time text.
struct Records
{
    // The single dataset every control in a test is bound to; its cursor position and Browse/Edit
    // state are what the tests inspect.
    Dataset ds {QStringLiteral("GRQuery")};

    Records()
    {
        // E_OBJECT is a calculated text with OBJECT as its lookup key: the equipment controls show
        // the path from E_OBJECT and write picked paths into OBJECT.
        DatasetField eq = DatasetField::of(QStringLiteral("E_OBJECT"), QMetaType::QString);
        eq.lookupKeyField = QStringLiteral("OBJECT");
        eq.calculated = true;
        // DATECREATE is a real date-time with its own display format, unlike DT, which holds date
        // text as a plain string.
        DatasetField created = DatasetField::of(QStringLiteral("DATECREATE"), QMetaType::QDateTime);
        created.displayFormat = QStringLiteral("dd.MM.yyyy HH:mm");
        ds.defineFields({DatasetField::of(QStringLiteral("RECID"), QMetaType::LongLong),
                         DatasetField::of(QStringLiteral("NAME"), QMetaType::QString),
                         DatasetField::of(QStringLiteral("OBJECT"), QMetaType::QString),
                         eq,
                         DatasetField::of(QStringLiteral("RECNUM"), QMetaType::Int),
                         DatasetField::of(QStringLiteral("DT"), QMetaType::QString),
                         created,
                         DatasetField::of(QStringLiteral("AMOUNT"), QMetaType::Double),
                         DatasetField::of(QStringLiteral("FULLDESCRIPTION"), QMetaType::QString),
                         DatasetField::of(QStringLiteral("PIC"), QMetaType::QByteArray)});
        // Record 1 fills every field; the equipment path has three levels, which the combo and
        // grid cut into level ranges.
        add(1,
            QStringLiteral(u"Выключатель"),
            QStringLiteral(u"ПС1`РУ-10`Ячейка 5`"),
            10,
            QStringLiteral("12.03.2024"),
            QDateTime(QDate(2024, 3, 12), QTime(10, 15)));
        // Record 2 has no DT, so the date editors and the DT column see a null value on it.
        add(2,
            QStringLiteral(u"Разъединитель"),
            QStringLiteral(u"ПС2`РУ-6`"),
            11,
            QString(),
            QDateTime(QDate(2024, 3, 13), QTime(8, 0)));
        // Record 3 has no NAME, no equipment and no DATECREATE, and its DT text also carries a
        // time, which the time editor shows as 07:30.
        add(3, QString(), QString(), 12, QStringLiteral("01.02.2023 07:30"), QDateTime());
        // Cursor back on RECID 1, which every test expects as its starting record.
        ds.first();
    }
    // Appends and posts one record. Empty strings and an invalid date-time leave their fields
    // unassigned, so they stay null rather than empty. AMOUNT is num * 1.5: 15, 16.5 and 18 for
    // the three records, 49.5 in total.
    void add(qint64 id,
             const QString &name,
             const QString &eq,
             int num,
             const QString &dt,
             const QDateTime &created)
    {
        ds.append();
        ds.assign(QStringLiteral("RECID"), id);
        if (!name.isEmpty())
            ds.assign(QStringLiteral("NAME"), name);
        if (!eq.isEmpty()) {
            // The key is P<id>, e.g. P1 for record 1, which is the key equipmentCombo expects the
            // picker to be opened on.
            ds.assign(QStringLiteral("OBJECT"), QStringLiteral("P%1").arg(id));
            ds.assign(QStringLiteral("E_OBJECT"), eq);
        }
        ds.assign(QStringLiteral("RECNUM"), num);
        if (!dt.isEmpty())
            ds.assign(QStringLiteral("DT"), dt);
        if (created.isValid())
            ds.assign(QStringLiteral("DATECREATE"), created);
        ds.assign(QStringLiteral("AMOUNT"), num * 1.5);
        ds.assign(QStringLiteral("FULLDESCRIPTION"), QStringLiteral(u"Журнал`"));
        ds.post();
    }
};

/// A form built from a tree and bound to the records through its own data source.
std::unique_ptr<TUForm>
boundForm(std::unique_ptr<dfm::Component> tree, Records &records, FormServices services = {})
{
    // The records pointer is set on the by-value copy of services, so callbacks passed by the
    // caller are kept. The form's own FormDataSource is then pointed at the dataset, and
    // bindDataSource attaches the controls to it.
    services.records = &records.ds;
    auto form = buildForm(std::move(tree), services);
    if (!form) {
        // On a build error the test is marked failed with the error text, and nullptr is returned
        // for the caller's QVERIFY(form) to stop on.
        QTest::qFail(qPrintable(form.error().text()), __FILE__, __LINE__);
        return nullptr;
    }
    FormDataSource *source = (*form)->formDataSource();
    source->setDataset(&records.ds);
    bindDataSource(**form, source);
    return std::move(form).value();
}

// Finds a control by its form name and casts it to the widget class the test expects. A missing
// name or another class records a failure with the name and returns nullptr.
template<typename T>
T *control(TUForm &form, const char *name)
{
    T *c = dynamic_cast<T *>(form.control(QString::fromLatin1(name)));
    if (!c)
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QLatin1String(name))),
                     __FILE__,
                     __LINE__);
    return c;
}

// Clears the editor with select-all and Delete, then sends one KeyPress per character with
// Qt::Key_unknown and the character as event text, so each character arrives as typed text. No
// Return is sent, so the text stays in the editor until the caller presses one.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

} // namespace

// Each private slot is one test case that QTEST_MAIN runs in turn. Each builds its own Records and
// form, so no dataset state carries over between cases.
class TestFormControls : public QObject
{
    Q_OBJECT
private slots:
    // A bound editor shows the current record, follows the cursor and hands
    // what is typed to the edit buffer; a refused value is shown and undone.
    void boundEditor()
    {
        Records r;
        auto form = boundForm(vectorTree("edit_form"), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // UsEdit1 edits NAME; UsEdit3 is a QLabel showing RECNUM, so it only displays and follows
        // the cursor.
        auto *name = control<DBLineEdit>(*form, "UsEdit1");
        auto *num = control<QLabel>(*form, "UsEdit3");
        QCOMPARE(name->text(), QStringLiteral(u"Выключатель"));
        QCOMPARE(num->text(), QStringLiteral("10"));
        QVERIFY(!name->isReadOnly());
        // Moving the dataset cursor alone must refresh both controls to record 2.
        r.ds.next();
        QCOMPARE(name->text(), QStringLiteral(u"Разъединитель"));
        QCOMPARE(num->text(), QStringLiteral("11"));

        typeInto(name, QStringLiteral(u"Отделитель"));
        QCOMPARE(r.ds.state(), Dataset::State::Browse); // not handed over yet
        // Return hands the typed text over: the dataset enters Edit and NAME holds the new text
        // until post() stores it.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(r.ds.state(), Dataset::State::Edit);
        QCOMPARE(r.ds.text(QStringLiteral("NAME")), QStringLiteral(u"Отделитель"));
        QVERIFY(r.ds.post());

        // The field's check refuses a value: the box, and the old value again.
        r.ds.field(QStringLiteral("NAME"))->validator = [](const QVariant &v) {
            return v.toString().startsWith(QLatin1Char('X'))
                       ? QStringLiteral(u"Недопустимое значение для поля \"NAME\"")
                       : QString();
        };
        // The guard is set up before typing so the error box raised by the refusal is caught
        // instead of blocking the test.
        MessageGuard guard;
        guard->expect(
            MessageKind::Error, kError, QStringLiteral(u"Недопустимое значение для поля"));
        typeInto(name, QStringLiteral("Xylophone"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY2(guard.clean(), qPrintable(guard.report()));
        // After the refusal both the editor and the field are back at the last value that was
        // accepted, "Отделитель".
        QCOMPARE(name->text(), QStringLiteral(u"Отделитель"));
        QCOMPARE(r.ds.text(QStringLiteral("NAME")), QStringLiteral(u"Отделитель"));
        // Leaves Edit so that the read-only checks below start from Browse.
        r.ds.cancel();

        // Read-only fields and datasets take nothing.
        r.ds.field(QStringLiteral("NAME"))->readOnly = true;
        // The field's readOnly flag is only checked after a cursor move here, so the editor picks
        // it up when the record changes.
        r.ds.first();
        QVERIFY(name->isReadOnly());
        r.ds.field(QStringLiteral("NAME"))->readOnly = false;
        // The dataset-wide read-only flag has the same effect as the field's flag.
        r.ds.setReadOnly(true);
        r.ds.next();
        QVERIFY(name->isReadOnly());
        r.ds.setReadOnly(false);

        // Unbound, the editor shows and takes nothing.
        name->setDataSource(nullptr);
        // With no data source the editor turns read-only and empties its text.
        QVERIFY(name->isReadOnly());
        QCOMPARE(name->text(), QString());
    }

    void equipmentCombo()
    {
        Records r;
        QStringList asked;
        std::optional<QString> answer;
        FormServices services;
        // The picker logs the key it was opened on and appends "bad anchor" unless it got a widget
        // whose width equals minWidth. The answer decides the outcome: nullopt means dismissed, an
        // empty string means closed with nothing chosen, and any other text is the chosen path.
        services.pickEquipment = [&](QWidget *anchor, int minWidth, const QString &current) {
            asked << current;
            if (!anchor || minWidth != anchor->width())
                asked << QStringLiteral("bad anchor");
            return answer;
        };
        auto form = boundForm(vectorTree("edit_form"), r, services);
        QVERIFY(form);
        auto *eq = control<TEQRefCombo>(*form, "UsEdit2");
        // Levels 1 to 2 of "ПС1`РУ-10`Ячейка 5`".
        QCOMPARE(eq->currentText(), QStringLiteral(u"РУ-10 Ячейка 5"));
        // editingValue gives the same level cut as the shown text, computed by EquipmentLevelsText
        // from the full E_OBJECT path.
        QCOMPARE(eq->editingValue(),
                 EquipmentLevelsText(r.ds.text(QStringLiteral("E_OBJECT")), 1, 2));
        QVERIFY(eq->canDropDown());

        // Browsing: the picker opens on the key's node, the choice is refused.
        answer = QStringLiteral(u"ПС9`");
        // In Browse state the picker still opens on key P1, but its answer "ПС9`" changes neither
        // OBJECT nor FullPath.
        eq->showPopup();
        QCOMPARE(asked, QStringList({QStringLiteral("P1")}));
        QCOMPARE(r.ds.text(QStringLiteral("OBJECT")), QStringLiteral("P1"));
        QCOMPARE(eq->FullPath(), QStringLiteral(u"ПС1`РУ-10`Ячейка 5`"));

        // Editing: the chosen path goes into the key field.
        QVERIFY(r.ds.edit());
        eq->showPopup();
        QCOMPARE(r.ds.text(QStringLiteral("OBJECT")), QStringLiteral(u"ПС9`"));
        QCOMPARE(eq->FullPath(), QStringLiteral(u"ПС9`"));
        // Dismissed: nothing changes; closed with nothing selected: the
        // path is emptied and the key kept.
        answer.reset();
        eq->showPopup();
        QCOMPARE(eq->FullPath(), QStringLiteral(u"ПС9`"));
        // An empty answer differs from nullopt: it clears the shown path but leaves OBJECT as it
        // was.
        answer = QString();
        eq->showPopup();
        QCOMPARE(eq->FullPath(), QString());
        QCOMPARE(r.ds.text(QStringLiteral("OBJECT")), QStringLiteral(u"ПС9`"));
        r.ds.cancel();

        // A read-only key field opens no picker.
        r.ds.field(QStringLiteral("OBJECT"))->readOnly = true;
        asked.clear();
        // With a read-only key field, canDropDown is false and showPopup does not call the picker,
        // so asked stays empty.
        QVERIFY(!eq->canDropDown());
        eq->showPopup();
        QVERIFY(asked.isEmpty());
        r.ds.field(QStringLiteral("OBJECT"))->readOnly = false;
        // Unbinding has the same effect: no drop-down and no picker call.
        eq->setDataSource(nullptr);
        QVERIFY(!eq->canDropDown());
        eq->showPopup();
        QVERIFY(asked.isEmpty());
    }

    // The text-writing date and time editors: a text field takes what they
    // show; over a date-time field each sets its own part.
    void dateAndTimeEditors()
    {
        Records r;
        auto form = boundForm(vectorTree("edit_form"), r);
        QVERIFY(form);
        // Both editors are DBDateTimeEdit over the string field DT at first: UsEdit4 shows the
        // date part and UsTime4 the time part.
        auto *date = control<DBDateTimeEdit>(*form, "UsEdit4");
        auto *time = control<DBDateTimeEdit>(*form, "UsTime4");
        // "12.03.2024" is shown as stored when it is in the editor's format.
        if (date->format() == QLatin1String("dd.MM.yyyy"))
            QCOMPARE(date->text(), QStringLiteral("12.03.2024"));
        r.ds.last(); // DT = "01.02.2023 07:30"
        QCOMPARE(time->text(), QStringLiteral("07:30"));
        // DT of record 3 is "01.02.2023 07:30"; the expected date text is built with the editor's
        // own format so the check holds in any format.
        const QString shownDate = QDateTime(QDate(2023, 2, 1), QTime()).toString(date->format());
        QCOMPARE(date->text(), shownDate);

        QVERIFY(r.ds.edit());
        // editingValue turns typed text into the value the field would get without touching the
        // dataset. "9:05" lacks the leading zero of HH:mm, so it is an error whose message names
        // the text.
        auto v = time->editingValue(QStringLiteral("9:05"));
        QVERIFY(!v); // not in the format HH:mm
        QVERIFY(v.error().message.contains(QStringLiteral("9:05")));
        v = time->editingValue(QStringLiteral("09:05"));
        QVERIFY(v);
        QCOMPARE(*v, QVariant(QStringLiteral("09:05")));
        const QString typedDate = QDateTime(QDate(2024, 5, 6), QTime()).toString(date->format());
        // Over a text field the value written is the typed text itself.
        QCOMPARE(*date->editingValue(typedDate), QVariant(typedDate));
        // Empty text gives a null QVariant, so an editor can clear the field.
        QVERIFY(date->editingValue(QString())->isNull());

        // Both editors over one date-time field.
        date->setDataField(QStringLiteral("DATECREATE"));
        time->setDataField(QStringLiteral("DATECREATE"));
        r.ds.first();
        QVERIFY(r.ds.edit());
        QCOMPARE(time->text(), QStringLiteral("10:15"));
        QCOMPARE(*date->editingValue(typedDate),
                 QVariant(QDateTime(QDate(2024, 5, 6), QTime(10, 15))));
        QCOMPARE(*time->editingValue(QStringLiteral("23:59")),
                 QVariant(QDateTime(QDate(2024, 3, 12), QTime(23, 59))));
        // Typing and pressing Return writes the combined date-time into DATECREATE.
        typeInto(time, QStringLiteral("23:59"));
        QTest::keyClick(time, Qt::Key_Return);
        QCOMPARE(r.ds.value(QStringLiteral("DATECREATE")).toDateTime(),
                 QDateTime(QDate(2024, 3, 12), QTime(23, 59)));
        r.ds.cancel();
    }

    void listGrid()
    {
        Records r;
        QList<std::pair<bool, int>> sessions; // read-only flag and record seen by the session
        FormServices services;
        // Logs, for each edit session, whether the dataset was read-only and which recNo it was on
        // at the moment of the call.
        services.editRecord = [&](Dataset &ds) { sessions.append({ds.isReadOnly(), ds.recNo()}); };
        auto form = boundForm(vectorTree("list_form"), r, services);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = control<TUGrid>(*form, "UGrid");
        QAbstractItemModel *rows = grid->view()->model();
        QCOMPARE(rows->rowCount(), 3);
        // Row 0 shows record 1: column 2 holds the DT text, column 3 the time 10:15 and column 4 a
        // level cut of the equipment path; the expected texts keep their trailing space.
        QCOMPARE(rows->index(0, 2).data().toString(), QStringLiteral("12.03.2024"));
        QCOMPARE(rows->index(0, 3).data().toString(), QStringLiteral("10:15"));
        QCOMPARE(rows->index(0, 4).data().toString(),
                 QStringLiteral(u"РУ-10 Ячейка 5 ")); // levels 1 to 3
        QCOMPARE(rows->index(1, 4).data().toString(), QStringLiteral(u"РУ-6 "));
        // Record 3 has no DATECREATE, so its time cell is empty.
        QCOMPARE(rows->index(2, 3).data().toString(), QString());

        // The summary footer: a count and a sum in their formats.
        QVERIFY(!grid->footer()->isHidden());
        // Column 1 shows the record count in brackets: 3 rows.
        QCOMPARE(grid->footerText(1), QStringLiteral(u"(Количество=3)"));
        // The sum of AMOUNT is 15 + 16.5 + 18 = 49.5, shown with two decimals and the system
        // decimal point.
        QCOMPARE(grid->footerText(5),
                 QStringLiteral(u"Сумма=49") + QLocale::system().decimalPoint()
                     + QStringLiteral("50"));
        // Columns without a summary show no footer text.
        QCOMPARE(grid->footerText(0), QString());

        // Zebra colours: white first, then the tooltip background.
        const QColor info = QToolTip::palette().color(QPalette::ToolTipBase);
        // Background colours alternate by row: rows 0 and 2 white, row 1 the tooltip base colour.
        QCOMPARE(rows->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(rows->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), info);
        QCOMPARE(rows->index(2, 5).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

        // The selection follows the cursor and moves it, also when sorted.
        r.ds.last();
        // Moving the dataset cursor to the last record moves the view's current row to 2.
        QCOMPARE(grid->view()->currentIndex().row(), 2);
        grid->view()->sortByColumn(1, Qt::DescendingOrder);
        // In the sorted view, row 2 leads back to the record with RECNUM 10, so the cursor follows
        // the record behind the row and not the row position.
        grid->view()->setCurrentIndex(rows->index(2, 0));
        QCOMPARE(r.ds.text(QStringLiteral("RECNUM")), QStringLiteral("10"));
        // After sorting, row 0 is still white, so the colours go by visual row and not by record.
        QCOMPARE(rows->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

        // A double click on a row opens it read-only, and the dataset is as
        // writable as before afterwards.
        const QRect cell = grid->view()->visualRect(rows->index(1, 1));
        // The first click makes row 1 current before the double click opens it.
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].first, true);
        // recNo 1 is the record with RECNUM 11, i.e. the second record, so recNo counts from zero.
        QCOMPARE(sessions[0].second, 1);
        QCOMPARE(r.ds.text(QStringLiteral("RECNUM")), QStringLiteral("11"));
        // The session sees a read-only dataset, but the flag it had before is restored when the
        // session ends.
        QVERIFY(!r.ds.isReadOnly());
        r.ds.setReadOnly(true);
        // Opened while already read-only, the dataset is left read-only afterwards.
        grid->openCurrentRecord();
        QVERIFY(r.ds.isReadOnly());
        r.ds.setReadOnly(false);

        // Over no rows: the warning, and no session.
        r.ds.clearRows();
        MessageGuard guard;
        guard->expect(
            MessageKind::Warning, kWarning, QStringLiteral(u"В таблице нет ни одной записи"));
        QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY2(guard.clean(), qPrintable(guard.report()));
        // The count is 2 because of the openCurrentRecord call above; the double click over no
        // rows only shows the warning.
        QCOMPARE(sessions.size(), 2);
    }

    void recordButtons()
    {
        Records r;
        QList<QVariant> saved;
        Status saveResult;
        QList<std::pair<QVariant, int>> signs;
        FormServices services;
        // uid is passed on unchanged as the second argument of signRecord.
        services.uid = 7;
        services.saveRecord = [&]() {
            saved << r.ds.value(QStringLiteral("NAME"));
            return saveResult;
        };
        services.signRecord = [&](const QVariant &recId, int uid) { signs.append({recId, uid}); };
        auto tree = vectorTree("edit_form");
        // The sign button is added to Panel1 with no properties set, so the geometry and caption
        // checked below come from the form builder.
        tree->findChild(u"Panel1")->addChild(QStringLiteral("TSignButton"),
                                             QStringLiteral("SignButton"));
        auto form = boundForm(std::move(tree), r, services);
        QVERIFY(form);
        auto *sign = control<TSignButton>(*form, "SignButton");
        QCOMPARE(sign->geometry(), QRect(4, 8, 80, 25));
        QCOMPARE(sign->text(), QStringLiteral(u"ЭЦП"));
        r.ds.next();
        // A click signs the current record: its RECID (2 after next()) and the service uid 7.
        QTest::mouseClick(sign, Qt::LeftButton);
        QCOMPARE(signs.size(), 1);
        QCOMPARE(signs[0].first.toLongLong(), 2);
        QCOMPARE(signs[0].second, 7);

        // "Запись" hands over the pending edit, saves and closes with OK.
        form->show();
        auto *name = control<DBLineEdit>(*form, "UsEdit1");
        // No Return is pressed: the OK button itself must hand over the pending edit, which is why
        // the saved NAME is "Новое".
        typeInto(name, QStringLiteral(u"Новое"));
        auto *ok = control<TOKButton>(*form, "OKButton");
        // A save that returns an error status shows that text in an error box and leaves the form
        // open.
        saveResult = makeError(QStringLiteral(u"Запись не сохранена"));
        MessageGuard guard;
        guard->expect(MessageKind::Error, kError, QStringLiteral(u"Запись не сохранена"));
        ok->click();
        QVERIFY2(guard.clean(), qPrintable(guard.report()));
        QCOMPARE(saved, QList<QVariant>({QStringLiteral(u"Новое")}));
        QVERIFY(form->isVisible()); // a failed save keeps the form open

        // A default Status counts as success, so the form closes with Accepted.
        saveResult = Status();
        ok->click();
        QCOMPARE(saved.size(), 2);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));

        form->show();
        // Cancel closes with Rejected and never calls saveRecord, so saved stays at 2 entries.
        control<TCancelButton>(*form, "CancelButton")->click();
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(saved.size(), 2);
    }

    void pictureButton()
    {
        Records r;
        int asked = 0;
        QImage red(2, 2, QImage::Format_RGB32);
        red.fill(Qt::red);
        FormServices services;
        // Counts dialog calls and always returns the same 2x2 red image.
        services.choosePicture = [&]() -> std::optional<QImage> {
            ++asked;
            return red;
        };
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        dfm::Component *pic
            = root->addChild(QStringLiteral("TdxDBGraphicEdit"), QStringLiteral("UsPic"));
        pic->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("PIC")));
        dfm::Component *button
            = root->addChild(QStringLiteral("TPicButton"), QStringLiteral("PicButton1"));
        // PicField names the picture editor by identifier; PicButton2 gets none, so it keeps its
        // picture itself.
        button->setProperty(QStringLiteral("PicField"), Value::ident(QStringLiteral("UsPic")));
        root->addChild(QStringLiteral("TPicButton"), QStringLiteral("PicButton2"));
        auto form = boundForm(std::move(root), r, services);
        QVERIFY(form);
        auto *withField = control<TPicButton>(*form, "PicButton1");
        auto *own = control<TPicButton>(*form, "PicButton2");
        auto *editor = control<DBPictureEdit>(*form, "UsPic");
        QCOMPARE(withField->PicField(), editor);
        QVERIFY(!own->PicField());

        // With a field, the button asks for a picture, puts the dataset in Edit, stores the image
        // as a blob in PIC and shows it in the editor.
        withField->click();
        QCOMPARE(asked, 1);
        QCOMPARE(r.ds.state(), Dataset::State::Edit);
        const QImage stored = pictureFromBlob(r.ds.value(QStringLiteral("PIC")).toByteArray());
        QCOMPARE(stored.size(), QSize(2, 2));
        QCOMPARE(stored.pixel(1, 1), qRgb(255, 0, 0));
        QCOMPARE(editor->picture().pixel(0, 0), qRgb(255, 0, 0));
        r.ds.cancel();

        // Without a field the chosen image is kept on the button, and PIC stays null.
        own->click();
        QCOMPARE(own->ownPicture().size(), QSize(2, 2));
        QVERIFY(r.ds.value(QStringLiteral("PIC")).isNull());

        r.ds.close();
        // With the dataset closed the button does not call the dialog, so the count stays at 2.
        own->click();
        QCOMPARE(asked, 2); // a closed dataset: no dialog
    }

    // A check box over a text field and an image list over stored values.
    void choiceEditors()
    {
        Records r;
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        dfm::Component *check
            = root->addChild(QStringLiteral("TDBCheckBox"), QStringLiteral("Check1"));
        check->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NAME")));
        // ValueChecked holds alternatives separated by ";"; the box checks for "yes" below, so the
        // match ignores case.
        check->setProperty(QStringLiteral("ValueChecked"),
                           Value::string(QStringLiteral(u"Да;Yes")));
        check->setProperty(QStringLiteral("ValueUnchecked"), Value::string(QStringLiteral(u"Нет")));
        dfm::Component *images
            = root->addChild(QStringLiteral("TdxDBImageEdit"), QStringLiteral("Image1"));
        images->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("DT")));
        images->setProperty(QStringLiteral("Descriptions.Strings"),
                            Value::list({Value::string(QStringLiteral(u"Первый")),
                                         Value::string(QStringLiteral(u"Второй"))}));
        // Values pair with Descriptions by index: "A" shows as "Первый" and "12.03.2024" as
        // "Второй".
        images->setProperty(QStringLiteral("Values.Strings"),
                            Value::list({Value::string(QStringLiteral("A")),
                                         Value::string(QStringLiteral("12.03.2024"))}));
        auto form = boundForm(std::move(root), r);
        QVERIFY(form);
        form->show();
        auto *box = control<DBCheckBox>(*form, "Check1");
        auto *combo = control<DBComboBox>(*form, "Image1");
        // NAME "Выключатель" matches neither the checked nor the unchecked values, so the box
        // shows Unchecked.
        QCOMPARE(box->checkState(), Qt::Unchecked); // "Выключатель" is neither
        // DT of record 1 equals Values[1], so the combo shows the second description.
        QCOMPARE(combo->currentText(), QStringLiteral(u"Второй"));
        QVERIFY(r.ds.edit());
        QVERIFY(r.ds.setValue(QStringLiteral("NAME"), QStringLiteral("yes")));
        QCOMPARE(box->checkState(), Qt::Checked);
        // The click lands at x=5, on the indicator; unchecking writes the first ValueUnchecked
        // text into NAME.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCOMPARE(r.ds.text(QStringLiteral("NAME")), QStringLiteral(u"Нет"));
        QCOMPARE(box->checkState(), Qt::Unchecked);
        // Activating index 0 writes Values[0] into DT and updates the shown description.
        emit combo->activated(0);
        QCOMPARE(r.ds.text(QStringLiteral("DT")), QStringLiteral("A"));
        QCOMPARE(combo->currentText(), QStringLiteral(u"Первый"));
    }

    // Data sources named in the form: a TDataSource over a dataset of the
    // program, and a lookup list over another one.
    void storedDataSources()
    {
        Records r;
        Dataset refs(QStringLiteral("RefDSKINDS"));
        refs.defineFields({DatasetField::of(QStringLiteral("aCode"), QMetaType::Int),
                           DatasetField::of(QStringLiteral("aValue"), QMetaType::QString)});
        for (int i = 10; i <= 12; ++i) {
            refs.append();
            refs.assign(QStringLiteral("aCode"), i);
            refs.assign(QStringLiteral("aValue"), QStringLiteral(u"Вид %1").arg(i));
            refs.post();
        }
        QStringList looked;
        FormServices services;
        // Logs every reference it is asked for and resolves only DM.GRQuery and DM.RefDSKINDS; any
        // other name gives nullptr.
        services.findDataset = [&](const QString &ref) -> Dataset * {
            looked << ref;
            if (ref == QLatin1String("DM.GRQuery"))
                return &r.ds;
            return ref == QLatin1String("DM.RefDSKINDS") ? &refs : nullptr;
        };
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        dfm::Component *edit = root->addChild(QStringLiteral("TDBEdit"), QStringLiteral("Edit1"));
        // Edit1 names a TDataSource of the form by identifier, not a program dataset.
        edit->setProperty(QStringLiteral("DataSource"), Value::ident(QStringLiteral("Records")));
        edit->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NAME")));
        dfm::Component *lookup
            = root->addChild(QStringLiteral("TDBLookupComboBox"), QStringLiteral("Kind1"));
        lookup->setProperty(QStringLiteral("DataSource"),
                            Value::ident(QStringLiteral("DM.GRQuery")));
        lookup->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("RECNUM")));
        lookup->setProperty(QStringLiteral("ListSource"), Value::ident(QStringLiteral("Kinds")));
        lookup->setProperty(QStringLiteral("KeyField"), Value::string(QStringLiteral("aCode")));
        lookup->setProperty(QStringLiteral("ListField"), Value::string(QStringLiteral("aValue")));
        // Edit2 names a dataset reference that cannot be resolved, so it is left with no data
        // source.
        dfm::Component *orphan = root->addChild(QStringLiteral("TDBEdit"), QStringLiteral("Edit2"));
        orphan->setProperty(QStringLiteral("DataSource"),
                            Value::ident(QStringLiteral("DM.Nothing")));
        orphan->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NAME")));
        // The data sources come after the controls that name them.
        root->addChild(QStringLiteral("TDataSource"), QStringLiteral("Records"))
            ->setProperty(QStringLiteral("DataSet"), Value::ident(QStringLiteral("DM.GRQuery")));
        root->addChild(QStringLiteral("TDataSource"), QStringLiteral("Kinds"))
            ->setProperty(QStringLiteral("DataSet"), Value::ident(QStringLiteral("DM.RefDSKINDS")));
        // Built without boundForm, so only the TDataSource components in the tree connect the
        // controls to datasets.
        auto built = buildForm(std::move(root), services);
        QVERIFY2(built, qPrintable(built.error().text()));
        TUForm &form = **built;
        auto *name = control<DBLineEdit>(form, "Edit1");
        QCOMPARE(name->text(), QStringLiteral(u"Выключатель"));
        QVERIFY(!control<DBLineEdit>(form, "Edit2")->dataSource());
        auto *kinds = control<DBComboBox>(form, "Kind1");
        // The list has one entry per refs record; RECNUM 10 is looked up through aCode and shown
        // as its aValue "Вид 10".
        QCOMPARE(kinds->count(), 3);
        QCOMPARE(kinds->currentText(), QStringLiteral(u"Вид 10"));
        // Activating index 2 writes that entry's aCode, 12, into RECNUM.
        emit kinds->activated(2);
        QCOMPARE(r.ds.value(QStringLiteral("RECNUM")).toInt(), 12);
        r.ds.cancel();
        r.ds.next();
        QCOMPARE(kinds->currentText(), QStringLiteral(u"Вид 11"));
        QCOMPARE(name->text(), QStringLiteral(u"Разъединитель"));
        // The failed reference was still looked up through findDataset.
        QVERIFY(looked.contains(QStringLiteral("DM.Nothing")));
        // containing leads from the combo's popup view back to the combo control that owns it.
        QCOMPARE(FormControl::containing(kinds->view()), kinds);
    }
};

// Provides main(), which creates the application the widgets need and runs every test slot.
QTEST_MAIN(TestFormControls)
#include "tst_formcontrols.moc"

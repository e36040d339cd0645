/*
 * Tests the form designer window over stored form vectors from the test data folder. It covers the
 * designer's bars and shortcuts, the object inspector's simple and extended pages, and inserting,
 * selecting, moving, sizing, reparenting and deleting controls on the design surface. It also
 * covers the columns, collection, colour, picture, list and tab-order dialogs, the clipboard, text
 * form files, and saving into a journal database. Most tests wrap a vector in a Designer, drive it
 * with synthetic mouse events and QTest keys, and answer modal dialogs through setDialogRunner
 * callbacks and MessageGuard expectations. Many end by undoing every step and comparing formBytes
 * with the bytes first read. Database tests create journal J`, store a form through TDBStream, and
 * open the designer either standalone on that database or from the main window's forms list
 * through GuiFixture.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/textstream.h"
#include "core/formdesign/designrules.h"
#include "core/formdesign/formdocument.h"
#include "core/formdesign/gridcollections.h"
#include "core/forms/datalink.h"
#include "core/forms/formvalues.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/structureops.h"
#include "core/session/tdm.h"
#include "core/storedforms/tdbstream.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/designer/collectiondialog.h"
#include "ui/designer/designsurface.h"
#include "ui/designer/tcolordlg.h"
#include "ui/designer/tdesignform.h"
#include "ui/designer/tgrcolumns.h"
#include "ui/designer/toiform.h"
#include "ui/designer/ttaborderform.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/tpicdialog.h"
#include "ui/forms/tuform.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/widgets/stringgrid.h"
#include "ui/widgets/widgetmessages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QtEndian>

using namespace testsupport;
using namespace testschema;
using dfm::Component;

namespace {

QString vectorPath(const QString &name)
{
    // Every vector lives under the data folder's vectors/dfm subfolder.
    return dataDir() + QStringLiteral("/vectors/dfm/") + name;
}

std::unique_ptr<Component> readVector(const QString &name)
{
    // Parses the binary form. A vector that fails to parse stops the whole run with the error
    // text, instead of failing a single test.
    Result<std::unique_ptr<Component>> r = dfm::readBinary(readFile(vectorPath(name)));
    if (!r)
        qFatal("%s", qPrintable(r.error().text()));
    return std::move(*r);
}

/// The form vectors whose classes a stored form may use.
QStringList formVectors()
{
    QStringList out;
    // All .bin files of the folder, sorted by name.
    for (const QString &f : QDir(dataDir() + QStringLiteral("/vectors/dfm"))
                                .entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        // Only vectors that readStoredForm accepts are kept, so the list holds forms a journal may
        // store.
        if (readStoredForm(readFile(vectorPath(f))))
            out << f;
    }
    return out;
}

// Builds a mouse event at a local point and delivers it synchronously with sendEvent, so the
// handler has run when this returns.
void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The buttons held after the event: none after a release, the left button otherwise, so a move
    // reads as a drag.
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The button that changed: none for a move, the left button for a press or release.
    QMouseEvent e(type,
                  QPointF(pos),
                  w->mapToGlobal(QPointF(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons,
                  mods);
    // The event goes straight to the widget without the event loop, so no processEvents is needed
    // afterwards.
    QApplication::sendEvent(w, &e);
}

void click(QWidget *w, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A click is a press and a release at the same point, with the same modifiers on both.
    mouse(w, QEvent::MouseButtonPress, pos, mods);
    mouse(w, QEvent::MouseButtonRelease, pos, mods);
}

// Press, two moves and a release, so the surface sees movement before the drop. The first move
// goes to the midpoint; for example, from (10,10) to (30,50) it passes (20,30).
void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from);
    mouse(w, QEvent::MouseMove, (from + to) / 2);
    mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, to);
}

qint64 prop(const Component *c, const char *name)
{
    // Returns -1 when the property is absent, so a missing Left or Top fails a comparison instead
    // of reading as 0.
    return c->properties().integer(QString::fromLatin1(name), -1);
}

/// Answers the next dialogs: the picture dialog with the picture of `file`
/// and OK; any other is cancelled.
void answerPictureDialog(const QString &file)
{
    // The runner stays installed until it is replaced, so callers reset it with
    // setDialogRunner({}) once the dialog is done. If the file cannot be loaded, the picture
    // dialog is rejected too.
    setDialogRunner([file](QDialog *dlg) {
        auto *p = qobject_cast<TPicDialog *>(dlg);
        if (!p || !p->loadFile(file))
            return int(QDialog::Rejected);
        return int(QDialog::Accepted);
    });
}

/// The column headers of the grids of a window.
QStringList headersOf(QWidget *window)
{
    // Collects the horizontal header texts of every item view with a model under the window, all
    // in one list.
    QStringList headers;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (!view->model())
            continue;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            headers << view->model()->headerData(c, Qt::Horizontal).toString();
    }
    return headers;
}

/// The journal tables with one journal, J` "Журнал".
bool createJournalJ(Connection &c)
{
    // Journal tables first; the journal row is only inserted when they were created, as && stops
    // at the first failure.
    return createJournalTables(c)
           && bool(StructureOps(c).InsertMags(
               QStringLiteral(u"Журнал"), QStringLiteral("J`"), 0, QStringLiteral(u"Журнал`")));
}

/// Stores the edit form (or the list form) of journal J`.
bool storeForm(Connection &c, const QByteArray &bytes, FormKind kind = FormKind::EditForm)
{
    // The bytes go into a TDBStream, which saves them under journal J` with the " " argument that
    // every LoadForm in this file uses too.
    TDBStream s;
    s.write(bytes);
    return s.SaveForm(c, QStringLiteral("J`"), QStringLiteral(" "), kind).ok();
}

/// The forms list of the main window with the journal of `path` chosen in
/// the tree and the first form of the list selected.
FormsTab &formsListOf(GuiFixture &f, const QString &path)
{
    // Selects the journal in the tree and makes the first form row current, so the form buttons
    // act on that form.
    f.selectJournal(path);
    FormsTab &tab = *f.main().pnlStructure->formsTab;
    tab.StringGrid2->setCurrentCell(0, 0);
    return tab;
}

/// A designer over a vector form, with scripted boxes and settings of its own.
struct Designer
{
    explicit Designer(const QString &vector, Connection *db = nullptr, const QString &path = {})
    {
        // Without a database or path, the designer edits the form in memory only.
        TDesignForm::Target t;
        t.db = db;
        t.path = path;
        w = std::make_unique<TDesignForm>(t);
        // The raw vector bytes are kept separately, so tests can compare the designer's output
        // with what was opened.
        original = readFile(vectorPath(vector));
        // ok is false when the designer refuses the parsed form. Tests check it before using the
        // designer.
        ok = w->Attach(readVector(vector));
        // A fixed size shown on screen gives the surface real geometry for rectOf and the
        // synthetic clicks.
        w->resize(1000, 700);
        w->show();
    }
    DesignSurface &s() { return *w->surface(); }
    Component &root() { return w->designedForm()->root(); }
    // Returns null when no component of the designed form has that name.
    Component *find(const char *name) { return root().findChild(QString::fromLatin1(name)); }
    // The centre of the component's rectangle in surface coordinates, used as a click point.
    QPoint centre(const char *name) { return s().rectOf(find(name)).center(); }
    QToolButton *button(const QString &name) { return w->findChild<QToolButton *>(name); }

    std::unique_ptr<TDesignForm> w;
    QByteArray original;
    bool ok = false;
};

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;

private slots:
    // Redirects user settings in both formats to a temporary folder for the whole run. Settings
    // the designer remembers, such as the inspector mode, stay out of the real profile but are
    // shared between the tests of this run.
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    void windowAndBars()
    {
        // Message boxes raised while the guard lives are matched against the expectations added
        // with expect or expectChoice.
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        QCOMPARE(d.w->windowTitle(), QStringLiteral(u"Дизайнер форм"));
        // Each action is paired with the shortcut text it must show.
        const QList<std::pair<QAction *, QString>> keys
            = {{d.w->actOpen, QStringLiteral("Ctrl+O")},
               {d.w->actSave, QStringLiteral("Ctrl+S")},
               {d.w->actExit, QStringLiteral("Alt+F4")},
               {d.w->actUndo, QStringLiteral("Ctrl+Z")},
               {d.w->actCut, QStringLiteral("Ctrl+X")},
               {d.w->actCopy, QStringLiteral("Ctrl+C")},
               {d.w->actPaste, QStringLiteral("Ctrl+V")},
               {d.w->actDelete, QStringLiteral("Ctrl+Del")},
               {d.w->actInspector, QStringLiteral("F11")}};
        for (const auto &[a, key] : keys)
            QCOMPARE(a->shortcut().toString(), key);
        QCOMPARE(d.w->actLoadFile->text(), QStringLiteral(u"Загрузить из файла..."));
        QCOMPARE(d.w->actSaveFile->text(), QStringLiteral(u"Сохранить в файле..."));
        // Both bars start with their no-tool button down; every tool has its hint.
        QVERIFY(d.button(QStringLiteral("BNone"))->isChecked());
        QVERIFY(d.button(QStringLiteral("BNone1"))->isChecked());
        // Every design tool needs a tool button under its button name, with the tool's hint as
        // tooltip, visible in the window.
        for (const formdesign::DesignTool &t : formdesign::designTools()) {
            QToolButton *b = d.button(t.button);
            QVERIFY2(b, qPrintable(t.button));
            QCOMPARE(b->toolTip(), t.hint);
            QVERIFY(b->isVisibleTo(d.w.get()));
        }
        // BDBMRUEdit is expected to exist but stay hidden.
        QVERIFY(!d.button(QStringLiteral("BDBMRUEdit"))->isVisibleTo(d.w.get()));
        // Undo only while there is something to undo.
        QVERIFY(!d.w->UndoBtn->isEnabled());
        // F11 on the surface shows the inspector.
        QVERIFY(!d.w->inspector()->isVisible());
        // F11 is sent to the surface rather than the window, so the surface's key handling is what
        // shows the inspector.
        QTest::keyClick(&d.s(), Qt::Key_F11);
        QVERIFY(d.w->inspector()->isVisible());
    }

    // The inspector follows the selection; every edit is one undo step.
    void inspector()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        ToiForm &oi = *d.w->inspector();
        // The captions of the simple page, read from column 0 of the inspector table.
        auto rows = [&] {
            QStringList out;
            for (int r = 0; r < oi.OI->rowCount(); ++r)
                out << oi.OI->item(r, 0)->text();
            return out;
        };
        // The form's own rows first.
        QCOMPARE(rows().first(), QStringLiteral(u"Надпись"));
        // The entry texts differ in spacing: one space for the form, two for a control such as
        // ULabel1, as the next check expects.
        QCOMPARE(oi.ComboBox1->currentText(), QStringLiteral("UForm1: TUForm"));
        click(&d.s(), d.centre("ULabel1"));
        QCOMPARE(rows(),
                 (QStringList {QStringLiteral(u"Выравнивание"),
                               QStringLiteral(u"Шрифт"),
                               QStringLiteral(u"Цвет фона"),
                               QStringLiteral(u"Надпись")}));
        QCOMPARE(oi.ComboBox1->currentText(), QStringLiteral("ULabel1:  TLabel"));
        // No caption is cut, whatever the control: the longest rows are a grid's.
        QTest::mouseClick(d.button(QStringLiteral("BGrid")), Qt::LeftButton);
        // With the grid tool down, a click 16,120 inside ScrollBox1 inserts a grid, whose captions
        // are the longest rows.
        click(&d.s(), d.s().rectOf(d.find("ScrollBox1")).topLeft() + QPoint(16, 120));
        QVERIFY(rows().contains(QStringLiteral(u"Строк в области просмотра")));
        const QFontMetrics fm(oi.OI->font());
        // Each caption plus 6 px must fit the caption column. For example, a 180 px caption needs
        // a column at least 186 wide.
        for (const QString &caption : rows())
            QVERIFY2(fm.horizontalAdvance(caption) + 6 <= oi.OI->columnWidth(0),
                     qPrintable(caption));
        // The inserted grid is taken back before the label edits, so the undo count below starts
        // from the label alone.
        d.w->Undo();
        click(&d.s(), d.centre("ULabel1"));
        const int steps = d.w->document()->undoCount();
        // OIEdited returns true when the value is written, and the write adds exactly one undo
        // step.
        QVERIFY(oi.OIEdited(QStringLiteral(u"Надпись"), QStringLiteral(u"Дата записи")));
        QCOMPARE(d.find("ULabel1")->properties().string(u"Caption"),
                 QStringLiteral(u"Дата записи"));
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        // A panel's bevel width that is not a number: the message, nothing written.
        d.s().select(d.find("Panel1"));
        // The expectation is set before the edit, because the message box appears during OIEdited.
        boxes->expect(MessageKind::Error,
                      QStringLiteral(u"Внимание"),
                      QStringLiteral(u"Некорректное значение свойства"));
        // A refused value returns false and leaves the undo count where it was.
        QVERIFY(!oi.OIEdited(QStringLiteral(u"Ширина рамок"), QStringLiteral("x")));
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        // The Russian display value is stored as the identifier alTop.
        QVERIFY(oi.OIEdited(QStringLiteral(u"Выравнивание"), QStringLiteral(u"Вверх")));
        QCOMPARE(d.find("Panel1")->properties().identifier(u"Align"), QStringLiteral("alTop"));
        // The style controller, chosen in the list, on the extended page.
        const int controller
            = oi.ComboBox1->findText(QStringLiteral("aStyleController:  TdxEditStyleController"));
        QVERIFY(controller > 0);
        oi.ComboBox1->setCurrentIndex(controller);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the
        // signal is emitted by hand to make the inspector switch.
        emit oi.ComboBox1->activated(controller);
        QCOMPARE(oi.shownComponent(), d.find("aStyleController"));
        QVERIFY(oi.extendedEdited(QStringLiteral("BorderStyle"), QStringLiteral("xbs3D")));
        QCOMPARE(d.find("aStyleController")->properties().identifier(u"BorderStyle"),
                 QStringLiteral("xbs3D"));
        // A refused extended value raises an error box titled "Внимание"; the text is left empty.
        boxes->expect(MessageKind::Error, QStringLiteral(u"Внимание"), QString());
        QVERIFY(!oi.extendedEdited(QStringLiteral("BorderStyle"), QStringLiteral("два слова")));
        // The form's editor rows write the style controller.
        oi.showComponent(nullptr);
        QVERIFY(oi.OIEdited(QStringLiteral(u"Тень"), QStringLiteral(u"Да")));
        QVERIFY(d.find("aStyleController")->properties().boolean(u"Shadow"));
        // The colour dialog: the table's colours under their names.
        click(&d.s(), d.centre("ULabel2"));
        // The previous runner is kept and restored after the list items dialog.
        DialogRunner previous = setDialogRunner([](QDialog *dlg) {
            auto *c = qobject_cast<TColorDlg *>(dlg);
            if (!c)
                return int(QDialog::Rejected);
            // Row 10 of the colour list is accepted; the next check expects it stored as clLime.
            c->ColorList->setCurrentRow(10);
            return int(QDialog::Accepted);
        });
        QVERIFY(oi.OIDlgButtonClick(QStringLiteral(u"Цвет фона")));
        QCOMPARE(d.find("ULabel2")->properties().identifier(u"Color"), QStringLiteral("clLime"));
        const int colourRow = rows().indexOf(QStringLiteral(u"Цвет фона"));
        auto *colourButton = qobject_cast<QPushButton *>(oi.OI->cellWidget(colourRow, 1));
        QVERIFY(colourButton);
        QCOMPARE(colourButton->text(), QStringLiteral(u"Зеленый"));
        // A dialog opened on 0x00FF00 preselects the same row and name, so the value-to-row lookup
        // matches the row-to-value one.
        TColorDlg lime(0x00FF00);
        QCOMPARE(lime.ColorList->currentItem()->text(), QStringLiteral(u"Зеленый"));
        QCOMPARE(lime.ColorList->currentRow(), 10);
        // The list items dialog of a pick editor.
        QTest::mouseClick(d.button(QStringLiteral("BDBComboBox")), Qt::LeftButton);
        // With the combo tool down, a click 16,160 inside the scroll box inserts dxDBPickEdit1,
        // whose list rows are edited next.
        click(&d.s(), d.s().rectOf(d.find("ScrollBox1")).topLeft() + QPoint(16, 160));
        setDialogRunner([](QDialog *dlg) {
            auto *memo = dlg->findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
            if (!memo)
                return int(QDialog::Rejected);
            // Two lines in the memo become two list items.
            memo->setPlainText(QStringLiteral(u"Включен\nОтключен"));
            return int(QDialog::Accepted);
        });
        QVERIFY(oi.OIDlgButtonClick(QStringLiteral(u"Элементы списка")));
        const dfm::Value *items = d.find("dxDBPickEdit1")->property(u"Items.Strings");
        QVERIFY(items);
        QCOMPARE(items->listItems().size(), 2);
        QCOMPARE(items->listItems().at(1).toString(), QStringLiteral(u"Отключен"));
        setDialogRunner(previous);
        // Every step is undone, and the form bytes must equal the file first read.
        while (d.w->document()->canUndo())
            d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        // The inspector mode is remembered.
        d.w->actExtendedOI->trigger();
        QCOMPARE(oi.PageControl1->currentIndex(), 1);
        // The close question is answered No, so nothing is saved.
        boxes->expectChoice(
            QStringLiteral(u"Подтвердите"), QStringLiteral(u"Сохранить изменения?"), Choice::No);
        QVERIFY(d.w->close());
        // A new designer reads the remembered mode from the same settings.
        Designer e(QStringLiteral("edit_form.bin"));
        QVERIFY(e.w->actExtendedOI->isChecked());
        // The mode is reset to simple, because the settings folder is shared with the tests that
        // follow.
        e.w->actSimpleOI->trigger();
        e.w->close();
    }

    // One control of every tool, then undo back to the bytes that were opened.
    void insertEveryToolAndUndo()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        Component *box = d.find("ScrollBox1");
        const QRect area = d.s().rectOf(box);
        // Counts every component in the designed form's tree.
        auto total = [&] {
            int n = 0;
            d.root().forEach([&](const Component &, int) { ++n; });
            return n;
        };
        const int count = total();
        int n = 0;
        for (const formdesign::DesignTool &t : formdesign::designTools()) {
            QTest::mouseClick(d.button(t.button), Qt::LeftButton);
            QVERIFY(d.button(t.button)->isChecked());
            // Each tool drops at its own point, four per row, 40 px apart across and 24 px down.
            // For example, tool 5 drops at left+290, top+144.
            const QPoint at(area.left() + 250 + (n % 4) * 40, area.top() + 120 + (n / 4) * 24);
            click(&d.s(), at);
            // Each click with a tool down adds exactly one component and selects it alone.
            QCOMPARE(total(), count + n + 1);
            QCOMPARE(d.s().selection().size(), 1);
            Component *made = d.s().selection().first();
            QCOMPARE(made->className(), t.className);
            QCOMPARE(d.w->selectedControl(), made);
            // The new control covers the point a little right of and below the click.
            QVERIFY(d.s().rectOf(made).contains(at + QPoint(4, 4)));
            // On the grid, and the tools are lifted.
            QCOMPARE(prop(made, "Left") % 8, 0);
            QCOMPARE(prop(made, "Top") % 8, 0);
            // After one insertion both tool bars return to their no-tool buttons, so the next
            // click would only select.
            QVERIFY(d.button(QStringLiteral("BNone"))->isChecked());
            QVERIFY(d.button(QStringLiteral("BNone1"))->isChecked());
            ++n;
        }
        // The second click only selects.
        click(&d.s(), area.topLeft() + QPoint(260, 130));
        QCOMPARE(total(), count + n);
        QVERIFY(d.find("UGrid"));
        // The lookup editor is inserted with KeyField aCode already set.
        QCOMPARE(d.find("dxDBLookupEdit1")->properties().string(u"KeyField"),
                 QStringLiteral("aCode"));
        QVERIFY(d.w->isModified());
        QVERIFY(d.w->UndoBtn->isEnabled());
        int undone = 0;
        // The Undo button is clicked until it disables, and the count must equal the number of
        // tools, one step per insertion.
        while (d.w->UndoBtn->isEnabled()) {
            QTest::mouseClick(d.w->UndoBtn, Qt::LeftButton);
            ++undone;
        }
        QCOMPARE(undone, n);
        QCOMPARE(d.w->formBytes(), d.original);
        QCOMPARE(total(), count);
    }

    void mouseAndKeyboard()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        Component *l1 = d.find("ULabel1");
        Component *e1 = d.find("UsEdit1");
        Component *l2 = d.find("ULabel2");
        click(&d.s(), d.centre("ULabel1"));
        QCOMPARE(d.s().selection(), QList<Component *> {l1});
        // Arrows select the neighbour; Ctrl moves and Shift sizes by one pixel.
        QTest::keyClick(&d.s(), Qt::Key_Right);
        QCOMPARE(d.s().selection(), QList<Component *> {e1});
        QTest::keyClick(&d.s(), Qt::Key_Left);
        QCOMPARE(d.s().selection().value(0)->name(), l1->name());
        QTest::keyClick(&d.s(), Qt::Key_Down);
        QCOMPARE(d.s().selection().value(0)->name(), l2->name());
        // Ctrl+Right moves ULabel2 one pixel, to Left 11. Shift+Down then makes it one pixel
        // taller, 14.
        QTest::keyClick(&d.s(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(prop(l2, "Left"), 11);
        QTest::keyClick(&d.s(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(prop(l2, "Height"), 14);
        // The widget of the built form follows the new properties at once.
        QCOMPARE(d.w->designedForm()->controlOf(l2)->widget()->geometry().topLeft(),
                 QPoint(11, 31));
        // Shift+click adds to the selection; a rubber band selects what it touches.
        click(&d.s(), d.centre("ULabel1"), Qt::ShiftModifier);
        QCOMPARE(d.s().selection().size(), 2);
        const QRect r1 = d.s().rectOf(l1), r2 = d.s().rectOf(e1);
        // A click on the bare scroll box selects it; a drag there draws a band.
        click(&d.s(), QPoint(r2.right() + 40, r2.bottom() + 200));
        QCOMPARE(d.s().selection(), QList<Component *> {d.find("ScrollBox1")});
        // The band runs from just above ULabel1's left edge into UsEdit1, so it touches both and
        // selects both.
        drag(&d.s(), QPoint(r1.left() + 2, r1.top() - 2), QPoint(r2.left() + 5, r2.top() + 3));
        QCOMPARE(d.s().selection(), (QList<Component *> {l1, e1}));
        // Dragging moves the selection on the grid.
        drag(&d.s(), r1.center(), r1.center() + QPoint(13, 29));
        QCOMPARE(prop(l1, "Left"), 24);
        QCOMPARE(prop(l1, "Top"), 32);
        QCOMPARE(prop(e1, "Left"), 110 + 14);
        // A grab handle sizes the control, edges on the grid.
        d.s().select(e1);
        // Handle 4 is dragged by 30,20. The expected right and bottom edges are the old ones
        // (124+121 and 32+21) plus the drag, snapped to the grid, so this handle moves the right
        // and bottom edges.
        const QRect h = DesignSurface::handleRect(d.s().rectOf(e1), 4);
        drag(&d.s(), h.center(), h.center() + QPoint(30, 20));
        QCOMPARE(prop(e1, "Left") + prop(e1, "Width"), formdesign::snapToGrid(124 + 121 + 30));
        QCOMPARE(prop(e1, "Top") + prop(e1, "Height"), formdesign::snapToGrid(32 + 21 + 20));
        // A control dropped on a panel goes into it, and undo brings it back.
        QTest::mouseClick(d.button(QStringLiteral("BPanel")), Qt::LeftButton);
        const QRect box = d.s().rectOf(d.find("ScrollBox1"));
        // The panel tool inserts Panel2 at 250,120 inside the scroll box.
        click(&d.s(), box.topLeft() + QPoint(250, 120));
        Component *panel = d.find("Panel2");
        QVERIFY(panel);
        QCOMPARE(d.s().selection(), QList<Component *> {panel});
        d.s().select(l2);
        // Dropping ULabel2 on the panel makes the panel its parent.
        drag(&d.s(), d.centre("ULabel2"), d.s().rectOf(panel).center());
        QCOMPARE(l2->parent(), panel);
        QVERIFY(d.s().rectOf(panel).contains(d.s().rectOf(l2).topLeft()));
        while (d.w->document()->canUndo())
            d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        // l2 still points at the live component after every undo, and it is back in the scroll
        // box.
        QCOMPARE(l2->parent(), d.find("ScrollBox1"));
    }

    void columnsEditor()
    {
        MessageGuard boxes;
        TDesignForm::Target t;
        // The journal fields offered to the columns editor, each with two flags.
        t.recordFields = [] {
            return QList<formdesign::RecordFieldInfo> {{QStringLiteral("DATECREATE"), true, true},
                                                       {QStringLiteral("NUM"), true, false},
                                                       {QStringLiteral("STATE"), false, false},
                                                       {QStringLiteral("S_STATE"), false, false}};
        };
        // Only NUM has a Russian name; the others give an empty string.
        t.rusName = [](const QString &f) {
            return f == QLatin1String("NUM") ? QStringLiteral(u"Номер") : QString();
        };
        TDesignForm w(t);
        const QByteArray original = readFile(vectorPath(QStringLiteral("list_form.bin")));
        QVERIFY(w.Attach(readVector(QStringLiteral("list_form.bin"))));
        Component *grid = w.designedForm()->root().findChild(u"UGrid");
        w.surface()->select(grid);
        // The "Столбцы" row opens the non-modal columns editor, and OIDlgButtonClick returns false
        // for it.
        QVERIFY(!w.inspector()->OIDlgButtonClick(QStringLiteral(u"Столбцы")));
        TGrColumns &ed = *w.columnsEditor();
        QVERIFY(ed.isVisible());
        const int before = int(ed.columns().size());
        QCOMPARE(ed.ColumnsList->count(), before);
        QVERIFY(before >= 3);
        // Cancelling the type dialog adds nothing; "Дата" adds a date column.
        DialogRunner previous = setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        QTest::mouseClick(ed.btnAdd, Qt::LeftButton);
        QCOMPARE(int(ed.columns().size()), before);
        setDialogRunner([](QDialog *d) {
            auto *f = qobject_cast<TColTypeForm *>(d);
            if (!f)
                return int(QDialog::Rejected);
            // Type index 1 is accepted; the checks below expect a date column.
            f->ComboBox1->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(ed.btnAdd, Qt::LeftButton);
        QCOMPARE(int(ed.columns().size()), before + 1);
        Component *added = ed.columns().last();
        QCOMPARE(added->className(), QStringLiteral("TdxDateColumnEx"));
        QCOMPARE(w.selectedControl(), added);
        // Up, then Ctrl+Down in the list, keep it selected.
        QTest::mouseClick(ed.btnUp, Qt::LeftButton);
        QCOMPARE(ed.columns().indexOf(added), before - 1);
        QTest::keyClick(ed.ColumnsList, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ed.columns().indexOf(added), before);
        QCOMPARE(ed.ColumnsList->currentRow(), before);
        QTest::mouseClick(ed.btnDown, Qt::LeftButton);
        QCOMPARE(ed.columns().indexOf(added), before);
        QTest::mouseClick(ed.btnDelete, Qt::LeftButton);
        QCOMPARE(int(ed.columns().size()), before);
        // Automatic columns from the journal's fields.
        QTest::mouseClick(ed.btnAuto, Qt::LeftButton);
        QStringList names;
        for (Component *c : ed.columns())
            names << c->name() + QLatin1Char(':') + c->properties().string(u"Caption");
        QCOMPARE(names,
                 (QStringList {QStringLiteral(u"ClDATECREATEDate:DATECREATE(дата)"),
                               QStringLiteral(u"ClDATECREATETime:DATECREATE(время)"),
                               QStringLiteral(u"ClNUM:Номер"),
                               QStringLiteral(u"ClS_STATE:STATE")}));
        setDialogRunner(previous);
        // "Время" as the type of the date column: a time column in its place
        // with its field, caption and band.
        Component *date = ed.columns().first();
        ed.ColumnsList->setCurrentRow(0);
        QCOMPARE(w.inspector()->shownComponent(), date);
        // Changing the column type replaces the component in the same place of the grid, so it is
        // fetched again by its index.
        QVERIFY(w.inspector()->OIEdited(QStringLiteral(u"Тип столбца"), QStringLiteral(u"Время")));
        Component *time = grid->childAt(grid->indexOf(ed.columns().first()));
        QCOMPARE(time->className(), QStringLiteral("TdxTimeColumnEx"));
        QCOMPARE(time->name(), QStringLiteral("ClDATECREATEDate"));
        QCOMPARE(time->properties().string(u"FieldName"), QStringLiteral("DATECREATE"));
        QCOMPARE(time->properties().string(u"Caption"), QStringLiteral(u"DATECREATE(дата)"));
        QCOMPARE(time->properties().integer(u"BandIndex", -1), 0);
        // The replacement keeps name, field, caption and band, but carries no Width.
        QVERIFY(!time->hasProperty(u"Width"));
        QCOMPARE(w.inspector()->shownComponent(), time);
        // All steps undone give back the opened bytes, so the type change was one reversible step
        // too.
        while (w.document()->canUndo())
            w.Undo();
        QCOMPARE(w.formBytes(), original);
    }

    void bandsAndSummaryGroups()
    {
        // The "Секции" and "Группы итогов" pages of the columns editor: bands
        // added, captioned through the inspector, moved with their columns and
        // removed; a summary group with an item whose rows are edited; each a
        // step that undo takes back to the original bytes.
        MessageGuard boxes;
        TDesignForm::Target t;
        t.recordFields = [] {
            return QList<formdesign::RecordFieldInfo> {{QStringLiteral("AMOUNT"), true, false}};
        };
        TDesignForm w(t);
        const QByteArray original = readFile(vectorPath(QStringLiteral("list_form.bin")));
        QVERIFY(w.Attach(readVector(QStringLiteral("list_form.bin"))));
        Component *grid = w.designedForm()->root().findChild(u"UGrid");
        w.surface()->select(grid);
        // "Секции" opens the columns editor on its bands page, page 1.
        QVERIFY(!w.inspector()->OIDlgButtonClick(QStringLiteral(u"Секции")));
        TGrColumns &ed = *w.columnsEditor();
        QCOMPARE(ed.PageControl1->currentIndex(), 1);
        QCOMPARE(ed.BandsList->count(), 1);
        QCOMPARE(ed.BandsList->item(0)->text(), QStringLiteral(u"Секция 0"));
        // The only band cannot be deleted.
        QVERIFY(!ed.btnBandDelete->isEnabled());

        QTest::mouseClick(ed.btnBandAdd, Qt::LeftButton);
        QCOMPARE(ed.BandsList->count(), 2);
        // A new band becomes the current row, and the inspector shows only its caption row.
        QCOMPARE(ed.BandsList->currentRow(), 1);
        // The inspector shows the band's one row; its caption names the entry.
        QCOMPARE(w.inspector()->OI->rowCount(), 1);
        QCOMPARE(w.inspector()->OI->item(0, 0)->text(), QStringLiteral(u"Заголовок секции"));
        QVERIFY(
            w.inspector()->OIEdited(QStringLiteral(u"Заголовок секции"), QStringLiteral(u"Итоги")));
        QCOMPARE(formdesign::bandEntries(*grid),
                 QStringList({QStringLiteral(u"Секция 0"), QStringLiteral(u"Итоги")}));
        // A column under band 0 follows its band when the bands swap places.
        Component *amount = grid->findChild(u"ClAMOUNT");
        QVERIFY(amount);
        // Ctrl+Up moves band 1 to the top. ClAMOUNT, under band 0 before, now has BandIndex 1,
        // following its band.
        QTest::keyClick(ed.BandsList, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ed.BandsList->currentRow(), 0);
        QCOMPARE(amount->properties().integer(u"BandIndex", -1), 1);
        QCOMPARE(formdesign::bandEntries(*grid).first(), QStringLiteral(u"Итоги"));
        // Removing the band its columns were under puts them in the first band.
        ed.BandsList->setCurrentRow(1);
        QTest::mouseClick(ed.btnBandDelete, Qt::LeftButton);
        QCOMPARE(ed.BandsList->count(), 1);
        QCOMPARE(amount->properties().integer(u"BandIndex", -1), 0);

        // Summary groups: an item needs a group; its rows are written back.
        ed.PageControl1->setCurrentIndex(2);
        QVERIFY(!ed.btnItemAdd->isEnabled());
        // Without a summary group, adding an item does nothing, and its button is disabled.
        ed.addSummaryItem();
        QCOMPARE(ed.ItemsList->count(), 0);
        QTest::mouseClick(ed.btnGroupAdd, Qt::LeftButton);
        QCOMPARE(ed.SummaryList->item(0)->text(), QStringLiteral("SummaryGroup1"));
        QTest::mouseClick(ed.btnItemAdd, Qt::LeftButton);
        // The item name is expected exactly as the editor produces it.
        QCOMPARE(ed.ItemsList->item(0)->text(), QStringLiteral("SummuryItem0"));
        // The selected item shows four inspector rows, and its column row offers the grid's
        // columns.
        QCOMPARE(w.inspector()->OI->rowCount(), 4);
        QVERIFY(w.inspector()
                    ->valueList(QStringLiteral("Columns"))
                    .contains(QStringLiteral("ClAMOUNT")));
        QVERIFY(w.inspector()->OIEdited(QStringLiteral(u"Столбец"), QStringLiteral("ClAMOUNT")));
        QVERIFY(
            w.inspector()->OIEdited(QStringLiteral(u"Итоговое поле"), QStringLiteral("AMOUNT")));
        QVERIFY(w.inspector()->OIEdited(QStringLiteral(u"Тип итогов"), QStringLiteral(u"Сумма")));
        // The expectation is set before the refused summary type, whose box appears during the
        // edit.
        boxes->expect(MessageKind::Error, QString(), QStringLiteral(u"Некорректное значение"));
        QVERIFY(
            !w.inspector()->OIEdited(QStringLiteral(u"Тип итогов"), QStringLiteral(u"Медиана")));
        const dfm::Value *groups = grid->properties().value(u"SummaryGroups");
        QVERIFY(groups && groups->collectionItems().size() == 1);
        // The item is the first of the first group's SummaryItems collection.
        const dfm::PropertyList &item = groups->collectionItems()[0]
                                            .properties.value(u"SummaryItems")
                                            ->collectionItems()[0]
                                            .properties;
        QCOMPARE(item.string(u"ColumnName"), QStringLiteral("ClAMOUNT"));
        QCOMPARE(item.string(u"SummaryField"), QStringLiteral("AMOUNT"));
        QCOMPARE(item.identifier(u"SummaryType"), QStringLiteral("cstSum"));
        // The stored form reads back with the collections as written.
        auto bytes = dfm::writeBinary(w.designedForm()->root());
        QVERIFY(bytes.ok());
        auto back = dfm::readBinary(*bytes);
        QVERIFY(back.ok());
        QVERIFY(*(*back)->findChild(u"UGrid")->properties().value(u"SummaryGroups") == *groups);
        // Changing the page clears the choice: the grid's own rows again.
        ed.PageControl1->setCurrentIndex(0);
        QVERIFY(w.inspector()->OI->rowCount() > 4);
        QTest::mouseClick(ed.btnItemDelete, Qt::LeftButton); // disabled: nothing happens
        while (w.document()->canUndo())
            w.Undo();
        QCOMPARE(w.formBytes(), original);
        QVERIFY(boxes.clean());
    }

    void extendedPageGroupsAndEditors()
    {
        // The extended page: stored properties under their groups, Booleans
        // from a list, colours through the colour dialog, a grid's bands
        // through the columns editor; each edit one undo step.
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        ToiForm &oi = *d.w->inspector();
        d.s().select(d.find("ULabel1"));
        // Page 1 is the extended page, a table of stored properties under group headings.
        oi.setPage(1);
        QStringList headings;
        QHash<QString, QString> groupOf;
        QString group;
        for (int r = 0; r < oi.DreamOI->rowCount(); ++r) {
            const QTableWidgetItem *key = oi.DreamOI->item(r, 0);
            QVERIFY(key);
            // Heading rows carry true in UserRole. Every other row is mapped to the heading last
            // seen above it.
            if (key->data(Qt::UserRole).toBool())
                headings << (group = key->text());
            else
                groupOf[key->text()] = group;
        }
        QCOMPARE(headings.first(), QStringLiteral("[Appearance]"));
        QVERIFY(headings.indexOf(QStringLiteral("[Appearance]"))
                < headings.indexOf(QStringLiteral("[Position]")));
        QCOMPARE(groupOf.value(QStringLiteral("Caption")), QStringLiteral("[Appearance]"));
        QCOMPARE(groupOf.value(QStringLiteral("Left")), QStringLiteral("[Position]"));
        QCOMPARE(groupOf.value(QStringLiteral("Name")), QStringLiteral("[Misc]"));
        // Returns the first non-heading row with that name, or -1.
        const auto rowOf = [&oi](const QString &name) {
            for (int r = 0; r < oi.DreamOI->rowCount(); ++r) {
                const QTableWidgetItem *key = oi.DreamOI->item(r, 0);
                if (key && !key->data(Qt::UserRole).toBool() && key->text() == name)
                    return r;
            }
            return -1;
        };
        // A Boolean from its list.
        const int wrap = rowOf(QStringLiteral("WordWrap"));
        QVERIFY(wrap > 0);
        auto *box = qobject_cast<QComboBox *>(oi.DreamOI->cellWidget(wrap, 1));
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("True"));
        const int steps = d.w->document()->undoCount();
        // Index 0 of the Boolean list stores false in WordWrap.
        box->setCurrentIndex(0);
        // setCurrentIndex does not emit textActivated, so it is emitted by hand as a user choice
        // would.
        emit box->textActivated(box->currentText());
        QVERIFY(!d.find("ULabel1")->properties().boolean(u"WordWrap", true));
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        // The form's colour through the colour dialog.
        oi.showComponent(nullptr);
        const int colour = rowOf(QStringLiteral("Color"));
        QVERIFY(colour > 0);
        auto *button = qobject_cast<QPushButton *>(oi.DreamOI->cellWidget(colour, 1));
        QVERIFY(button);
        setDialogRunner([](QDialog *dlg) {
            auto *c = qobject_cast<TColorDlg *>(dlg);
            if (!c)
                return int(QDialog::Rejected);
            // Row 9 of the colour list is accepted; the check below expects clRed on the form.
            c->ColorList->setCurrentRow(9);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // The runner is removed so no later dialog is answered by it.
        setDialogRunner({});
        QCOMPARE(d.root().properties().identifier(u"Color"), QStringLiteral("clRed"));
        // The font's properties and a row for the whole font under [Font].
        const int font = rowOf(QStringLiteral("Font"));
        QVERIFY(font > 0);
        // The Font.* rows follow the Font row and come before Left.
        QVERIFY(rowOf(QStringLiteral("Font.Name")) > font);
        QVERIFY(rowOf(QStringLiteral("Font.Name")) < rowOf(QStringLiteral("Left")));
        QCOMPARE(formdesign::extendedGroupOf(QStringLiteral("Font.Name")),
                 QStringLiteral("[Font]"));
        QCOMPARE(formdesign::extendedGroupOf(QStringLiteral("PixelsPerInch")),
                 QStringLiteral("[Other]"));
        while (d.w->document()->canUndo())
            d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);

        // A grid's "Bands" opens the columns editor on its bands page.
        Designer l(QStringLiteral("list_form.bin"));
        QVERIFY(l.ok);
        l.s().select(l.find("UGrid"));
        ToiForm &loi = *l.w->inspector();
        loi.setPage(1);
        int bandsRow = -1;
        for (int r = 0; r < loi.DreamOI->rowCount(); ++r) {
            if (loi.DreamOI->item(r, 0)
                && loi.DreamOI->item(r, 0)->text() == QStringLiteral("Bands"))
                bandsRow = r;
        }
        QVERIFY(bandsRow > 0);
        auto *bands = qobject_cast<QPushButton *>(loi.DreamOI->cellWidget(bandsRow, 1));
        QVERIFY(bands);
        // The Bands button opens the columns editor on page 1, like the "Секции" row of the simple
        // page.
        QTest::mouseClick(bands, Qt::LeftButton);
        QVERIFY(l.w->columnsEditor()->isVisible());
        QCOMPARE(l.w->columnsEditor()->PageControl1->currentIndex(), 1);
        QVERIFY(boxes.clean());
    }

    void pictureThroughThePictureDialog()
    {
        // "Рисунок" of an image: the picture dialog's picture becomes the
        // stored picture, read back as the same image; one undo step.
        MessageGuard boxes;
        Designer d(QStringLiteral("picture_binary.bin"));
        QVERIFY(d.ok);
        d.s().select(d.find("Image1"));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("p.png"));
        // A 12x7 image of one colour, so any pixel can be checked after the round trip.
        QImage image(12, 7, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QVERIFY(image.save(png));
        answerPictureDialog(png);
        const int steps = d.w->document()->undoCount();
        // The dialog row returns true when the picture was written.
        QVERIFY(d.w->inspector()->OIDlgButtonClick(QStringLiteral(u"Рисунок")));
        setDialogRunner({});
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        const dfm::Value *data = d.find("Image1")->properties().value(u"Picture.Data");
        QVERIFY(data);
        // The stored bytes are decoded back to an image to compare size and colour.
        const QImage stored = forms::pictureFromData(data->bytes());
        QCOMPARE(stored.size(), QSize(12, 7));
        QCOMPARE(QColor(stored.pixel(3, 3)), QColor(10, 200, 30));
        // One undo takes the picture back to the opened bytes.
        d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        QVERIFY(boxes.clean());
    }

    // A button's glyph on the extended page: through the picture dialog,
    // stored as a bitmap glyph the button shows, one undo step; a glyph
    // offered before one is stored, and one replaced.
    void glyphThroughThePictureDialog_data()
    {
        // Each row names a vector and the button whose glyph is set: one without a glyph, one with
        // a glyph to replace.
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("button");
        QTest::newRow("none stored")
            << QStringLiteral("edit_form.bin") << QStringLiteral("OKButton");
        QTest::newRow("replaced") << QStringLiteral("glyph_binary.bin")
                                  << QStringLiteral("OKButton");
    }
    void glyphThroughThePictureDialog()
    {
        QFETCH(QString, vector);
        QFETCH(QString, button);
        MessageGuard boxes;
        Designer d(vector);
        QVERIFY(d.ok);
        Component *target = d.root().findChild(button);
        QVERIFY(target);
        d.s().select(target);
        ToiForm &oi = *d.w->inspector();
        oi.setPage(1);
        QPushButton *glyphButton = nullptr;
        for (int r = 0; r < oi.DreamOI->rowCount(); ++r) {
            const QTableWidgetItem *key = oi.DreamOI->item(r, 0);
            if (key && key->text() == QStringLiteral("Glyph.Data"))
                glyphButton = qobject_cast<QPushButton *>(oi.DreamOI->cellWidget(r, 1));
        }
        QVERIFY(glyphButton);
        // The button text starts with "(нет)" exactly when no glyph is stored.
        QCOMPARE(glyphButton->text().startsWith(QStringLiteral(u"(нет)")),
                 !target->properties().contains(u"Glyph.Data"));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("g.png"));
        // A transparent 16x16 image with a blue block covering x 4 to 11 and y 2 to 13.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y) {
            for (int x = 4; x < 12; ++x)
                image.setPixelColor(x, y, QColor(0, 0, 200));
        }
        QVERIFY(image.save(png));
        answerPictureDialog(png);
        const int steps = d.w->document()->undoCount();
        QTest::mouseClick(glyphButton, Qt::LeftButton);
        setDialogRunner({});
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        // The target is looked up again after the edit rather than reusing the pointer.
        target = d.root().findChild(button);
        const dfm::Value *data = target->properties().value(u"Glyph.Data");
        QVERIFY(data);
        // The stored form: a size counting the bitmap file after it.
        const QByteArray bytes = data->bytes();
        // The bytes must hold the 4-byte size plus at least a 14-byte bitmap file header.
        QVERIFY(bytes.size() > 4 + 14);
        // The first four bytes, little-endian, count what follows them. For example, 1000 bytes in
        // all store 996.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData()), quint32(bytes.size() - 4));
        QCOMPARE(bytes.mid(4, 2), QByteArray("BM"));
        const QImage shown = forms::glyphFromData(bytes);
        QCOMPARE(shown.size(), QSize(16, 16));
        // Pixel 6,6 lies inside the blue block.
        QCOMPARE(QColor(shown.pixel(6, 6)), QColor(0, 0, 200));
        QCOMPARE(qAlpha(shown.pixel(0, 15)), 0); // the key colour is drawn transparent
        // The stored form reads back with the glyph, and undo gives back the
        // opened form byte for byte.
        const Result<std::unique_ptr<Component>> saved = dfm::readBinary(d.w->formBytes());
        QVERIFY(saved);
        QCOMPARE((*saved)->findChild(button)->properties().value(u"Glyph.Data")->bytes(), bytes);
        d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        QVERIFY(boxes.clean());
    }

    // Any list of texts on the extended page (here a memo's lines) in the
    // list items dialog, one undo step.
    void stringListOnTheExtendedPage()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("string_lists.bin"));
        QVERIFY(d.ok);
        d.s().select(d.find("UsEdit2"));
        ToiForm &oi = *d.w->inspector();
        oi.setPage(1);
        QPushButton *lines = nullptr;
        for (int r = 0; r < oi.DreamOI->rowCount(); ++r) {
            const QTableWidgetItem *key = oi.DreamOI->item(r, 0);
            if (key && key->text() == QStringLiteral("Lines.Strings"))
                lines = qobject_cast<QPushButton *>(oi.DreamOI->cellWidget(r, 1));
        }
        QVERIFY(lines);
        // The number of lines stored before the dialog opens.
        const qsizetype before = d.find("UsEdit2")->property(u"Lines.Strings")->listItems().size();
        QString shown;
        // The runner records the text the dialog shows and appends one line.
        setDialogRunner([&shown](QDialog *dlg) {
            auto *memo = dlg->findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
            if (!memo)
                return int(QDialog::Rejected);
            shown = memo->toPlainText();
            memo->setPlainText(shown + QStringLiteral(u"\nещё строка"));
            return int(QDialog::Accepted);
        });
        const int steps = d.w->document()->undoCount();
        QTest::mouseClick(lines, Qt::LeftButton);
        setDialogRunner({});
        // The dialog shows one line per item. For example, three items show two line breaks.
        QCOMPARE(shown.count(QLatin1Char('\n')) + 1, before);
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        const QList<dfm::Value> &items = d.find("UsEdit2")->property(u"Lines.Strings")->listItems();
        QCOMPARE(items.size(), before + 1);
        QCOMPARE(items.last().toString(), QStringLiteral(u"ещё строка"));
        d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        QVERIFY(boxes.clean());
    }

    // Other collections on the extended page: the collection editor lists
    // the items with their stored properties; edits, additions, deletions
    // and moves are stored on OK as one undo step; a value that does not fit
    // is refused with the message; Cancel changes nothing.
    void collectionEditor()
    {
        MessageGuard boxes;
        // The form is built in memory: a TDBGrid added to ScrollBox1 with three Columns items, and
        // a Groups item holding its own Items collection.
        std::unique_ptr<Component> root = readVector(QStringLiteral("edit_form.bin"));
        Component *grid = root->findChild(u"ScrollBox1")
                              ->addChild(QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
        const auto column = [](const char *field, const char *caption, qint64 width) {
            dfm::CollectionItem item;
            item.properties.set(QStringLiteral("FieldName"),
                                dfm::Value::string(QString::fromLatin1(field)));
            item.properties.set(QStringLiteral("Title.Caption"),
                                dfm::Value::string(QString::fromUtf8(caption)));
            item.properties.set(QStringLiteral("Width"), dfm::Value::integer(width));
            return item;
        };
        dfm::CollectionItem group;
        dfm::CollectionItem inner;
        inner.properties.set(QStringLiteral("Kind"), dfm::Value::ident(QStringLiteral("skSum")));
        group.properties.set(QStringLiteral("Name"), dfm::Value::string(QStringLiteral("G")));
        group.properties.set(QStringLiteral("Items"), dfm::Value::collection({inner}));
        grid->setProperty(QStringLiteral("Columns"),
                          dfm::Value::collection({column("NUM", "Номер", 40),
                                                  column("COMMENT", "Запись", 200),
                                                  column("OBJECT", "Объект", 90)}));
        grid->setProperty(QStringLiteral("Groups"), dfm::Value::collection({group}));
        // The original bytes are written before the form is attached, since Attach takes ownership
        // of the root.
        const Result<QByteArray> original = dfm::writeBinary(*root);
        QVERIFY(original);
        TDesignForm w(TDesignForm::Target {});
        QVERIFY(w.Attach(std::move(root)));
        w.show();
        Component *g = w.designedForm()->root().findChild(u"DBGrid1");
        w.surface()->select(g);
        ToiForm &oi = *w.inspector();
        oi.setPage(1);
        const auto rowButton = [&oi](const QString &name) -> QPushButton * {
            for (int r = 0; r < oi.DreamOI->rowCount(); ++r) {
                const QTableWidgetItem *key = oi.DreamOI->item(r, 0);
                if (key && key->text() == name)
                    return qobject_cast<QPushButton *>(oi.DreamOI->cellWidget(r, 1));
            }
            return nullptr;
        };
        QPushButton *columns = rowButton(QStringLiteral("Columns"));
        QVERIFY(columns);
        // The row's button shows the item count.
        QCOMPARE(columns->text(), QStringLiteral(u"(элементов: 3)..."));
        // Cancel: nothing changes.
        const int steps = w.document()->undoCount();
        // The runner deletes an item and then cancels, so nothing may be stored and no undo step
        // added.
        setDialogRunner([](QDialog *dlg) {
            auto *c = qobject_cast<CollectionDialog *>(dlg);
            if (c)
                c->deleteItem();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(columns, Qt::LeftButton);
        QCOMPARE(w.document()->undoCount(), steps);
        QCOMPARE(w.formBytes(), *original);
        // Edits on OK: one step.
        QStringList listed;
        setDialogRunner([&](QDialog *dlg) {
            auto *c = qobject_cast<CollectionDialog *>(dlg);
            if (!c)
                return int(QDialog::Rejected);
            for (int i = 0; i < c->ItemList->count(); ++i)
                listed << c->ItemList->item(i)->text();
            // Item 1 is the COMMENT column.
            c->setCurrentItem(1);
            // A width that is no number is refused and kept.
            boxes->expect(MessageKind::Error,
                          QStringLiteral(u"Внимание"),
                          QStringLiteral(u"Недопустимое значение свойства"));
            // setItemProperty returns false for a refused value, and the box expected above
            // appears.
            if (c->setItemProperty(QStringLiteral("Width"), QStringLiteral("wide")))
                return int(QDialog::Rejected);
            if (!c->setItemProperty(QStringLiteral("Title.Caption"), QStringLiteral(u"Текст")))
                return int(QDialog::Rejected);
            // Trace: COMMENT, now captioned "Текст", moves up to give COMMENT, NUM, OBJECT.
            // Deleting item 2 leaves COMMENT, NUM. Adding at 0 copies COMMENT after it, and that
            // copy's field becomes STATE.
            c->moveItem(-1); // COMMENT first
            c->setCurrentItem(2);
            c->deleteItem(); // OBJECT gone
            c->setCurrentItem(0);
            c->addItem(); // a copy of COMMENT after it
            if (!c->setItemProperty(QStringLiteral("FieldName"), QStringLiteral("STATE")))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(columns, Qt::LeftButton);
        setDialogRunner({});
        // Items are listed as their index and caption.
        QCOMPARE(listed,
                 (QStringList {QStringLiteral(u"0 - Номер"),
                               QStringLiteral(u"1 - Запись"),
                               QStringLiteral(u"2 - Объект")}));
        QCOMPARE(w.document()->undoCount(), steps + 1);
        g = w.designedForm()->root().findChild(u"DBGrid1");
        const QList<dfm::CollectionItem> &items = g->property(u"Columns")->collectionItems();
        QStringList fields;
        for (const dfm::CollectionItem &item : items)
            fields << item.properties.string(u"FieldName") + QLatin1Char('/')
                          + item.properties.string(u"Title.Caption") + QLatin1Char('/')
                          + QString::number(item.properties.integer(u"Width"));
        QCOMPARE(fields,
                 (QStringList {QStringLiteral(u"COMMENT/Текст/200"),
                               QStringLiteral(u"STATE/Текст/200"),
                               QStringLiteral(u"NUM/Номер/40")}));
        // A collection inside an item opens a dialog of its own.
        setDialogRunner([](QDialog *dlg) {
            // One runner answers both dialogs, told apart by a title ending in "Items". The outer
            // dialog clicks the Items row's button, which runs the nested dialog inside this
            // runner.
            auto *c = qobject_cast<CollectionDialog *>(dlg);
            if (!c)
                return int(QDialog::Rejected);
            if (c->windowTitle().endsWith(QLatin1String("Items"))) {
                // The nested dialog of a group's items.
                return int(c->setItemProperty(QStringLiteral("Kind"), QStringLiteral("skCount"))
                               ? QDialog::Accepted
                               : QDialog::Rejected);
            }
            QPushButton *nestedButton = nullptr;
            for (int r = 0; r < c->ItemProperties->rowCount(); ++r) {
                if (c->ItemProperties->item(r, 0)->text() == QStringLiteral("Items"))
                    nestedButton = qobject_cast<QPushButton *>(c->ItemProperties->cellWidget(r, 1));
            }
            if (!nestedButton)
                return int(QDialog::Rejected);
            nestedButton->click();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(rowButton(QStringLiteral("Groups")), Qt::LeftButton);
        setDialogRunner({});
        // The nested change is stored with the outer OK as one step, so two in all with the
        // Columns edit.
        QCOMPARE(w.document()->undoCount(), steps + 2);
        g = w.designedForm()->root().findChild(u"DBGrid1");
        QCOMPARE(g->property(u"Groups")
                     ->collectionItems()
                     .first()
                     .properties.value(u"Items")
                     ->collectionItems()
                     .first()
                     .properties.identifier(u"Kind"),
                 QStringLiteral("skCount"));
        // Two undos take back both collection edits.
        w.Undo();
        w.Undo();
        QCOMPARE(w.formBytes(), *original);
        QVERIFY(boxes.clean());
    }

    void tabOrderEditor()
    {
        // The order of a container's focusable controls, changed in the
        // editor: one undo step, and the built form visits them in that order.
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        d.s().select(d.find("UsEdit2"));
        QStringList shown;
        setDialogRunner([&shown](QDialog *dlg) {
            auto *f = qobject_cast<TTabOrderForm *>(dlg);
            if (!f)
                return int(QDialog::Rejected);
            for (int i = 0; i < f->OrderList->count(); ++i)
                shown << f->OrderList->item(i)->text().section(QLatin1Char(':'), 0, 0);
            // The time editor first, then the equipment field after the date.
            f->OrderList->setCurrentRow(3);
            for (int i = 0; i < 3; ++i)
                QTest::mouseClick(f->btnUp, Qt::LeftButton);
            f->OrderList->setCurrentRow(2);
            QTest::keyClick(f->OrderList, Qt::Key_Down, Qt::ControlModifier);
            QTest::mouseClick(f->btnUp, Qt::LeftButton); // moves it back
            QTest::keyClick(f->OrderList, Qt::Key_Down, Qt::ControlModifier);
            return int(QDialog::Accepted);
        });
        const int steps = d.w->document()->undoCount();
        d.w->actTabOrder->trigger();
        setDialogRunner({});
        QCOMPARE(shown,
                 QStringList({QStringLiteral("UsEdit1"),
                              QStringLiteral("UsEdit2"),
                              QStringLiteral("UsEdit4"),
                              QStringLiteral("UsTime4")}));
        QCOMPARE(d.w->document()->undoCount(), steps + 1);
        QStringList after;
        for (Component *c : formdesign::tabOrder(*d.find("ScrollBox1")))
            after << c->name();
        QCOMPARE(after,
                 QStringList({QStringLiteral("UsTime4"),
                              QStringLiteral("UsEdit1"),
                              QStringLiteral("UsEdit4"),
                              QStringLiteral("UsEdit2")}));
        // The stored form, built again, takes the focus in that order.
        auto bytes = dfm::writeBinary(d.root());
        QVERIFY(bytes.ok());
        auto root = dfm::readBinary(*bytes);
        QVERIFY(root.ok());
        // The form is built from the written bytes, as a stored form is built, with an empty
        // second argument.
        auto built = forms::buildForm(std::move(*root), {});
        QVERIFY2(built.ok(), qPrintable(built.error().text()));
        TUForm &form = **built;
        form.show();
        QWidget *first = form.findChild<QWidget *>(QStringLiteral("UsTime4"));
        QVERIFY(first);
        QStringList visited;
        QWidget *w = first;
        // The focus chain is followed from UsTime4, skipping unnamed widgets, for at most four
        // names. The inner loop also stops on returning to the start.
        for (int i = 0; i < 4 && w; ++i) {
            visited << w->objectName();
            w = w->nextInFocusChain();
            while (w && w != first && w->objectName().isEmpty())
                w = w->nextInFocusChain();
        }
        QCOMPARE(visited.mid(0, 4), after);
        d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
        QVERIFY(boxes.clean());
    }

    void checkForm()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        // An unchanged form raises the information box with no findings.
        boxes->expect(
            MessageKind::Information, QString(), QStringLiteral(u"Замечаний к форме нет"));
        d.w->actCheckForm->trigger();
        // A label moved over an editor: the finding selects it.
        d.s().select(d.find("ULabel2"));
        // ULabel2 is moved 100 px right over UsEdit2, giving exactly one finding.
        d.s().moveSelection(100, 0);
        d.w->actCheckForm->trigger();
        auto *list = d.w->findChild<QListWidget *>(QStringLiteral("FindingsList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral(u"ULabel2 перекрывается с UsEdit2"));
        // The selection is cleared first, so choosing the finding is what selects the label again.
        d.s().clearSelection();
        list->setCurrentRow(0);
        QCOMPARE(d.s().selection(), QList<Component *> {d.find("ULabel2")});
    }

    void deleteQuery()
    {
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        QVERIFY(d.ok);
        // The main scroll box is never deleted, and nothing is asked.
        d.s().select(d.find("ScrollBox1"));
        // The main scroll box is left in place without a question.
        d.w->DeleteSelection();
        QVERIFY(d.find("ScrollBox1"));
        const QString question
            = QStringLiteral(u"Вы уверены что хотите удалить этот объект (эти объекты)?");
        d.s().setSelection({d.find("ULabel1"), d.find("UsEdit1")});
        // The last argument is the answer. Declining leaves both controls.
        boxes->expect(MessageKind::Question, QStringLiteral(u"Удаление"), question, false);
        QTest::keyClick(&d.s(), Qt::Key_Delete);
        QVERIFY(d.find("ULabel1"));
        boxes->expect(MessageKind::Question, QStringLiteral(u"Удаление"), question, true);
        // This time the question is accepted, and one Undo restores both deleted controls.
        d.w->actDelete->trigger();
        QVERIFY(!d.find("ULabel1") && !d.find("UsEdit1"));
        QVERIFY(d.s().selection().isEmpty());
        QVERIFY(!d.w->selectedControl());
        d.w->Undo();
        QCOMPARE(d.w->formBytes(), d.original);
    }

    void clipboardAcrossForms()
    {
        MessageGuard boxes;
        Designer a(QStringLiteral("edit_form.bin"));
        Designer b(QStringLiteral("list_form.bin"));
        QVERIFY(a.ok && b.ok);
        a.s().setSelection({a.find("ULabel1"), a.find("UsEdit1")});
        a.w->Copy();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        // The clipboard carries the controls as text form and also under the designer's own mime
        // type.
        QVERIFY(mime->text().startsWith(QStringLiteral("object ULabel1: TLabel\r\n")));
        QVERIFY(mime->hasFormat(formdesign::clipboardMimeType()));
        // Nothing selected in a form without "ScrollBox1": the form takes them.
        b.w->Paste();
        QCOMPARE(b.find("ULabel1")->parent(), &b.root());
        QCOMPARE(b.s().selection().size(), 2);
        // Pasted again, the names are made unique.
        b.s().clearSelection();
        // A second paste gets fresh names, Label1 and dxDBEdit1, because the first names are
        // taken.
        b.w->Paste();
        QVERIFY(b.find("Label1"));
        QVERIFY(b.find("dxDBEdit1"));
        // Cut asks, removes, and what was cut pastes back.
        a.s().select(a.find("ULabel2"));
        // Cut asks the delete question; it is answered yes.
        boxes->expect(MessageKind::Question, QStringLiteral(u"Удаление"), QString(), true);
        a.w->Cut();
        QVERIFY(!a.find("ULabel2"));
        a.s().clearSelection();
        a.w->Paste();
        QCOMPARE(a.find("ULabel2")->parent(), a.find("ScrollBox1"));
        // Plain text copied from a ".frm" file in a text editor pastes too,
        // into the selected container.
        QApplication::clipboard()->setText(
            QStringLiteral("object Bev: TBevel\r\n  Left = 3\r\n  Top = 4\r\n  Width = 50\r\n  "
                           "Height = 9\r\nend\r\n"));
        a.s().select(a.find("ScrollBox1"));
        a.w->Paste();
        QCOMPARE(a.find("Bev")->parent(), a.find("ScrollBox1"));
        // Text that is not a control is refused with a message.
        QApplication::clipboard()->setText(QStringLiteral("object X: TButton\r\nend\r\n"));
        boxes->expect(MessageKind::Error, QString(), QStringLiteral("TButton"));
        a.w->Paste();
        QVERIFY(!a.find("X"));
    }

    void saveUnchangedIsByteIdentical_data() { addServerRows(); }
    void saveUnchangedIsByteIdentical()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalTables(db.connection()));
        MessageGuard boxes;
        // At least 20 vectors must be accepted, so the loop cannot pass over an almost empty list.
        const QStringList vectors = formVectors();
        QVERIFY(vectors.size() >= 20);
        for (const QString &v : vectors) {
            Designer d(v, &db.connection(), QStringLiteral("J`"));
            QVERIFY2(d.ok, qPrintable(v));
            // Saving an unchanged form clears the modified flag and stores the exact bytes that
            // were opened.
            QVERIFY(d.w->SaveUserForm());
            QVERIFY(!d.w->isModified());
            TDBStream s;
            QVERIFY(s.LoadForm(
                db.connection(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm));
            QVERIFY2(s.data() == d.original, qPrintable(v));
            // Opened again from the database: the same bytes.
            d.w->openFromDatabase();
            QVERIFY2(d.w->formBytes() == d.original, qPrintable(v));
        }
        // A form stored as visible is saved hidden.
        std::unique_ptr<Component> visible = readVector(QStringLiteral("edit_form.bin"));
        // The form is attached with Visible set to true. After saving, the stored bytes must equal
        // the vector's.
        visible->setProperty(QStringLiteral("Visible"), dfm::Value::boolean(true));
        Designer d(QStringLiteral("edit_form.bin"), &db.connection(), QStringLiteral("J`"));
        QVERIFY(d.w->Attach(std::move(visible)));
        QVERIFY(d.w->SaveUserForm());
        TDBStream s;
        QVERIFY(s.LoadForm(
            db.connection(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm));
        QCOMPARE(s.data(), d.original);
    }

    void frmFileRoundTrip()
    {
        MessageGuard boxes;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.frm"));
        QStringList asked;
        // The file chooser is replaced for this test and restored at its end.
        TDesignForm::FileChooser previous = TDesignForm::fileChooser();
        // Each request is recorded as save or open with its start path, and always answers the
        // temporary file.
        TDesignForm::fileChooser() = [&](QWidget *, bool save, const QString &start) {
            asked << QStringLiteral("%1:%2").arg(
                save ? QStringLiteral("save") : QStringLiteral("open"), start);
            return file;
        };
        Designer d(QStringLiteral("list_form.bin"));
        QVERIFY(d.ok);
        QVERIFY(!d.w->isModified());
        // The written text must equal the list_form.frm vector byte for byte, and the modified
        // flag must stay clear.
        d.w->saveToFile();
        // The text form, as the classic converter writes it; the flag is left alone.
        QCOMPARE(readFile(file), readFile(vectorPath(QStringLiteral("list_form.frm"))));
        QVERIFY(!d.w->isModified());
        QCOMPARE(d.w->fileName(), file);
        Designer e(QStringLiteral("empty_form.bin"));
        // A designer over an empty form loads the file through frTBButton1 and ends with the list
        // form's bytes.
        QTest::mouseClick(e.w->frTBButton1, Qt::LeftButton);
        QCOMPARE(e.w->formBytes(), d.original);
        // Both requests start from an empty path: e is a new designer with no file of its own.
        QCOMPARE(asked, (QStringList {QStringLiteral("save:"), QStringLiteral("open:")}));
        // A file that is no form: the message, and the form stays.
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // A text form with a property that has no value, so loading must fail.
        bad.write("object A: TUForm\r\n  Left = \r\n");
        bad.close();
        // The failed load raises an error box, and e keeps the form it had.
        boxes->expect(MessageKind::Error, QString(), QString());
        e.w->loadFromFile();
        QCOMPARE(e.w->formBytes(), d.original);
        TDesignForm::fileChooser() = previous;
    }

    // The designer opened from the forms list, its close query, and the
    // saved form as the forms list's "Тест" and the journal client read it.
    void fromTheFormsList_data() { addServerRows(); }
    void fromTheFormsList()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalJ(db.connection()));
        const QByteArray original = readFile(vectorPath(QStringLiteral("edit_form.bin")));
        QVERIFY(storeForm(db.connection(), original));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(db.connectionText()));
        FormsTab &tab = formsListOf(f, QStringLiteral("J`"));

        // Opening hides the main window and shows the designer over the stored bytes.
        auto open = [&] {
            QTest::mouseClick(tab.EditFormBtn, Qt::LeftButton);
            QVERIFY(tab.designer());
            QVERIFY(tab.designer()->isVisible());
            QVERIFY(!f.main().isVisible());
            QCOMPARE(tab.designer()->formBytes(), original);
        };
        // The forms tab drops its designer when it closes, and the main window comes back.
        auto closed = [&] {
            QVERIFY(QTest::qWaitFor([&] { return !tab.designer(); }));
            QVERIFY(f.main().isVisible());
        };
        // Nothing selected: closing asks nothing.
        open();
        QVERIFY(tab.designer()->close());
        closed();
        // After a selection the question comes; Cancel keeps the designer.
        open();
        TDesignForm *d = tab.designer();
        // Clicking ULabel1 in the reopened designer makes the close question appear.
        click(d->surface(),
              d->surface()->rectOf(d->designedForm()->root().findChild(u"ULabel1")).center());
        f.boxes().expectChoice(QStringLiteral(u"Подтвердите"),
                               QStringLiteral(u"Сохранить изменения?"),
                               Choice::Cancel);
        // Cancel keeps the designer open and close() returns false.
        QVERIFY(!d->close());
        QVERIFY(d->isVisible());
        f.boxes().expectChoice(
            QStringLiteral(u"Подтвердите"), QStringLiteral(u"Сохранить изменения?"), Choice::No);
        QVERIFY(d->close());
        closed();
        // A label inserted and saved on closing.
        open();
        d = tab.designer();
        QTest::mouseClick(d->findChild<QToolButton *>(QStringLiteral("BLabel")), Qt::LeftButton);
        // With the label tool down, a click at 300,150 inserts Label1, saved when Yes is answered.
        click(d->surface(), QPoint(300, 150));
        f.boxes().expectChoice(
            QStringLiteral(u"Подтвердите"), QStringLiteral(u"Сохранить изменения?"), Choice::Yes);
        QVERIFY(d->close());
        closed();
        TDBStream s;
        QVERIFY(s.LoadForm(
            db.connection(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm));
        Result<std::unique_ptr<Component>> saved = readStoredForm(s.data());
        QVERIFY2(saved, qPrintable(saved.error().text()));
        const Component *label = (*saved)->findChild(u"Label1");
        QVERIFY(label);
        QCOMPARE(label->parent()->name(), QStringLiteral("ScrollBox1"));
        // The saved form is read back: Label1 sits in ScrollBox1 and the form is stored as not
        // visible.
        QVERIFY(!(*saved)->properties().boolean(u"Visible", false));
        QCOMPARE(tab.StringGrid2->cells(0, 0), QStringLiteral(u"Журнал - Форма редактирования "));
        f.verifyClean();
    }

    // The list form from the forms list: a column's header changed in the
    // inspector, saved with Ctrl+S, and "Тест" of the forms list shows the
    // grid with the new header.
    void listFormChangedThenTested_data() { addServerRows(); }
    void listFormChangedThenTested()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalJ(db.connection()));
        QVERIFY(storeForm(db.connection(),
                          readFile(vectorPath(QStringLiteral("list_form.bin"))),
                          FormKind::ListForm));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(db.connectionText()));
        FormsTab &tab = formsListOf(f, QStringLiteral("J`"));
        QTest::mouseClick(tab.EditFormBtn, Qt::LeftButton);
        TDesignForm *d = tab.designer();
        QVERIFY(d);
        ToiForm &oi = *d->inspector();
        int entry = -1;
        // The column entry is found by its name prefix in the component list.
        for (int i = 0; i < oi.ComboBox1->count(); ++i) {
            if (oi.ComboBox1->itemText(i).startsWith(QStringLiteral("ClFULLDESCRIPTION:")))
                entry = i;
        }
        QVERIFY(entry > 0);
        oi.ComboBox1->setCurrentIndex(entry);
        // Emitted by hand because setCurrentIndex does not emit activated.
        emit oi.ComboBox1->activated(entry);
        QVERIFY(oi.OIEdited(QStringLiteral(u"Шапка"), QStringLiteral(u"Описание записи")));
        // The designer is made the active window and the test waits for it, so Ctrl+S reaches the
        // designer's shortcut.
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        QTest::keyClick(d, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!d->isModified());
        // The preview's grid has the new header too.
        d->Preview();
        QPointer<TUForm> look = d->previewForm();
        QVERIFY(look);
        QVERIFY(headersOf(look).contains(QStringLiteral(u"Описание записи")));
        // Closing the preview deletes it, and the QPointer turns null.
        look->close();
        QTRY_VERIFY(!look);
        QVERIFY(d->close());
        QTRY_VERIFY(!tab.designer());
        tab.StringGrid2->setCurrentCell(0, 0);
        QTest::mouseClick(tab.LookFormBtn, Qt::LeftButton);
        QPointer<TUForm> form;
        // The tested form is found among the visible top-level windows; the last match wins.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<TUForm *>(w); t && t->isVisible())
                form = t;
        }
        QVERIFY(form);
        const QStringList headers = headersOf(form);
        QVERIFY2(headers.contains(QStringLiteral(u"Описание записи")),
                 qPrintable(headers.join(QLatin1Char('|'))));
        form->close();
        QTRY_VERIFY(!form);
        f.verifyClean();
    }

    // "Просмотр на записях": the journal's stored edit form opened from the
    // forms list, a caption changed and not saved, then shown as the journal
    // client builds it over the journal's records: the new caption, the
    // record's value in its editor, nothing editable, nothing stored.
    void previewOnRecords_data() { addServerRows(); }
    void previewOnRecords()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalJ(db.connection()));
        // Record 1 of journal J` with the comment the preview must show.
        QVERIFY(run(db.connection(),
                    QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT, NUM, OBJECT, "
                                   "STATE) VALUES (1, 'J`', ?, 10, 'A', 1)"),
                    {QStringLiteral(u"Смена принята")}));
        // A CONFORMS row for the journal, inserted as the test needs it.
        QVERIFY(run(db.connection(),
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) "
                                   "VALUES ('J`', 'ALL', 'ALL=r,w')")));
        // The vector's edit form with its first editor on COMMENT.
        std::unique_ptr<Component> stored = readVector(QStringLiteral("edit_form.bin"));
        // The first editor is bound to COMMENT, so the preview shows the record's comment.
        stored->findChild(u"UsEdit1")
            ->setProperty(QStringLiteral("DataField"),
                          dfm::Value::string(QStringLiteral("COMMENT")));
        const Result<QByteArray> original = dfm::writeBinary(*stored);
        QVERIFY(original);
        QVERIFY(storeForm(db.connection(), *original));
        // The stored form bytes, or a marker that matches no form when loading fails.
        const auto storedNow = [&db] {
            TDBStream s;
            return s.LoadForm(db.connection(),
                              QStringLiteral("J`"),
                              QStringLiteral(" "),
                              FormKind::EditForm)
                           .ok()
                       ? s.data()
                       : QByteArray("unreadable");
        };
        const QByteArray before = storedNow();
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(db.connectionText()));
        FormsTab &tab = formsListOf(f, QStringLiteral("J`"));
        QTest::mouseClick(tab.EditFormBtn, Qt::LeftButton);
        TDesignForm *d = tab.designer();
        QVERIFY(d);
        QVERIFY(d->actPreview->isEnabled());
        QVERIFY(d->btnPreview->isEnabled());
        // The caption changed with the mouse and the simple page.
        click(d->surface(),
              d->surface()->rectOf(d->designedForm()->root().findChild(u"ULabel1")).center());
        QVERIFY(d->inspector()->OIEdited(QStringLiteral(u"Надпись"), QStringLiteral(u"Смена")));
        QTest::mouseClick(d->btnPreview, Qt::LeftButton);
        QPointer<TUForm> look = d->previewForm();
        QVERIFY(look);
        QVERIFY(look->isVisible());
        // The preview is a separate form, not the one being designed.
        QVERIFY(look != d->designedForm());
        auto *label = qobject_cast<QLabel *>(look->control(u"ULabel1")->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral(u"Смена"));
        forms::FormControl *editor = look->control(u"UsEdit1");
        QVERIFY(editor && editor->link());
        QCOMPARE(editor->link()->displayText(), QStringLiteral(u"Смена принята"));
        QVERIFY(!editor->link()->canModify());
        auto *line = qobject_cast<QLineEdit *>(editor->widget());
        // The editor's widget is either a line edit itself or holds one.
        if (!line)
            line = editor->widget()->findChild<QLineEdit *>();
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral(u"Смена принята"));
        QVERIFY(line->isReadOnly());
        QVERIFY(line->isVisible());
        // A picture is saved only when JADMIN_SCREENSHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("JADMIN_SCREENSHOTS"); !shots.isEmpty()) {
            QApplication::processEvents();
            QVERIFY(look->grab().save(shots + QStringLiteral("/designer-preview.png")));
        }
        // "Запись" of the preview saves nothing and only closes it.
        auto *ok = qobject_cast<QAbstractButton *>(look->control(u"OKButton")->widget());
        QVERIFY(ok);
        // The preview's OK button only closes it: the stored form, the record's comment and an
        // empty HISTORY table are all checked unchanged.
        ok->click();
        QTRY_VERIFY(!look || !look->isVisible());
        QCOMPARE(storedNow(), before);
        QCOMPARE(
            scalar(db.connection(), QStringLiteral("SELECT COMMENT FROM CORETABLE WHERE RECID=1"))
                .toString(),
            QStringLiteral(u"Смена принята"));
        QCOMPARE(count(db.connection(), QStringLiteral("HISTORY")), 0);
        // The designer is as it was: its form changed, not saved.
        QVERIFY(d->isModified());
        QCOMPARE(d->designedForm()->root().findChild(u"ULabel1")->properties().string(u"Caption"),
                 QStringLiteral(u"Смена"));
        // A second look replaces the first; closing the designer closes it.
        d->Preview();
        QPointer<TUForm> second = d->previewForm();
        QVERIFY(second);
        // A new preview replaces the open one, which is deleted.
        d->Preview();
        QTRY_VERIFY(!second);
        QPointer<TUForm> third = d->previewForm();
        QVERIFY(third);
        // No is answered on closing; closing the designer also deletes the open preview.
        f.boxes().expectChoice(
            QStringLiteral(u"Подтвердите"), QStringLiteral(u"Сохранить изменения?"), Choice::No);
        QVERIFY(d->close());
        QTRY_VERIFY(!tab.designer());
        QTRY_VERIFY(!third);
        QCOMPARE(storedNow(), before);
        f.verifyClean();
    }

    void screenshot()
    {
        // Pictures for a look by eye: into JADMIN_SCREENSHOTS when it names a
        // folder, else into a temporary one.
        QTemporaryDir temporary;
        // Pictures go to JADMIN_SCREENSHOTS when set, otherwise to a temporary folder removed at
        // the end.
        QString dir = qEnvironmentVariable("JADMIN_SCREENSHOTS");
        if (dir.isEmpty())
            dir = temporary.path();
        MessageGuard boxes;
        Designer d(QStringLiteral("edit_form.bin"));
        d.w->resize(1100, 640);
        d.s().setSelection({d.find("UsEdit1")});
        QApplication::processEvents();
        QVERIFY(d.w->grab().save(dir + QStringLiteral("/designer.png")));
        d.s().setSelection({d.find("ULabel1"), d.find("ULabel2"), d.find("ULabel3")});
        QVERIFY(d.w->grab().save(dir + QStringLiteral("/designer-multi.png")));
        d.s().select(d.find("UsEdit2"));
        d.w->showInspector();
        QApplication::processEvents();
        QVERIFY(d.w->inspector()->grab().save(dir + QStringLiteral("/inspector.png")));
        d.w->actExtendedOI->trigger();
        QApplication::processEvents();
        QVERIFY(d.w->inspector()->grab().save(dir + QStringLiteral("/inspector-extended.png")));
        d.s().select(d.find("OKButton"));
        QApplication::processEvents();
        QVERIFY(d.w->inspector()->grab().save(dir + QStringLiteral("/inspector-glyph.png")));
        {
            dfm::CollectionItem item;
            item.properties.set(QStringLiteral("FieldName"),
                                dfm::Value::string(QStringLiteral("NUM")));
            item.properties.set(QStringLiteral("Title.Caption"),
                                dfm::Value::string(QStringLiteral(u"Номер записи")));
            item.properties.set(QStringLiteral("Width"), dfm::Value::integer(64));
            item.properties.set(QStringLiteral("Visible"), dfm::Value::boolean(true));
            // A collection dialog over two copies of one column item, shown on its own for a
            // picture.
            CollectionDialog dlg(QStringLiteral("Columns"), {item, item}, d.w.get());
            dlg.show();
            QApplication::processEvents();
            QVERIFY(dlg.grab().save(dir + QStringLiteral("/collection-dialog.png")));
        }
        // The simple inspector mode is restored, because the extended mode set above is stored in
        // the shared settings.
        d.w->actSimpleOI->trigger();
        Designer l(QStringLiteral("list_form.bin"));
        l.w->resize(1100, 640);
        QVERIFY(l.w->grab().save(dir + QStringLiteral("/designer-list.png")));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test, data slots
// included.
QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"

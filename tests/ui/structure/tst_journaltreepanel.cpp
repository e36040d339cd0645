/*
 * Tests the journal tree panel: its controls, adding, renaming and deleting journals through the
 * node dialog, input warnings, and the remembered auto-identifier option. It also covers storing a
 * journal picture, writing names back, and which clicks and keys make a journal current.
 * PanelFixture puts tables, StructureOps and the panel on one connection. It replaces the panel's
 * dialog runner with a lambda that shows the dialog, counts it, runs the test's script and returns
 * the result, so no dialog blocks. A test sets the script before pressing a tool button and queues
 * expected message boxes on a MessageGuard. Settings are redirected to a temporary directory, so
 * option values written by one test are seen by later tests in the same run.
 */
#include "core/common/settings.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/tnodeform.h"
#include "ui/structure/tprops.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using testsupport::MessageGuard;
using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Title every validation warning below is expected to carry.
const QString kWarning = QStringLiteral(u"Внимание");

template<typename T>
T *child(QObject *parent, const char *name)
{
    // Looks a widget up by object name among all descendants. On a miss, qFail records the failure
    // at this file and line, and null is still returned.
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QLatin1String(name))),
                     __FILE__,
                     __LINE__);
    return w;
}

/// Types `text` over the whole content of a line edit, as a user would
/// (QTest::keyClicks knows ASCII only).
void setText(QWidget &d, const char *edit, const QString &text)
{
    // Clearing first by select-all and Delete replaces the whole content. Each character is sent
    // as a press and release carrying the character as text, which the line edit inserts as typed
    // input.
    QLineEdit *e = child<QLineEdit>(&d, edit);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(e, &press);
        QApplication::sendEvent(e, &release);
    }
}

void clickOk(QDialog &d)
{
    QTest::mouseClick(child<QPushButton>(&d, "btnOK"), Qt::LeftButton);
}

/// A journal database, the operations and the panel on it, shown offscreen;
/// dialogs run through `script` without blocking.
struct PanelFixture
{
    // db is declared before ops, so the connection exists when ops is built on it.
    explicit PanelFixture(const QString &server)
        : db(server)
        , ops(db.connection())
    {
        // ok is false if the database or the tables fail. The panel is still built so the fixture
        // stays usable.
        ok = db.ok() && createJournalTables(db.connection());
        panel = std::make_unique<JournalTreePanel>(db.connection(), ops, images);
        // The result is preset to Rejected, so a script that never clicks OK cancels the dialog.
        // The dialog is shown while the script runs so its visibility checks are meaningful. The
        // count lets tests check how many dialogs ran.
        panel->setDialogRunner([this](QDialog &d) {
            d.setResult(QDialog::Rejected);
            d.show();
            ++dialogs;
            if (script)
                script(d);
            d.hide();
            return d.result();
        });
        // A shown, sized panel gives the tree real geometry, which visualRect needs for clicks.
        panel->resize(400, 500);
        panel->show();
    }
    Connection &c() { return db.connection(); }
    QTreeView *view() const { return panel->treeView(); }
    QModelIndex indexOf(const QString &path) const
    {
        // Resolves the path from the tree's first node and turns the found node into a model
        // index.
        return panel->model()->indexFromNode(FindNodeByPath(panel->tree().firstNode(), path));
    }
    /// A left click on the node (or on empty space for an empty path).
    void click(const QString &path)
    {
        // Expanding all makes nested nodes visible so they have a rectangle. For an empty path,
        // the point 5 pixels in from the lower-left corner is expected to be below the last row.
        view()->expandAll();
        const QPoint at = path.isEmpty() ? QPoint(5, view()->viewport()->height() - 5)
                                         : view()->visualRect(indexOf(path)).center();
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at);
    }
    void press(const char *button)
    {
        QTest::mouseClick(child<QToolButton>(panel.get(), button), Qt::LeftButton);
    }

    // The panel is given db's connection, ops and images, so they are declared before it. Being
    // destroyed in reverse order, they outlive it.
    TestDatabase db;
    StructureOps ops;
    JournalSigns images;
    std::unique_ptr<JournalTreePanel> panel;
    // Empty by default; dialogs are then shown and rejected without input.
    std::function<void(QDialog &)> script;
    int dialogs = 0;
    bool ok = false;
};

// Encodes a filled image as BMP. The same size gives the same bytes, so the stored picture can be
// compared with a fresh call.
QByteArray bmp(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 128, 255));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

} // namespace

class TestJournalTreePanel : public QObject
{
    Q_OBJECT
private:
    // Kept for the whole test object so the redirected settings path stays valid.
    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        // Test mode and the two setPath calls keep all settings of this run in the temporary
        // directory.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        // Starts from empty settings, so the node form shows its first-start defaults.
        QSettings(QStringLiteral("Velmora"), QStringLiteral("jadmin")).clear();
    }

    void controls()
    {
        PanelFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        QTreeView *tree = child<QTreeView>(f.panel.get(), "MagTree");
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(tree->model()->columnCount(), 1);
        const QList<std::pair<const char *, QString>> buttons {
            {"SpeedButton2", QStringLiteral(u"Добавить журнал")},
            {"SpeedButton10", QStringLiteral(u"Удалить журнал")},
            {"SpeedButton9", QStringLiteral(u"Изменить свойства")},
            {"btnPermissionsMag", QStringLiteral(u"Права доступа")},
            {"SpeedButton14", QStringLiteral(u"Обновить имена")},
        };
        for (const auto &[name, text] : buttons) {
            QToolButton *b = child<QToolButton>(f.panel.get(), name);
            QCOMPARE(b->text(), text);
            QVERIFY(b->isEnabled());
        }
        TNodeForm *form = f.panel->nodeForm();
        QCOMPARE(form->windowTitle(), QStringLiteral(u"Добавить/изменить журнал"));
        QCOMPARE(child<QCheckBox>(form, "CheckBox1")->text(),
                 QStringLiteral(u"Автоподстановка идентификатора"));
        // Relies on the cleared settings from initTestCase.
        QVERIFY(child<QCheckBox>(form, "CheckBox1")->isChecked()); // on at first start
        QVERIFY(child<QLabel>(form, "Label4"));
        QVERIFY(form->findChild<SignBox *>(QStringLiteral("edtSign")));
        QSignalSpy rights(f.panel.get(), &JournalTreePanel::permissionsRequested);
        f.press("btnPermissionsMag");
        QCOMPARE(rights.size(), 1);
    }

    void addRenameDelete_data() { testsupport::addServerRows(); }
    void addRenameDelete()
    {
        QFETCH(QString, server);
        PanelFixture f(server);
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        // The tree is loaded before any command so the panel's nodes match the database.
        QVERIFY(f.panel->loadTree().ok());
        QSignalSpy current(f.panel.get(), &JournalTreePanel::currentJournalChanged);
        MessageGuard guard;

        // Nothing selected: a top-level journal, the identifier made from the name.
        f.script = [](QDialog &d) {
            setText(d, "Edit1", QStringLiteral(u"Журнал смены"));
            // With CheckBox1 on, typing the name fills Edit2; this name is expected to give JURNA.
            QCOMPARE(child<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("JURNA"));
            QVERIFY(!d.findChild<QWidget *>(QStringLiteral("edtSign"))->isVisible());
            clickOk(d);
        };
        f.press("SpeedButton2");
        QCOMPARE(f.dialogs, 1);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH='JURNA`'"))
                .toString(),
            QStringLiteral(u"Журнал смены"));
        // A new top-level journal gets one CONFORMS row for OBJECT. The nested journal added below
        // leaves the count at 1.
        QCOMPARE(
            count(f.c(), QStringLiteral("CONFORMS WHERE FULLPATH='JURNA`' AND FIELDNAME='OBJECT'")),
            1);
        // Adding a journal emits no currentJournalChanged.
        QVERIFY(current.isEmpty()); // the new journal is not made current

        // Under the selected journal, with an identifier typed by hand.
        f.click(QStringLiteral("JURNA`"));
        QCOMPARE(current.size(), 1);
        QCOMPARE(current.last().at(0).toString(), QStringLiteral("JURNA`"));
        QCOMPARE(f.panel->currentPath(), QStringLiteral("JURNA`"));
        f.script = [](QDialog &d) {
            setText(d, "Edit1", QStringLiteral(u"Смена 'А' 100%"));
            setText(d, "Edit2", QStringLiteral("S_1"));
            clickOk(d);
        };
        f.press("SpeedButton2");
        // FULLDESCRIPTION joins the parent's and the child's descriptions, each followed by a
        // backtick. The quotes and percent sign are stored as typed.
        QCOMPARE(
            scalar(f.c(),
                   QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH='JURNA`S_1`'"))
                .toString(),
            QStringLiteral(u"Журнал смены`Смена 'А' 100%`"));
        QCOMPARE(count(f.c(), QStringLiteral("CONFORMS")), 1);

        // The same path again is refused.
        f.script = [](QDialog &d) { clickOk(d); };
        guard->expect(MessageKind::Warning, kWarning, QStringLiteral(u"Идентификатор не уникален"));
        f.press("SpeedButton2");
        // The refused add writes nothing: still the two journals.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 2);

        // Rename the nested journal: identifier shown read-only, no picture box.
        f.click(QStringLiteral("JURNA`S_1`"));
        f.script = [](QDialog &d) {
            QLineEdit *id = child<QLineEdit>(&d, "Edit2");
            QCOMPARE(id->text(), QStringLiteral("S_1"));
            QVERIFY(id->isReadOnly());
            QVERIFY(!d.findChild<QWidget *>(QStringLiteral("edtSign"))->isVisible());
            setText(d, "Edit1", QStringLiteral(u"Смена 2"));
            QCOMPARE(id->text(), QStringLiteral("S_1"));
            clickOk(d);
        };
        f.press("SpeedButton9");
        QCOMPARE(
            scalar(f.c(),
                   QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH='JURNA`S_1`'"))
                .toString(),
            QStringLiteral(u"Журнал смены`Смена 2`"));
        // After the rename dialog, the shared node form's Edit2 is writable again for the next
        // add.
        QVERIFY(!child<QLineEdit>(f.panel->nodeForm(), "Edit2")->isReadOnly());

        // Properties of the selected journal.
        f.script = [](QDialog &d) {
            QCOMPARE(child<QLineEdit>(&d, "Edit1")->text(), QStringLiteral(u"Смена 2"));
            QCOMPARE(child<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("JURNA`S_1`"));
            QCOMPARE(child<QLineEdit>(&d, "Edit3")->text(), QString());
            QVERIFY(child<QLineEdit>(&d, "Edit1")->isReadOnly());
        };
        f.panel->showProperties();
        // Five dialogs: the two adds, the refused add, the rename and the properties.
        QCOMPARE(f.dialogs, 5);

        // Cancel the question, then delete the family for real.
        f.click(QStringLiteral("JURNA`"));
        const QString question = QStringLiteral(u"Удалить журнал \"Журнал смены\" ?");
        // Answering No deletes nothing, as the unchanged count of 2 shows.
        guard->expect(MessageKind::Question, QStringLiteral(u"Удаление"), question, false);
        f.press("SpeedButton10");
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 2);
        QSignalSpy deleted(f.panel.get(), &JournalTreePanel::journalDeleted);
        guard->expect(MessageKind::Question, QStringLiteral(u"Удаление"), question, true);
        f.press("SpeedButton10");
        QCOMPARE(guard->seen.last().text, question);
        // Deleting the top journal also removes its nested journal and the CONFORMS row.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 0);
        QCOMPARE(count(f.c(), QStringLiteral("CONFORMS")), 0);
        QCOMPARE(deleted.size(), 1);
        QVERIFY(f.panel->tree().isEmpty());
        // With the tree empty, the current node is cleared too.
        QCOMPARE(f.panel->currentNode(), nullptr);
    }

    // Renaming a journal below the top level writes the extension table its
    // own MAGS row holds (none), not the family's table it shows in memory;
    // the top-level row keeps its table through a rename too.
    void renameKeepsStoredExtensionTables_data() { testsupport::addServerRows(); }
    void renameKeepsStoredExtensionTables()
    {
        QFETCH(QString, server);
        PanelFixture f(server);
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        // Inserted directly so that only the family's top row carries EXTTABLE and the child's is
        // left unset.
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, "
                                   "EXTTABLE) VALUES ('FAM`', ?, ?, 'EXTF')"),
                    {QStringLiteral(u"Семья`"), QStringLiteral(u"Семья")}));
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION) "
                                   "VALUES ('FAM`SUB`', ?, ?)"),
                    {QStringLiteral(u"Семья`Дочь`"), QStringLiteral(u"Дочь")}));
        QVERIFY(f.panel->loadTree().ok());
        MessageGuard guard;
        const auto rename = [&](const QString &path, const QString &name) {
            f.click(path);
            f.script = [name](QDialog &d) {
                setText(d, "Edit1", name);
                clickOk(d);
            };
            f.press("SpeedButton9");
        };
        rename(QStringLiteral("FAM`SUB`"), QStringLiteral(u"Сын"));
        // The child shows the family's table while its own row holds none.
        QCOMPARE(f.panel->currentExtTable(), QStringLiteral("EXTF")); // shown for the family
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH='FAM`SUB`'"))
                .toString(),
            QStringLiteral(u"Сын"));
        QVERIFY(scalar(f.c(), QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH='FAM`SUB`'"))
                    .toString()
                    .trimmed()
                    .isEmpty());
        rename(QStringLiteral("FAM`"), QStringLiteral(u"Род"));
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH='FAM`'"))
                     .toString()
                     .trimmed(),
                 QStringLiteral("EXTF"));
        // Exactly one MAGS row carries a table after both renames, so neither rename copied or
        // dropped it.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS WHERE EXTTABLE IS NOT NULL AND EXTTABLE <> ''")),
                 1);
        QVERIFY2(guard.clean(), qPrintable(guard.report()));
    }

    void addWarnings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("warning");
        // Each row gives the name and identifier typed, and the one warning expected after OK.
        QTest::addRow("no name") << ""
                                 << "X" << QStringLiteral(u"Не указано название журнала");
        QTest::addRow("no identifier") << "x"
                                       << "" << QStringLiteral(u"Не указан идентификатор журнала");
        QTest::addRow("cyrillic identifier")
            << "x" << QStringLiteral(u"Жур")
            << QStringLiteral(u"Идентификатор должен содержать только буквы латинского алфавита");
        QTest::addRow("semicolon")
            << "x"
            << "a;b"
            << QStringLiteral(u"Идентификатор должен содержать только буквы латинского алфавита");
    }
    void addWarnings()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QString, warning);
        PanelFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        // Auto-identifier is turned off so the typed identifier is kept. It is turned back on at
        // the end because the option is stored in settings that later tests read.
        child<QCheckBox>(f.panel->nodeForm(), "CheckBox1")->setChecked(false);
        f.script = [&](QDialog &d) {
            setText(d, "Edit1", name);
            setText(d, "Edit2", identifier);
            clickOk(d);
        };
        MessageGuard guard;
        guard->expect(MessageKind::Warning, kWarning, warning);
        f.press("SpeedButton2");
        // value(0) gives an empty entry if no box was seen, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(guard->seen.value(0).text, warning);
        // A refused add writes no MAGS row and adds no node.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 0);
        QVERIFY(f.panel->tree().isEmpty());
        child<QCheckBox>(f.panel->nodeForm(), "CheckBox1")->setChecked(true);
    }

    void autoIdentifierIsRemembered()
    {
        {
            // By the time this form is gone, the setting reads false, and a new form starts
            // unchecked.
            TNodeForm form;
            child<QCheckBox>(&form, "CheckBox1")->setChecked(false);
        }
        QVERIFY(!settings::autoIdentifier());
        TNodeForm form;
        QVERIFY(!child<QCheckBox>(&form, "CheckBox1")->isChecked());
        // With the option off, typing the name after the identifier leaves KEEP in place.
        setText(form, "Edit2", QStringLiteral("KEEP"));
        setText(form, "Edit1", QStringLiteral(u"Журнал"));
        QCOMPARE(child<QLineEdit>(&form, "Edit2")->text(), QStringLiteral("KEEP"));
        // Checking the box again writes true back, so later tests start with the option on.
        child<QCheckBox>(&form, "CheckBox1")->setChecked(true);
        QVERIFY(settings::autoIdentifier());
    }

    void pictureAndNames()
    {
        PanelFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        QVERIFY(
            f.ops
                .InsertMags(
                    QStringLiteral(u"Журнал"), QStringLiteral("J`"), 0, QStringLiteral(u"Журнал`"))
                .ok());
        QVERIFY(f.ops
                    .InsertMags(QStringLiteral(u"Смена"),
                                QStringLiteral("J`S`"),
                                1,
                                QStringLiteral(u"Журнал`Смена`"))
                    .ok());
        QVERIFY(f.panel->loadTree().ok());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sign.bmp"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bmp(24, 24));
        }
        // The static chooser returns the temporary file. A double click on edtSign loads the
        // picture from it.
        TNodeForm::setFileChooser([&](QWidget *) { return file; });
        // Every description is overwritten with a marker, so any later write of descriptions shows
        // up as a missing marker.
        QVERIFY(run(f.c(), QStringLiteral("UPDATE MAGS SET FULLDESCRIPTION='marker'")));

        // Same name, new picture: the picture is stored, nothing else written.
        f.click(QStringLiteral("J`"));
        f.script = [](QDialog &d) {
            QWidget *sign = d.findChild<QWidget *>(QStringLiteral("edtSign"));
            QVERIFY(sign->isVisible());
            QVERIFY(child<QLabel>(&d, "Label4")->isVisible());
            QTest::mouseDClick(sign, Qt::LeftButton);
            clickOk(d);
        };
        f.press("SpeedButton9");
        QCOMPARE(*f.ops.JournalSign(QStringLiteral("J`")), bmp(24, 24));
        // Both rows keep the marker: a rename with the same name stored only the picture.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS WHERE FULLDESCRIPTION='marker'")), 2);
        // The node already loaded keeps stateIndex -1. After the reload below it becomes 0 and
        // images holds one picture.
        QCOMPARE(f.panel->tree().firstNode()->stateIndex, -1); // shown from the next load on

        // Cancel keeps the stored picture whatever was loaded meanwhile.
        TNodeForm::setFileChooser([&](QWidget *) { return QString(); });
        f.script = [](QDialog &d) {
            QTest::mouseDClick(d.findChild<QWidget *>(QStringLiteral("edtSign")), Qt::LeftButton);
        };
        f.press("SpeedButton9");
        QCOMPARE(*f.ops.JournalSign(QStringLiteral("J`")), bmp(24, 24));

        // "Обновить имена" writes the descriptions of the tree back.
        f.press("SpeedButton14");
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH='J`S`'"))
                .toString(),
            QStringLiteral(u"Журнал`Смена`"));

        QVERIFY(f.panel->loadTree().ok());
        QCOMPARE(f.panel->tree().firstNode()->stateIndex, 0);
        QCOMPARE(f.images.size(), 1);
    }

    void makeCurrent()
    {
        PanelFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        // The parent is inserted before its child.
        QVERIFY(f.ops.InsertMags(QStringLiteral("A"), QStringLiteral("A`"), 0, QStringLiteral("A`"))
                    .ok());
        QVERIFY(
            f.ops.InsertMags(QStringLiteral("B"), QStringLiteral("A`B`"), 1, QStringLiteral("A`B`"))
                .ok());
        QVERIFY(f.panel->loadTree().ok());
        QSignalSpy current(f.panel.get(), &JournalTreePanel::currentJournalChanged);
        QSignalSpy none(f.panel.get(), &JournalTreePanel::noJournalSelected);

        f.click(QStringLiteral("A`"));
        QCOMPARE(current.size(), 1);
        // The click on A` expanded the tree, so Down moves to the nested A`B` and makes it
        // current.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(current.size(), 2);
        QCOMPARE(current.last().at(0).toString(), QStringLiteral("A`B`"));
        QCOMPARE(f.panel->currentPath(), QStringLiteral("A`B`"));
        // Right changes nothing, so the count stays 2.
        QTest::keyClick(f.view(), Qt::Key_Right); // other keys do not make current
        QCOMPARE(current.size(), 2);

        // A click on empty space leaves nothing selected; the current journal stays.
        f.click(QString());
        QCOMPARE(none.size(), 1);
        QCOMPARE(f.panel->selectedNode(), nullptr);
        QCOMPARE(f.panel->currentPath(), QStringLiteral("A`B`"));

        // Without a selection the commands do nothing.
        MessageGuard guard;
        // With no selection, neither button nor showProperties opens a dialog.
        f.press("SpeedButton9");
        f.press("SpeedButton10");
        f.panel->showProperties();
        QCOMPARE(f.dialogs, 0);
        // Clearing the tree also clears the current node.
        f.panel->clearTree();
        QCOMPARE(f.panel->currentNode(), nullptr);
    }
};

QTEST_MAIN(TestJournalTreePanel)
#include "tst_journaltreepanel.moc"

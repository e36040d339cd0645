/*
 * Drives the equipment tab of the references page through a real main window connected to a seeded
 * journal database. PageSession inserts five equipment rows, starts and connects the GUI, and
 * brings the tab to the front with every node expanded. Its helpers find nodes by path both in the
 * tab's tree and in the separate tree held by the picker form (EQRefForm). They also drive cell
 * editors and read columns back from the EQUIPMENT table. Each test acts through toolbar buttons,
 * menu items, drops or dialogs, answering message boxes queued in advance. It then checks the
 * database, both trees and the copy mark together.
 */
#include "core/codec/cp1251.h"
#include "core/common/settings.h"
#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/journal/schema.h"
#include "core/session/tdm.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/refs/equipmenttab.h"
#include "ui/refs/equiptreeview.h"
#include "ui/refs/referencespage.h"
#include "ui/refs/teqevent.h"
#include "ui/refs/teqnodeform.h"
#include "ui/refs/teqrefform.h"
#include "ui/widgets/headertitles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace testschema;

namespace {

// This is the title shared by the paste and move questions.
const QString kAttention = QStringLiteral(u"Внимание!");

/// A journal database with a few pieces of equipment and a session of the
/// main window on it, the equipment tab in front.
struct PageSession
{
    // Parents are inserted before their children. An empty code becomes a null QVariant, so of the
    // five rows only PS` stores a CODE, 110.
    explicit PageSession(const QString &server)
        : db(server)
    {
        if (!db.ok() || !CreateJournalTables(0, db.connection()))
            return;
        const QList<QStringList> rows {
            {QStringLiteral("PS`"), QStringLiteral(u"ПС Северная"), QStringLiteral("110")},
            {QStringLiteral("PS`T1`"), QStringLiteral(u"Т1"), QStringLiteral("")},
            {QStringLiteral("PS`T1`V1`"), QStringLiteral(u"В1"), QStringLiteral("")},
            {QStringLiteral("PS`T2`"), QStringLiteral(u"Т2"), QStringLiteral("")},
            {QStringLiteral("GRES`"), QStringLiteral(u"ГРЭС"), QStringLiteral("")}};
        for (const QStringList &r : rows) {
            if (!run(db.connection(),
                     QStringLiteral(
                         "INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE) VALUES (?, ?, ?)"),
                     {r[0], r[1], r[2].isEmpty() ? QVariant() : QVariant(r[2])}))
                return;
        }
        // ok is set only at the very end, so a failure in connecting or in seeding leaves it
        // false.
        f.start();
        if (!f.connectTo(db.connectionText()))
            return;
        // The references page and the equipment tab are shown and every node is expanded. This
        // gives each node a visible row that focus and editCell can address.
        tab = f.main().pnlReferences->equipment;
        view = tab->EquipTree;
        f.main().showPage(f.main().pnlReferences);
        f.main().pnlReferences->tabs->setCurrentWidget(tab);
        view->expandAll();
        ok = true;
    }
    // The search starts at the tab tree's first node. A missing path gives a null node, and the
    // tests use that to assert that a node is gone.
    EquipmentNode *node(const QString &path) const
    {
        return FindNodeByPath(tab->tree().firstNode(), path);
    }
    QModelIndex index(const QString &path, int column = 0) const
    {
        return tab->viewIndex(node(path), column);
    }
    // Moving the current index is what the tab reacts to. In editInPlace it is what commits a
    // pending name edit.
    void focus(const QString &path, int column = 0) { view->setCurrentIndex(index(path, column)); }
    void press(QToolButton *b)
    {
        // The references page is brought to the front again before each click, so the button is on
        // the page shown.
        f.main().showPage(f.main().pnlReferences);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    /// Opens the editor of a cell, types into it and presses Enter; the
    /// release of Enter reaches the tree, as it does once the editor closes.
    void editCell(
        const QString &path, int column, const QString &text, bool typed = false, bool enter = true)
    {
        // The editor is taken to be the last visible QLineEdit in the viewport. Editors left over
        // from earlier edits may still exist but be hidden.
        focus(path, column);
        view->edit(index(path, column));
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>()) {
            if (e->isVisible())
                editor = e;
        }
        QVERIFY(editor);
        editor->selectAll();
        // Typing key by key lets the delegate filter each character, and editInPlace relies on
        // this for the groups column. The untyped path inserts the whole text and emits textEdited
        // by hand so that listeners still see an edit.
        if (typed) {
            QTest::keyClick(editor, Qt::Key_Delete);
            QTest::keyClicks(editor, text);
        } else {
            editor->insert(text);
            emit editor->textEdited(editor->text());
        }
        // Returning with the editor still open leaves the edit pending. The name-edit check needs
        // exactly that.
        if (!enter)
            return;
        // The press goes to the editor, and processing events lets it commit and close. Only then
        // does the release go to the tree.
        QTest::keyPress(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits and closes
        QTest::keyRelease(view, Qt::Key_Return);
    }
    // The column name is pasted into the SQL while the path is bound. A NULL comes back as an
    // empty string, which the groups check on GRES` relies on.
    QString stored(const QString &column, const QString &path)
    {
        return scalar(db.connection(),
                      QStringLiteral("SELECT ") + column
                          + QStringLiteral(" FROM EQUIPMENT WHERE FULLPATH=?"),
                      {path})
            .toString();
    }
    int rows() { return count(db.connection(), QStringLiteral("EQUIPMENT")); }
    // The picker keeps its own tree, and this checks that changes reach it as well as the tab.
    EquipmentNode *picked(const QString &path) const
    {
        return FindNodeByPath(tab->EQRefForm->tree().firstNode(), path);
    }

    TestDatabase db;
    GuiFixture f;
    EquipmentTab *tab = nullptr;
    EquipTreeView *view = nullptr;
    bool ok = false;
};

// This works like FIXTURE in the menu tests: one run per server row, aborting with the database
// error if setup failed.
#define SESSION(s)                                                                                 \
    QFETCH(QString, server);                                                                       \
    PageSession s(server);                                                                         \
    QVERIFY2(s.ok, qPrintable(s.db.error()))

} // namespace

class TestEquipmentTab : public QObject
{
    Q_OBJECT
private slots:
    // This test has no data function and runs against sqlite only.
    void loadAndLayout()
    {
        PageSession s(QStringLiteral("sqlite"));
        QVERIFY(s.ok);
        QAbstractItemModel *m = s.view->model();
        QCOMPARE(m->columnCount(), 4);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral(u"Группы пользователей"));
        QCOMPARE(s.view->header()->sectionSize(0), 198);
        QCOMPARE(s.view->header()->sectionSize(1), 206);
        // The groups column starts at 125 or wider, as its title needs.
        QCOMPARE(s.view->header()->sectionSize(3),
                 qMax(125, headerTitleWidth(s.view->header(), 3)));
        QCOMPARE(s.view->selectionMode(), QAbstractItemView::SingleSelection);
        // The count covers all five seeded rows.
        QCOMPARE(s.tab->tree().nodeCount(), 5);
        // Sorted by name for display: ГРЭС before ПС Северная.
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral(u"ГРЭС"));
        // Column 1 shows only the last path segment. For PS`T1`V1` that is V1.
        QCOMPARE(s.index(QStringLiteral("PS`T1`V1`"), 1).data().toString(), QStringLiteral("V1"));
        QCOMPARE(s.index(QStringLiteral("PS`"), 2).data().toString(), QStringLiteral("110"));
        TEQRefForm *picker = s.tab->EQRefForm;
        QCOMPARE(picker->windowTitle(), QStringLiteral(u"Справочник"));
        QCOMPARE(picker->TreeView1->model()->columnCount(), 1);
        QCOMPARE(picker->TreeView1->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(picker->tree().nodeCount(), 5);
        QCOMPARE(s.tab->EQNodeForm->windowTitle(), QStringLiteral(u"Добавить/изменить "));
        QCOMPARE(picker->minimumWidth(), 205);
        // In a drop-down a double click chooses the node with OK.
        QSignalSpy chosen(picker, &TEQRefForm::dropDownAccepted);
        picker->show();
        const QModelIndex first = picker->TreeView1->model()->index(0, 0);
        QTest::mouseDClick(picker->TreeView1->viewport(),
                           Qt::LeftButton,
                           {},
                           picker->TreeView1->visualRect(first).center());
        QCOMPARE(chosen.count(), 0);
        picker->setInDropDown(true);
        picker->show();
        QTest::mouseDClick(picker->TreeView1->viewport(),
                           Qt::LeftButton,
                           {},
                           picker->TreeView1->visualRect(first).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(picker->result(), int(QDialog::Accepted));
        QVERIFY(!picker->isVisible());
        QCOMPARE(picker->selectedNodes().size(), 1);
        // No node has been copied yet, so both Paste controls, SpeedButton15 and N13, are
        // disabled.
        QVERIFY(!s.tab->SpeedButton15->isEnabled());
        QVERIFY(!s.f.main().N13->isEnabled());

        // Alt+Right and Alt+Left expand and collapse the focused node.
        s.view->collapseAll();
        s.focus(QStringLiteral("PS`"));
        QTest::keyClick(s.view, Qt::Key_Right, Qt::AltModifier);
        QVERIFY(s.view->isExpanded(s.index(QStringLiteral("PS`"))));
        QTest::keyClick(s.view, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(!s.view->isExpanded(s.index(QStringLiteral("PS`"))));
        // A release over no node deselects.
        s.view->selectionModel()->select(s.index(QStringLiteral("PS`")),
                                         QItemSelectionModel::SelectCurrent
                                             | QItemSelectionModel::Rows);
        // After collapseAll only the two top rows are shown. A click near the bottom of the
        // viewport lands on no row and clears both the selection and the current index.
        QTest::mouseClick(
            s.view->viewport(), Qt::LeftButton, {}, QPoint(5, s.view->viewport()->height() - 3));
        QVERIFY(!s.view->selectionModel()->hasSelection());
        QVERIFY(!s.view->currentIndex().isValid());

        // A drag from anywhere but the tree itself is refused.
        QMimeData mime;
        // The mime data carries the tree's own type and a valid path. The enter event does not
        // come from a drag started in the tree, and it is refused.
        mime.setData(EquipmentTreeModel::mimeType(), "PS`");
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(s.view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());

        // The layout is kept: the first column's place and width in the
        // program's settings, the whole header under the tree's own key.
        s.view->header()->resizeSection(0, 150);
        s.view->header()->resizeSection(3, 90);
        s.view->header()->moveSection(0, 2);
        s.tab->saveLayout();
        QCOMPARE(settings::equipmentColumnWidth().value_or(-1), 150);
        QCOMPARE(settings::equipmentColumnIndex().value_or(-1), 2);
        QVERIFY(!settings::equipmentTreeHeader().isEmpty());
        EquipmentTab again(s.f.dm().ops(), s.f.dm().connection());
        QCOMPARE(again.EquipTree->header()->sectionSize(0), 150);
        QCOMPARE(again.EquipTree->header()->sectionSize(3), 90);
        QCOMPARE(again.EquipTree->header()->visualIndex(0), 2);
    }

    void addDeleteCopyPaste_data() { addServerRows(); }
    void addDeleteCopyPaste()
    {
        SESSION(s);
        TEqEvent *h = s.tab->handler();

        // The identifier follows the name while the box is checked; a
        // duplicate keeps the dialog open.
        s.focus(QStringLiteral("PS`"));
        bool stayedOpen = false;
        // The hook rejects unless the add dialog arrives with its checkbox ticked. It also rejects
        // unless Edit3 follows Edit1, where Насос gives NASOS. A rejection means no node is added,
        // and the QVERIFY below fails.
        s.f.onNextDialog([&s, &stayedOpen](QDialog *d) {
            auto *form = static_cast<TEQNodeForm *>(d);
            if (form->windowTitle() != QStringLiteral(u"Добавить") || !form->CheckBox1->isChecked())
                return int(QDialog::Rejected);
            form->Edit1->setText(QStringLiteral(u"Насос"));
            form->Edit2->setText(QStringLiteral("P-1"));
            if (form->Edit3->text() != QStringLiteral("NASOS"))
                return int(QDialog::Rejected);
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
            return d->result();
        });
        s.press(s.tab->SpeedButton4);
        // The new node's path is its parent's path plus the identifier. FULLDESCRIPTION is the
        // parent's full name plus the new name, each ending in a backtick.
        QVERIFY(s.node(QStringLiteral("PS`NASOS`")));
        QCOMPARE(s.stored(QStringLiteral("CODE"), QStringLiteral("PS`NASOS`")),
                 QStringLiteral("P-1"));
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("PS`NASOS`")),
                 QStringLiteral(u"ПС Северная`Насос`"));
        QVERIFY(s.picked(QStringLiteral("PS`NASOS`")));
        // The same name yields the same identifier NASOS, so OK raises the warning and leaves the
        // dialog open with result 0. Cancel then closes it, and the row count stays 5 + 1 = 6.
        s.f.onNextDialog([&s, &stayedOpen](QDialog *d) {
            auto *form = static_cast<TEQNodeForm *>(d);
            form->Edit1->setText(QStringLiteral(u"Насос"));
            s.f.boxes().expect(MessageKind::Warning,
                               QStringLiteral(u"Внимание"),
                               QStringLiteral(u"Идентификатор не уникален"));
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
            stayedOpen = d->isVisible() && d->result() == 0;
            QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
            return d->result();
        });
        s.focus(QStringLiteral("PS`"));
        s.press(s.tab->SpeedButton4);
        QVERIFY(stayedOpen);
        QCOMPARE(s.rows(), 6);

        // Copy the branch PS, paste it under ГРЭС and into itself.
        s.focus(QStringLiteral("PS`T1`"));
        s.press(s.tab->SpeedButton8);
        QCOMPARE(h->copyMark(), s.node(QStringLiteral("PS`T1`")));
        QVERIFY(s.tab->SpeedButton15->isEnabled());
        QVERIFY(s.f.main().N13->isEnabled());
        s.focus(QStringLiteral("PS`T1`V1`"));
        s.f.boxes().expect(MessageKind::Error,
                           QStringLiteral(u"Ошибка"),
                           QStringLiteral(u"Нельзя добавлять узел сам в себя"));
        s.press(s.tab->SpeedButton15);
        s.focus(QStringLiteral("GRES`"));
        s.f.boxes().expect(MessageKind::Question,
                           kAttention,
                           QStringLiteral(u"Добавить узел \nПС Северная`Т1`\nв узел \nГРЭС`"));
        // The paste under GRES` duplicates T1 and V1 with their full names rebuilt, so the rows go
        // from 6 to 8.
        s.f.main().N13->trigger();
        QVERIFY(s.node(QStringLiteral("GRES`T1`V1`")));
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("GRES`T1`V1`")),
                 QStringLiteral(u"ГРЭС`Т1`В1`"));
        QVERIFY(s.picked(QStringLiteral("GRES`T1`V1`")));
        QCOMPARE(s.rows(), 8);

        // Deleting: cancel keeps; OK takes the subtree and the copy mark with it.
        s.focus(QStringLiteral("PS`"));
        // The false answer cancels the deletion, so all 8 rows stay.
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить объект ПС Северная ?"),
                           false);
        s.press(s.tab->SpeedButton7);
        QCOMPARE(s.rows(), 8);
        s.focus(QStringLiteral("PS`"));
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить объект ПС Северная ?"));
        // Deleting PS` removes PS`, T1, V1, T2 and NASOS, so 8 − 5 = 3 rows remain. The copy mark
        // pointed at PS`T1`, which is gone, so the mark is cleared and Paste is disabled again.
        s.f.main().N12->trigger();
        QCOMPARE(s.rows(), 3);
        QVERIFY(!s.node(QStringLiteral("PS`T1`")));
        QVERIFY(!s.picked(QStringLiteral("PS`")));
        QCOMPARE(h->copyMark(), nullptr);
        QVERIFY(!s.tab->SpeedButton15->isEnabled());
        QVERIFY(!s.f.main().N13->isEnabled());

        // Session end empties both trees.
        s.focus(QStringLiteral("GRES`"));
        // A fresh copy mark is set on GRES` just before Close ends the session. This shows that
        // the session end also clears the mark.
        s.press(s.tab->SpeedButton8);
        QTest::mouseClick(s.f.connectDialog().btnClose, Qt::LeftButton);
        QVERIFY(s.tab->tree().isEmpty());
        QVERIFY(s.tab->EQRefForm->tree().isEmpty());
        QCOMPARE(h->copyMark(), nullptr);
        QVERIFY(!s.tab->SpeedButton15->isEnabled());
    }

    void editInPlace_data() { addServerRows(); }
    void editInPlace()
    {
        SESSION(s);
        TEqEvent *h = s.tab->handler();

        // A new name is written when the focus moves to another node.
        s.editCell(QStringLiteral("PS`T1`"), 0, QStringLiteral(u"Трансформатор"), false, false);
        QVERIFY(h->pendingEdit());
        QCOMPARE(s.stored(QStringLiteral("DESCRIPTION"), QStringLiteral("PS`T1`")),
                 QStringLiteral(u"Т1"));
        // Focusing another node commits the name. That rewrites DESCRIPTION and the
        // FULLDESCRIPTION of each descendant, and renames the node in the picker too.
        s.focus(QStringLiteral("GRES`"));
        QVERIFY(!h->pendingEdit());
        QCOMPARE(s.stored(QStringLiteral("DESCRIPTION"), QStringLiteral("PS`T1`")),
                 QStringLiteral(u"Трансформатор"));
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("PS`T1`V1`")),
                 QStringLiteral(u"ПС Северная`Трансформатор`В1`"));
        QCOMPARE(s.picked(QStringLiteral("PS`T1`"))->name(), QStringLiteral(u"Трансформатор"));

        // A new identifier is asked about on the release of Enter; Cancel restores it.
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"ВНИМАНИЕ!"),
                           QStringLiteral(u"Изменение идентификатора"),
                           false);
        // The first identifier change is answered with false. The cell reverts to T1 and every
        // path stays as it was.
        s.editCell(QStringLiteral("PS`T1`"), 1, QStringLiteral("TR"));
        QCOMPARE(s.index(QStringLiteral("PS`T1`"), 1).data().toString(), QStringLiteral("T1"));
        QVERIFY(s.node(QStringLiteral("PS`T1`V1`")));
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"ВНИМАНИЕ!"),
                           QStringLiteral(u"Изменение идентификатора"));
        // Accepting the second change rewrites the paths of T1 and its subtree to PS`TR`. No row
        // keeps the old PS`T1` prefix.
        s.editCell(QStringLiteral("PS`T1`"), 1, QStringLiteral("TR"));
        QVERIFY(s.node(QStringLiteral("PS`TR`V1`")));
        QCOMPARE(s.stored(QStringLiteral("DESCRIPTION"), QStringLiteral("PS`TR`V1`")),
                 QStringLiteral(u"В1"));
        QCOMPARE(
            count(s.db.connection(), QStringLiteral("EQUIPMENT WHERE FULLPATH LIKE 'PS`T1`%'")), 0);

        // Letters cannot be typed as groups; the groups then spread below.
        QVERIFY(!h->groupsEdited());
        // Typed key by key, the letters are dropped, so "1a, 2;b3" becomes "1, 2;3". The value is
        // stored on PS` and spread to every node under it, but not to GRES`.
        s.editCell(QStringLiteral("PS`"), 3, QStringLiteral("1a, 2;b3"), true);
        QVERIFY(h->groupsEdited());
        QCOMPARE(s.index(QStringLiteral("PS`"), 3).data().toString(), QStringLiteral("1, 2;3"));
        QCOMPARE(s.stored(QStringLiteral("USERGROUPS"), QStringLiteral("PS`")),
                 QStringLiteral("1, 2;3"));
        QCOMPARE(s.stored(QStringLiteral("USERGROUPS"), QStringLiteral("PS`TR`V1`")),
                 QStringLiteral("1, 2;3"));
        QCOMPARE(s.index(QStringLiteral("PS`T2`"), 3).data().toString(), QStringLiteral("1, 2;3"));
        QVERIFY(s.stored(QStringLiteral("USERGROUPS"), QStringLiteral("GRES`")).isEmpty());
        // Digits, space, comma, semicolon and the listed control characters count as group
        // characters. Letters, the dot and the dash do not.
        for (const QChar ch : QStringLiteral(u"0 ,;\b\r\x1b\x0c"))
            QVERIFY(EquipEditDelegate::isGroupsCharacter(ch));
        for (const QChar ch : QStringLiteral(u"a.-Ж"))
            QVERIFY(!EquipEditDelegate::isGroupsCharacter(ch));
    }

    void moveNamesAndList_data() { addServerRows(); }
    void moveNamesAndList()
    {
        SESSION(s);
        // Dropping onto the present parent does nothing; onto another node moves.
        emit s.view->nodeDropped(s.index(QStringLiteral("PS`T2`")), s.index(QStringLiteral("PS`")));
        QCoreApplication::processEvents();
        QCOMPARE(s.node(QStringLiteral("PS`T2`"))->parent(), s.node(QStringLiteral("PS`")));
        s.focus(QStringLiteral("PS`T1`"));
        // Cancel: the whole question, and nothing moves.
        s.f.boxes().expect(
            MessageKind::Question,
            kAttention,
            QStringLiteral(u"Переместить узел ПС Северная`Т1`\nв узел ГРЭС` ?\nПеремещение узла "
                           u"приведет к изменению идентификаторов и перестройке БД.\nОперация "
                           u"может занять несколько минут"),
            false);
        // The question is answered with false, so T1 stays under PS` and no GRES`T1` appears.
        emit s.view->nodeDropped(s.index(QStringLiteral("PS`T1`")),
                                 s.index(QStringLiteral("GRES`")));
        QCoreApplication::processEvents();
        QCOMPARE(s.node(QStringLiteral("PS`T1`"))->parent(), s.node(QStringLiteral("PS`")));
        QVERIFY(!s.node(QStringLiteral("GRES`T1`")));
        s.f.boxes().expect(MessageKind::Question,
                           kAttention,
                           QStringLiteral(u"Переместить узел ПС Северная`Т1`\nв узел ГРЭС` ?"));
        emit s.view->nodeDropped(s.index(QStringLiteral("PS`T1`")),
                                 s.index(QStringLiteral("GRES`")));
        // The move runs only once events are processed. It then moves the subtree in both trees,
        // clears the selection and rebuilds the full names.
        QVERIFY(s.node(QStringLiteral("PS`T1`"))); // the move waits for the end of the drag
        QCoreApplication::processEvents();
        EquipmentNode *moved = s.node(QStringLiteral("GRES`T1`"));
        QVERIFY(moved);
        QCOMPARE(moved->parent(), s.node(QStringLiteral("GRES`")));
        QVERIFY(s.node(QStringLiteral("GRES`T1`V1`")));
        QVERIFY(s.picked(QStringLiteral("GRES`T1`V1`")));
        QVERIFY(!s.view->selectionModel()->hasSelection());
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("GRES`T1`V1`")),
                 QStringLiteral(u"ГРЭС`Т1`В1`"));

        // QStringLiteral(u"Обновить имена") writes the names the tree shows.
        QVERIFY(run(s.db.connection(), QStringLiteral("UPDATE EQUIPMENT SET FULLDESCRIPTION='x'")));
        s.press(s.tab->SpeedButton13);
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("PS`T2`")),
                 QStringLiteral(u"ПС Северная`Т2`"));
        QCOMPARE(s.stored(QStringLiteral("FULLDESCRIPTION"), QStringLiteral("GRES`T1`")),
                 QStringLiteral(u"ГРЭС`Т1`"));

        // The focused row into a Windows-1251 file: captions of the visible
        // columns in display order, an empty line, the row.
        s.view->header()->hideSection(kColumnGroups);
        s.view->header()->moveSection(s.view->header()->visualIndex(kColumnCode), 0);
        s.focus(QStringLiteral("PS`"));
        const QString file = s.f.settingsFolder() + QStringLiteral("/list");
        // The hook acts only on the save dialog named SaveDialog1, and types a name without an
        // extension. The file is then read back with .txt added.
        s.f.onNextDialog([&file](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            if (!dialog || dialog->objectName() != QStringLiteral("SaveDialog1"))
                return int(QDialog::Rejected);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return int(QDialog::Rejected);
            name->setText(file); // typed without the extension
            return int(QDialog::Accepted);
        });
        s.press(s.tab->btnPrintEqList);
        // The expected content is encoded to Windows-1251 and uses CRLF line ends throughout.
        QCOMPARE(readFile(file + QStringLiteral(".txt")),
                 cp1251::encode(QStringLiteral(u"Доп.инфо\tНаименование\tИдентификатор\r\n"
                                               u"\r\n"
                                               u"110\tПС Северная\tPS\r\n")));
    }
};

QTEST_MAIN(TestEquipmentTab)
#include "tst_equipmenttab.moc"

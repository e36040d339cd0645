#pragma once

#include "core/common/result.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class Connection;
class JournalNode;
class JournalSigns;
class JournalTree;
class JournalTreeModel;
class QDialog;
class QToolButton;
class QTreeView;
class StructureOps;
class TNodeForm;
class TProps;

/// The tab "Дерево" of the structure page: the journal tree MagTree and the
/// buttons under it. It owns the tree and its model, and keeps the current
/// journal (the node last made current by a mouse release or an Up/Down key
/// release in the tree). Adding, renaming and deleting run the core journal
/// operations through the given StructureOps; messages go through the
/// message service. The main window connects its pop-up menu actions to the
/// public slots and its page updates to currentJournalChanged().
class JournalTreePanel : public QWidget
{
    Q_OBJECT
public:
    /// Runs a dialog and returns its result (QDialog::exec by default).
    using DialogRunner = std::function<int(QDialog &dialog)>;

    /// `images` is the image list of the journal pictures (imgJSigns), owned
    /// by the caller and living longer than the panel.
    JournalTreePanel(Connection &connection,
                     StructureOps &ops,
                     JournalSigns &images,
                     QWidget *parent = nullptr);
    ~JournalTreePanel() override;

    JournalTree &tree() const;
    JournalTreeModel *model() const { return m_model; }
    QTreeView *treeView() const { return m_view; }
    TNodeForm *nodeForm() const { return m_nodeForm; }
    TProps *propsForm() const { return m_props; }
    void setDialogRunner(DialogRunner runner);

    /// Loads the tree from the database (session start); the current journal
    /// is forgotten.
    Status loadTree();
    /// Empties the tree (session end).
    void clearTree();

    /// The selected node of the other pages: the focused node when selected,
    /// else the first selected one; null for none.
    JournalNode *selectedNode() const;
    /// The current journal; null before any was made current or after it was deleted.
    JournalNode *currentNode() const { return m_current; }
    QString currentPath() const;
    QString currentFullDescription() const;
    QString currentExtTable() const;

public slots:
    /// "Добавить журнал": a journal below the selected one (top level when none).
    void addJournal();
    /// "Изменить свойства": rename the selected journal and set the picture of a top-level one.
    void renameJournal();
    /// "Удалить журнал": the selected journal with everything below it, after a question.
    void deleteJournal();
    /// "Свойства": shows name, path and extension table of the selected journal.
    void showProperties();
    /// "Обновить имена": rewrites the stored full descriptions from the tree.
    void updateNames();
    /// Makes the selected node the current journal (or reports that none is selected).
    void makeCurrent();

signals:
    /// A node was made current: the main window updates its fields and forms pages.
    void currentJournalChanged(const QString &path,
                               const QString &fullDescription,
                               const QString &extTable);
    /// "Make current" found no selected node: the fields page is disabled.
    void noJournalSelected();
    /// A journal was deleted: the main window clears the extension-table
    /// field, disables the fields page and cuts the fields grid.
    void journalDeleted(const QString &path);
    /// "Права доступа" was pressed.
    void permissionsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int runDialog(QDialog &dialog);
    QToolButton *addButton(const QString &name, const QString &text, int icon);

    Connection &m_connection;
    StructureOps &m_ops;
    JournalSigns &m_images;
    std::unique_ptr<JournalTree> m_tree;
    JournalTreeModel *m_model;
    QTreeView *m_view;
    TNodeForm *m_nodeForm;
    TProps *m_props;
    JournalNode *m_current = nullptr;
    DialogRunner m_runner;
};

#pragma once

#include "core/dfm/component.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

/// Editing a form's component tree in the designer: undoable steps,
/// insertion rules, unique names and the clipboard forms.
namespace formdesign {

class FormDocument;

/// One undoable step on a form's component tree. A step keeps the exact
/// property lists and child positions it changes, so undoing it gives the
/// tree back as it was, byte for byte once written.
class TreeCommand
{
public:
    virtual ~TreeCommand() = default;
    virtual void redo(FormDocument &doc) = 0;
    virtual void undo(FormDocument &doc) = 0;
};

/// The component tree of the form being designed and its undo history.
///
/// Every change goes through this class as one step (or several grouped into
/// one by beginStep/endStep); the signals tell the live form what to rebuild.
/// Components taken out of the tree by a step are kept by that step, so a
/// pointer to a component stays valid while any step can bring it back.
class FormDocument : public QObject
{
    Q_OBJECT
public:
    /// The number of steps that can be undone; older ones are forgotten.
    static constexpr int kUndoLimit = 255;

    explicit FormDocument(dfm::Component &root, QObject *parent = nullptr);
    ~FormDocument() override;

    dfm::Component &root() const { return *m_root; }

    /// @name Steps
    ///@{
    /// Replaces every property of a component (one step; nothing when equal).
    void setProperties(dfm::Component &component, const dfm::PropertyList &after);
    /// Inserts a free component below a parent at a position (appended when
    /// out of range) and returns it.
    dfm::Component *
    insert(dfm::Component &parent, std::unique_ptr<dfm::Component> child, int index = -1);
    /// Removes a component (not the root) with everything below it.
    void remove(dfm::Component &component);
    /// Moves a component to another parent (or position) without copying it.
    void move(dfm::Component &component, dfm::Component &newParent, int index = -1);
    /// Renames a component.
    void rename(dfm::Component &component, const QString &name);
    /// Groups the steps made until endStep() into one undo step. Nests.
    void beginStep();
    void endStep();
    ///@}

    /// @name History
    ///@{
    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    int undoCount() const { return static_cast<int>(m_done.size()); }
    void undo();
    void redo();
    /// Forgets every step (a new form was read).
    void clearHistory();
    ///@}

    /// @name Notification (used by the steps)
    ///@{
    void notifyInserted(dfm::Component *c) { emit componentInserted(c); }
    void notifyAboutToRemove(dfm::Component *c) { emit componentAboutToBeRemoved(c); }
    void notifyProperties(dfm::Component *c) { emit propertiesChanged(c); }
    void notifyRenamed(dfm::Component *c) { emit componentRenamed(c); }
    ///@}

signals:
    /// A component (with everything below it) is now in the tree.
    void componentInserted(dfm::Component *component);
    /// A component (with everything below it) is about to leave the tree.
    void componentAboutToBeRemoved(dfm::Component *component);
    void propertiesChanged(dfm::Component *component);
    void componentRenamed(dfm::Component *component);
    /// After every step, undo and redo.
    void changed();
    void canUndoChanged(bool canUndo);

private:
    void push(std::unique_ptr<TreeCommand> command);

    dfm::Component *m_root;
    std::vector<std::unique_ptr<TreeCommand>> m_done;
    std::vector<std::unique_ptr<TreeCommand>> m_undone;
    struct Group;
    std::vector<std::unique_ptr<Group>> m_open;
};

} // namespace formdesign

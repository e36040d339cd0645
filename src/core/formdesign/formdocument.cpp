/*
 * Keeps the designer's undo history as command objects that change the component tree and emit the
 * document's notification signals. Each public edit builds one command and hands it to push(),
 * which runs its redo at once. push() then files it into the innermost group opened by
 * beginStep(), or onto the done stack, clearing the redo stack and dropping the oldest step past
 * kUndoLimit. undo() and redo() move commands between the two stacks and do nothing while a group
 * is open.
 */
#include "core/formdesign/formdocument.h"

namespace formdesign {

namespace {

using dfm::Component;

class PropertiesCommand final : public TreeCommand
{
public:
    // Whole lists are kept rather than a difference, so undo also brings back properties that the
    // edit removed.
    PropertiesCommand(Component &c, dfm::PropertyList before, dfm::PropertyList after)
        : m_c(&c)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {}
    void redo(FormDocument &doc) override
    {
        m_c->properties() = m_after;
        doc.notifyProperties(m_c);
    }
    void undo(FormDocument &doc) override
    {
        m_c->properties() = m_before;
        doc.notifyProperties(m_c);
    }

private:
    Component *m_c;
    dfm::PropertyList m_before;
    dfm::PropertyList m_after;
};

/// Insertion; as its own inverse with `inserted` false, removal.
class InsertCommand final : public TreeCommand
{
public:
    // The new component is owned by m_held until the first redo hands it to the parent; m_c is
    // captured first because the move empties m_held.
    InsertCommand(Component &parent, std::unique_ptr<Component> held, int index)
        : m_parent(&parent)
        , m_c(held.get())
        , m_held(std::move(held))
        , m_index(index)
    {}
    /// Removal of a component that is in the tree.
    explicit InsertCommand(Component &inTree)
        : m_parent(inTree.parent())
        , m_c(&inTree)
        , m_index(inTree.parent()->indexOf(&inTree))
        , m_removal(true)
    {}
    // m_removal swaps what redo and undo mean, so insertion and removal share one class.
    void redo(FormDocument &doc) override { m_removal ? take(doc) : put(doc); }
    void undo(FormDocument &doc) override { m_removal ? put(doc) : take(doc); }
    Component *component() const { return m_c; }

private:
    void put(FormDocument &doc)
    {
        m_parent->addChild(std::move(m_held), m_index);
        // Records where the component really landed, since -1 appends. After a take, the next put
        // restores that exact position.
        m_index = m_parent->indexOf(m_c);
        doc.notifyInserted(m_c);
    }
    void take(FormDocument &doc)
    {
        m_index = m_parent->indexOf(m_c);
        // The signal comes before the child is taken, so listeners still find it in the tree.
        // Ownership then goes to m_held, which keeps m_c valid for a later undo.
        doc.notifyAboutToRemove(m_c);
        m_held = m_parent->takeChild(m_c);
    }

    Component *m_parent;
    Component *m_c;
    std::unique_ptr<Component> m_held;
    int m_index;
    bool m_removal = false;
};

class MoveCommand final : public TreeCommand
{
public:
    // The old parent and index are captured here, before push() runs redo, so undo can put the
    // component back in its old place.
    MoveCommand(Component &c, Component &to, int index)
        : m_c(&c)
        , m_from(c.parent())
        , m_fromIndex(c.parent()->indexOf(&c))
        , m_to(&to)
        , m_toIndex(index)
    {}
    void redo(FormDocument &doc) override { shift(doc, m_from, m_to, m_toIndex); }
    void undo(FormDocument &doc) override { shift(doc, m_to, m_from, m_fromIndex); }

private:
    void shift(FormDocument &doc, Component *from, Component *to, int index)
    {
        // A move always signals removal and then insertion, even within one parent, so listeners
        // rebuild the moved subtree.
        doc.notifyAboutToRemove(m_c);
        std::unique_ptr<Component> held = from->takeChild(m_c);
        to->addChild(std::move(held), index);
        doc.notifyInserted(m_c);
    }
    Component *m_c;
    Component *m_from;
    int m_fromIndex;
    Component *m_to;
    int m_toIndex;
};

class RenameCommand final : public TreeCommand
{
public:
    // The old name must be read here, before push() runs redo and renames the component.
    RenameCommand(Component &c, QString after)
        : m_c(&c)
        , m_before(c.name())
        , m_after(std::move(after))
    {}
    void redo(FormDocument &doc) override
    {
        m_c->setName(m_after);
        doc.notifyRenamed(m_c);
    }
    void undo(FormDocument &doc) override
    {
        m_c->setName(m_before);
        doc.notifyRenamed(m_c);
    }

private:
    Component *m_c;
    QString m_before;
    QString m_after;
};

} // namespace

/// Steps grouped into one.
struct FormDocument::Group final : public TreeCommand
{
    std::vector<std::unique_ptr<TreeCommand>> steps;
    // Group steps redo in order and undo in reverse, so each step sees the tree as it was when it
    // was first made.
    void redo(FormDocument &doc) override
    {
        for (auto &s : steps)
            s->redo(doc);
    }
    void undo(FormDocument &doc) override
    {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            (*it)->undo(doc);
    }
};

FormDocument::FormDocument(dfm::Component &root, QObject *parent)
    : QObject(parent)
    , m_root(&root)
{}

FormDocument::~FormDocument() = default;

// Inside an open group, only the command's own signals fire; changed() and canUndoChanged() wait
// for the outermost endStep().
void FormDocument::push(std::unique_ptr<TreeCommand> command)
{
    command->redo(*this);
    if (!m_open.empty()) {
        m_open.back()->steps.push_back(std::move(command));
        return;
    }
    // canUndoChanged fires only when the done stack goes from empty to non-empty. Dropping the
    // oldest step at the limit keeps canUndo true, so it emits nothing.
    const bool could = canUndo();
    m_undone.clear();
    m_done.push_back(std::move(command));
    if (m_done.size() > static_cast<size_t>(kUndoLimit))
        m_done.erase(m_done.begin());
    emit changed();
    if (!could)
        emit canUndoChanged(true);
}

void FormDocument::setProperties(dfm::Component &component, const dfm::PropertyList &after)
{
    // An equal list makes no step and leaves the redo stack intact.
    if (component.properties() == after)
        return;
    push(std::make_unique<PropertiesCommand>(component, component.properties(), after));
}

dfm::Component *
FormDocument::insert(dfm::Component &parent, std::unique_ptr<dfm::Component> child, int index)
{
    // A null child is refused. The raw pointer is read before the command is moved into push(),
    // and it stays valid while the tree or that command owns the component.
    if (!child)
        return nullptr;
    auto cmd = std::make_unique<InsertCommand>(parent, std::move(child), index);
    Component *c = cmd->component();
    push(std::move(cmd));
    return c;
}

void FormDocument::remove(dfm::Component &component)
{
    // The root has no parent, so it cannot be removed.
    if (!component.parent())
        return;
    push(std::make_unique<InsertCommand>(component));
}

void FormDocument::move(dfm::Component &component, dfm::Component &newParent, int index)
{
    if (!component.parent())
        return;
    // Never into itself or below itself.
    for (const Component *p = &newParent; p; p = p->parent()) {
        // Walking up from newParent and meeting the component means newParent is that component or
        // lies inside it.
        if (p == &component)
            return;
    }
    // No comparison with the current place is made, so moving to the same parent and position
    // still records a step.
    push(std::make_unique<MoveCommand>(component, newParent, index));
}

void FormDocument::rename(dfm::Component &component, const QString &name)
{
    if (component.name() == name)
        return;
    push(std::make_unique<RenameCommand>(component, name));
}

void FormDocument::beginStep()
{
    // Each call opens one more nested group; the matching endStep() folds it into the enclosing
    // group, or into the history at the outer level.
    m_open.push_back(std::make_unique<Group>());
}

void FormDocument::endStep()
{
    if (m_open.empty())
        return;
    std::unique_ptr<Group> g = std::move(m_open.back());
    m_open.pop_back();
    // A group with no steps is dropped, so an empty begin/end pair leaves no history entry and
    // emits nothing.
    if (g->steps.empty())
        return;
    if (!m_open.empty()) {
        m_open.back()->steps.push_back(std::move(g));
        return;
    }
    const bool could = canUndo();
    m_undone.clear();
    m_done.push_back(std::move(g));
    if (m_done.size() > static_cast<size_t>(kUndoLimit))
        m_done.erase(m_done.begin());
    emit changed();
    if (!could)
        emit canUndoChanged(true);
}

void FormDocument::undo()
{
    // A half-built group is on neither stack, so undo is refused until every group is closed.
    if (m_done.empty() || !m_open.empty())
        return;
    std::unique_ptr<TreeCommand> c = std::move(m_done.back());
    m_done.pop_back();
    c->undo(*this);
    m_undone.push_back(std::move(c));
    emit changed();
    if (m_done.empty())
        emit canUndoChanged(false);
}

void FormDocument::redo()
{
    if (m_undone.empty() || !m_open.empty())
        return;
    std::unique_ptr<TreeCommand> c = std::move(m_undone.back());
    m_undone.pop_back();
    c->redo(*this);
    const bool could = canUndo();
    m_done.push_back(std::move(c));
    emit changed();
    if (!could)
        emit canUndoChanged(true);
}

void FormDocument::clearHistory()
{
    // Open groups are discarded too, so steps pushed after this go straight into history. Only
    // canUndoChanged is emitted, not changed().
    const bool could = canUndo();
    m_done.clear();
    m_undone.clear();
    m_open.clear();
    if (could)
        emit canUndoChanged(false);
}

} // namespace formdesign

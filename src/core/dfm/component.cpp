/*
 * Implements the component tree. Each Component owns its children through unique_ptr and keeps a
 * raw pointer to its parent, which addChild sets and takeChild clears. The prefix flags and the
 * optional child position are stored apart, and prefixFlags joins them so the ChildPos bit follows
 * whether a position is stored. Destruction and forEach run on explicit stacks, while clone,
 * findChildIn, findChildrenOfClass and equals recurse.
 */
#include "core/dfm/component.h"

#include <algorithm>

namespace dfm {

Component::Component() = default;

Component::Component(const QString &className, const QString &name)
    : m_className(className)
    , m_name(name)
{}

Component::~Component()
{
    // Children are freed iteratively so that a very deep tree cannot exhaust
    // the stack.
    std::vector<std::unique_ptr<Component>> pending = std::move(m_children);
    // Before each child is destroyed, its own children are moved onto the pending stack. Every
    // destructor therefore runs with an empty child list and never recurses.
    while (!pending.empty()) {
        std::unique_ptr<Component> c = std::move(pending.back());
        pending.pop_back();
        for (auto &grandChild : c->m_children)
            pending.push_back(std::move(grandChild));
        c->m_children.clear();
    }
}

// The copy starts with no parent. addChild sets each copied child's parent to the copy; recursion
// goes as deep as the tree.
std::unique_ptr<Component> Component::clone() const
{
    auto copy = std::make_unique<Component>(m_className, m_name);
    copy->m_flags = m_flags;
    copy->m_childPos = m_childPos;
    copy->m_properties = m_properties;
    for (const auto &child : m_children)
        copy->addChild(child->clone());
    return copy;
}

void Component::setInherited(bool on)
{
    m_flags = on ? (m_flags | Inherited) : (m_flags & ~Inherited);
}

void Component::setInline(bool on)
{
    m_flags = on ? (m_flags | Inline) : (m_flags & ~Inline);
}

void Component::setChildPosition(std::optional<qint64> position)
{
    // A plain integer becomes Value::integer with that call's default type. setChildPositionValue
    // instead keeps the given Value and its type, which the reader uses to keep the stored width.
    if (position)
        m_childPos = Value::integer(*position);
    else
        m_childPos.reset();
}

void Component::setChildPositionValue(const std::optional<Value> &position)
{
    m_childPos = position;
}

quint8 Component::prefixFlags() const
{
    // For example, m_flags holding Inherited with a position stored gives Inherited | ChildPos.
    return static_cast<quint8>(m_flags | (m_childPos ? ChildPos : 0));
}

void Component::setPrefixFlags(quint8 flags)
{
    // Only the low four bits are kept, and ChildPos is removed, because the stored position alone
    // decides that bit.
    m_flags = static_cast<quint8>(flags & 0x0F & ~ChildPos);
}

const Component *Component::root() const
{
    const Component *c = this;
    while (c->m_parent)
        c = c->m_parent;
    return c;
}

Component *Component::childAt(int index) const
{
    // An out-of-range index gives null rather than failing.
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

int Component::indexOf(const Component *child) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child)
            return static_cast<int>(i);
    }
    return -1;
}

Component *Component::addChild(std::unique_ptr<Component> child, int index)
{
    if (!child)
        return nullptr;
    // In debug builds only, the child must have no parent and must not be this tree's root, which
    // would make a cycle.
    Q_ASSERT(!child->m_parent);
    Q_ASSERT(root() != child.get());
    Component *raw = child.get();
    raw->m_parent = this;
    // A negative or too-large index appends. For example, index 5 with three children puts the
    // child at 3.
    if (index < 0 || index >= childCount())
        m_children.push_back(std::move(child));
    else
        m_children.insert(m_children.begin() + index, std::move(child));
    return raw;
}

Component *Component::addChild(const QString &className, const QString &name)
{
    return addChild(std::make_unique<Component>(className, name));
}

std::unique_ptr<Component> Component::takeChild(Component *child)
{
    const int i = indexOf(child);
    if (i < 0)
        return nullptr;
    std::unique_ptr<Component> out = std::move(m_children[static_cast<size_t>(i)]);
    m_children.erase(m_children.begin() + i);
    // Clearing the parent lets the returned child pass the asserts in addChild elsewhere.
    out->m_parent = nullptr;
    return out;
}

bool Component::removeChild(Component *child)
{
    return takeChild(child) != nullptr;
}

bool Component::moveChild(Component *child, int index)
{
    const int from = indexOf(child);
    if (from < 0)
        return false;
    // The target is clamped to 0..count-1; with three children, index 10 moves the child last.
    // Erasing and then inserting at to leaves the child at exactly to.
    const int to = std::clamp(index, 0, childCount() - 1);
    if (from == to)
        return true;
    std::unique_ptr<Component> c = std::move(m_children[static_cast<size_t>(from)]);
    m_children.erase(m_children.begin() + from);
    m_children.insert(m_children.begin() + to, std::move(c));
    return true;
}

Component *Component::findChild(QStringView name, bool recursive) const
{
    // An empty name never matches, so unnamed components cannot be found by name.
    if (name.isEmpty())
        return nullptr;
    return findChildIn(name, recursive);
}

Component *Component::findChildIn(QStringView name, bool recursive) const
{
    // Each child is compared, ignoring case, before its own subtree is searched, and only then the
    // next sibling; the first match wins.
    for (const auto &child : m_children) {
        if (QStringView(child->m_name).compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
        if (recursive) {
            if (Component *found = child->findChildIn(name, true))
                return found;
        }
    }
    return nullptr;
}

QList<Component *> Component::findChildrenOfClass(QStringView className) const
{
    QList<Component *> out;
    for (const auto &child : m_children) {
        if (QStringView(child->m_className).compare(className, Qt::CaseInsensitive) == 0)
            out.append(child.get());
        // Only descendants are tested, never this component, and results come in the same
        // depth-first order.
        out.append(child->findChildrenOfClass(className));
    }
    return out;
}

void Component::forEach(const std::function<void(const Component &, int)> &fn) const
{
    struct Frame
    {
        const Component *component;
        int depth;
    };
    std::vector<Frame> stack {{this, 0}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        fn(*f.component, f.depth);
        // Children are pushed in reverse so the first child is popped first, giving the same order
        // as recursion, with depth 0 for this component.
        for (auto it = f.component->m_children.rbegin(); it != f.component->m_children.rend(); ++it)
            stack.push_back({it->get(), f.depth + 1});
    }
}

bool Component::equals(const Component &other) const
{
    // The child position and properties use their own equality, and children are compared pairwise
    // in order and recursively.
    if (m_className != other.m_className || m_name != other.m_name || m_flags != other.m_flags
        || m_childPos != other.m_childPos || m_properties != other.m_properties
        || m_children.size() != other.m_children.size())
        return false;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i]->equals(*other.m_children[i]))
            return false;
    }
    return true;
}

} // namespace dfm

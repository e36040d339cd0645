#include "core/pathtree/pathtree.h"

PathNodeBase::~PathNodeBase() = default;

int PathNodeBase::level() const
{
    int n = 0;
    for (const PathNodeBase *p = parentBase(); p; p = p->parentBase())
        ++n;
    return n;
}

PathNodeBase *PathNodeBase::nextBase() const
{
    if (!m_children.empty())
        return m_children.front().get();
    const PathNodeBase *node = this;
    while (node->m_parent) {
        const auto &siblings = node->m_parent->m_children;
        const size_t r = static_cast<size_t>(node->m_row);
        if (r + 1 < siblings.size())
            return siblings[r + 1].get();
        node = node->m_parent;
    }
    return nullptr;
}

bool PathNodeBase::contains(const PathNodeBase *node) const
{
    for (const PathNodeBase *p = node; p; p = p->m_parent) {
        if (p == this)
            return true;
    }
    return false;
}

PathTreeBase::PathTreeBase()
{
    m_root.m_isRoot = true;
}

PathTreeBase::~PathTreeBase() = default;

int PathTreeBase::subtreeSize(const PathNodeBase *node)
{
    int n = 1;
    for (const auto &c : node->m_children)
        n += subtreeSize(c.get());
    return n;
}

PathNodeBase *PathTreeBase::adopt(PathNodeBase *parent, std::unique_ptr<PathNodeBase> node)
{
    PathNodeBase *owner = parent ? parent : &m_root;
    node->m_parent = owner;
    const int r = owner->childCount();
    node->m_row = r;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeInserted(parent, r, r);
    owner->m_children.push_back(std::move(node));
    ++m_count;
    if (m_observer && !m_bulk)
        m_observer->nodesInserted();
    return owner->m_children.back().get();
}

void PathTreeBase::removeNode(PathNodeBase *node)
{
    if (!node || !node->m_parent || node->m_isRoot || !m_root.contains(node))
        return;
    PathNodeBase *owner = node->m_parent;
    const int r = node->m_row;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeRemoved(node->parentBase(), r, r);
    m_count -= subtreeSize(node);
    owner->m_children.erase(owner->m_children.begin() + r);
    for (size_t i = static_cast<size_t>(r); i < owner->m_children.size(); ++i)
        owner->m_children[i]->m_row = static_cast<int>(i);
    if (m_observer && !m_bulk)
        m_observer->nodesRemoved();
}

bool PathTreeBase::moveNode(PathNodeBase *node, PathNodeBase *newParent)
{
    if (!node || node->m_isRoot || !node->m_parent || (newParent && node->contains(newParent)))
        return false;
    PathNodeBase *from = node->m_parent;
    PathNodeBase *to = newParent ? newParent : &m_root;
    const int r = node->m_row;
    if (from == to && r == to->childCount() - 1)
        return true;
    const int toRow = to->childCount();
    if (m_observer && !m_bulk)
        m_observer->nodeAboutToBeMoved(node->parentBase(), r, newParent, toRow);
    std::unique_ptr<PathNodeBase> owned = std::move(from->m_children[static_cast<size_t>(r)]);
    from->m_children.erase(from->m_children.begin() + r);
    for (size_t i = static_cast<size_t>(r); i < from->m_children.size(); ++i)
        from->m_children[i]->m_row = static_cast<int>(i);
    owned->m_parent = to;
    owned->m_row = to->childCount();
    to->m_children.push_back(std::move(owned));
    if (m_observer && !m_bulk)
        m_observer->nodeMoved();
    return true;
}

void PathTreeBase::clear()
{
    rebuild([this] {
        m_root.m_children.clear();
        m_count = 0;
    });
}

bool PathTreeBase::beginBulk()
{
    const bool outer = !m_bulk;
    if (outer && m_observer)
        m_observer->treeAboutToBeReset();
    m_bulk = true;
    return outer;
}

void PathTreeBase::endBulk(bool outer)
{
    if (!outer)
        return;
    m_bulk = false;
    if (m_observer)
        m_observer->treeReset();
}

void PathTreeBase::notifyChanged(PathNodeBase *node)
{
    if (node && m_observer && !m_bulk)
        m_observer->nodeChanged(node);
}

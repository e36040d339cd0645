/*
 * Holds the nodes of a path tree in pooled memory and implements the tree's link queries and
 * edits. The pool hands out equal slots from blocks that grow in size, and reuses given-back slots
 * through a free list whose links are stored inside the slots. Each tree edit keeps two rules:
 * every node's m_row equals its index in its parent's child vector, and m_count equals the number
 * of live nodes. Edits tell the observer before and after each change, except during a bulk
 * change, where beginBulk and endBulk send a single reset pair instead. A node is built in a pool
 * slot by the derived template, then adopted, and destroySubtree later runs its destructor and
 * releases its slot.
 */
#include "core/pathtree/pathtree.h"

#include <algorithm>

namespace {

/// Slots of the first block; each further block doubles, up to the last size.
constexpr std::size_t kFirstBlockSlots = 64;
constexpr std::size_t kLargestBlockSlots = 4096;

} // namespace

// Each slot is at least a pointer wide so it can hold a free-list link, and is rounded up to the
// alignment. For example, size 20 with align 8 gives max(20, 8, 8) = 20, then (20 + 7) / 8 * 8 =
// 24.
PathNodePool::PathNodePool(std::size_t slotSize, std::size_t slotAlign)
    : m_slotSize((std::max({slotSize, sizeof(void *), slotAlign}) + slotAlign - 1) / slotAlign
                 * slotAlign)
    , m_align(static_cast<std::align_val_t>(std::max(slotAlign, alignof(void *))))
{}

PathNodePool::~PathNodePool()
{
    // The tree's destructor body has already destroyed every node before this member is destroyed,
    // so only the raw blocks are freed here, each with the alignment it was allocated with.
    for (const Block &b : m_blocks)
        ::operator delete(b.data, m_align);
}

void *PathNodePool::allocate()
{
    // Given-back slots are reused first, the most recently released one first.
    if (m_free) {
        void *slot = m_free;
        m_free = *static_cast<void **>(slot);
        return slot;
    }
    // Full blocks are skipped. After reset() the blocks are kept and filled again from block 0, so
    // no heap call is made until every kept block is full.
    while (m_block < m_blocks.size() && m_used == m_blocks[m_block].count) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size()) {
        // Block sizes go 64, 128, 256 and so on up to 4096 slots, then stay at 4096.
        const std::size_t slotCount = m_blocks.empty()
                                          ? kFirstBlockSlots
                                          : std::min(m_blocks.back().count * 2, kLargestBlockSlots);
        // Reserving before the allocation means the push_back below cannot throw once the block's
        // memory is held.
        m_blocks.reserve(m_blocks.size() + 1);
        const std::size_t bytes = slotCount * m_slotSize;
        auto *data = static_cast<std::byte *>(::operator new(bytes, m_align));
        m_blocks.push_back(Block {data, slotCount});
        m_used = 0;
    }
    // For example, with 24-byte slots and m_used at 3, the slot starts 72 bytes into the block.
    return m_blocks[m_block].data + m_used++ * m_slotSize;
}

// The slot must already be destroyed. Its first bytes are overwritten with the old free-list head.
void PathNodePool::release(void *slot)
{
    *static_cast<void **>(slot) = m_free;
    m_free = slot;
}

// The blocks are kept but every slot counts as unused, so any node still alive would be handed out
// again.
void PathNodePool::reset()
{
    m_block = 0;
    m_used = 0;
    m_free = nullptr;
}

PathNodeBase::~PathNodeBase() = default;

// The hidden root is not counted, because parentBase() returns null for a top-level node.
int PathNodeBase::level() const
{
    int n = 0;
    for (const PathNodeBase *p = parentBase(); p; p = p->parentBase())
        ++n;
    return n;
}

// This relies on m_row matching the sibling index. For a last child, the loop climbs until an
// ancestor has a following sibling.
PathNodeBase *PathNodeBase::nextBase() const
{
    if (!m_children.empty())
        return m_children.front();
    const PathNodeBase *node = this;
    while (node->m_parent) {
        const auto &siblings = node->m_parent->m_children;
        const size_t r = static_cast<size_t>(node->m_row);
        if (r + 1 < siblings.size())
            return siblings[r + 1];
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

// The hidden root is marked so that parentBase() and removeNode treat its children as top level.
PathTreeBase::PathTreeBase(std::size_t nodeSize, std::size_t nodeAlign)
    : m_pool(nodeSize, nodeAlign)
{
    m_root.m_isRoot = true;
}

PathTreeBase::~PathTreeBase()
{
    // Only the subtrees are destroyed, because m_root itself is a member and not a pool node.
    for (PathNodeBase *n : m_root.m_children)
        destroySubtree(n);
}

int PathTreeBase::subtreeSize(const PathNodeBase *node)
{
    int n = 1;
    for (const PathNodeBase *c : node->m_children)
        n += subtreeSize(c);
    return n;
}

void PathTreeBase::destroySubtree(PathNodeBase *node)
{
    // In traversal order (the order the nodes were mostly made in, so the
    // pool's memory is walked forwards), without recursion.
    std::vector<PathNodeBase *> pending {node};
    while (!pending.empty()) {
        PathNodeBase *n = pending.back();
        pending.pop_back();
        // Children are pushed in reverse so that the first child is popped next, giving the
        // traversal order.
        pending.insert(pending.end(), n->m_children.rbegin(), n->m_children.rend());
        n->~PathNodeBase();
        m_pool.release(n);
    }
}

PathNodeBase *PathTreeBase::adopt(PathNodeBase *parent, PathNodeBase *node)
{
    // The observer is given the parent exactly as passed, which is null for the top level, not the
    // hidden root.
    PathNodeBase *owner = parent ? parent : &m_root;
    node->m_parent = owner;
    // The new row is the current child count, so the node is appended last.
    const int r = owner->childCount();
    node->m_row = r;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeInserted(parent, r, r);
    try {
        owner->m_children.push_back(node);
    } catch (...) {
        // If appending fails, the node is destroyed and its slot returned, so the caller keeps no
        // half-adopted node.
        node->~PathNodeBase();
        m_pool.release(node);
        throw;
    }
    ++m_count;
    if (m_observer && !m_bulk)
        m_observer->nodesInserted();
    return node;
}

void PathTreeBase::removeNode(PathNodeBase *node)
{
    // A null node, the root, a detached node, or a node whose ancestors do not reach this tree's
    // root is ignored.
    if (!node || !node->m_parent || node->m_isRoot || !m_root.contains(node))
        return;
    PathNodeBase *owner = node->m_parent;
    const int r = node->m_row;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeRemoved(node->parentBase(), r, r);
    // The count is taken before destruction, because subtreeSize walks the children.
    m_count -= subtreeSize(node);
    owner->m_children.erase(owner->m_children.begin() + r);
    // Later siblings are renumbered. For example, removing row 1 of 4 turns rows 2 and 3 into 1
    // and 2.
    for (size_t i = static_cast<size_t>(r); i < owner->m_children.size(); ++i)
        owner->m_children[i]->m_row = static_cast<int>(i);
    destroySubtree(node);
    if (m_observer && !m_bulk)
        m_observer->nodesRemoved();
}

bool PathTreeBase::moveNode(PathNodeBase *node, PathNodeBase *newParent)
{
    // A node cannot be moved into its own subtree, and this includes the node itself.
    if (!node || node->m_isRoot || !node->m_parent || (newParent && node->contains(newParent)))
        return false;
    PathNodeBase *from = node->m_parent;
    PathNodeBase *to = newParent ? newParent : &m_root;
    const int r = node->m_row;
    // A node that is already the target's last child is left alone, with no observer notices, and
    // the move counts as successful.
    if (from == to && r == to->childCount() - 1)
        return true;
    const int toRow = to->childCount();
    if (m_observer && !m_bulk)
        m_observer->nodeAboutToBeMoved(node->parentBase(), r, newParent, toRow);
    to->m_children.reserve(to->m_children.size() + 1); // nothing is moved if this fails
    from->m_children.erase(from->m_children.begin() + r);
    for (size_t i = static_cast<size_t>(r); i < from->m_children.size(); ++i)
        from->m_children[i]->m_row = static_cast<int>(i);
    node->m_parent = to;
    // The count before push_back is the index the node lands on.
    node->m_row = to->childCount();
    to->m_children.push_back(node);
    if (m_observer && !m_bulk)
        m_observer->nodeMoved();
    return true;
}

void PathTreeBase::clear()
{
    // When already inside a bulk change, rebuild sends no extra reset.
    rebuild([this] {
        for (PathNodeBase *n : m_root.m_children)
            destroySubtree(n);
        m_root.m_children.clear();
        m_count = 0;
        // No node is left: the pool hands its slots out from the start again.
        m_pool.reset();
    });
}

bool PathTreeBase::beginBulk()
{
    // Bulk changes nest, and only the outermost call sends the reset notices. The returned flag
    // tells endBulk which call it is closing.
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
    // During a bulk change the final reset already covers every changed node.
    if (node && m_observer && !m_bulk)
        m_observer->nodeChanged(node);
}

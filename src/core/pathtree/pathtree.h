#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

/// The links of a node of a path tree: its parent, its position among its
/// siblings and the nodes below it. The record a node carries is added by
/// PathNode; everything here is the same for every tree. Nodes live in their
/// tree's node pool and are made and destroyed only by the tree.
class PathNodeBase
{
public:
    PathNodeBase() = default;
    PathNodeBase(const PathNodeBase &) = delete;
    PathNodeBase &operator=(const PathNodeBase &) = delete;
    virtual ~PathNodeBase();

    /// The parent node; null for a top-level node.
    PathNodeBase *parentBase() const
    {
        return (m_parent && !m_parent->m_isRoot) ? m_parent : nullptr;
    }
    int childCount() const { return static_cast<int>(m_children.size()); }
    PathNodeBase *childBase(int i) const
    {
        return (i < 0 || i >= childCount()) ? nullptr : m_children[static_cast<size_t>(i)];
    }
    /// Position among the siblings (top-level nodes count among themselves).
    int row() const { return m_row; }
    /// 0 for a top-level node, 1 below it, and so on.
    int level() const;
    bool isTopLevel() const { return parentBase() == nullptr; }
    /// The next node in traversal order: first child, else next sibling, else
    /// the next sibling of the nearest ancestor that has one; null at the end.
    PathNodeBase *nextBase() const;
    /// True when `node` is this node or lies below it.
    bool contains(const PathNodeBase *node) const;

private:
    friend class PathTreeBase;
    PathNodeBase *m_parent = nullptr; ///< the tree's hidden root for a top-level node
    bool m_isRoot = false;
    int m_row = 0;
    std::vector<PathNodeBase *> m_children; ///< owned by the tree
};

/// The storage of the nodes of one tree: blocks of equal slots, handed out in
/// order, a slot given back going onto a free list. The blocks stay with the
/// tree, so a tree built again (a reload) takes no memory from the heap for
/// its nodes, and emptying a tree is one pass of destructors, not one heap
/// release per node.
class PathNodePool
{
public:
    PathNodePool(std::size_t slotSize, std::size_t slotAlign);
    ~PathNodePool();
    PathNodePool(const PathNodePool &) = delete;
    PathNodePool &operator=(const PathNodePool &) = delete;

    /// Room for one node (never null).
    void *allocate();
    /// Takes back the room of a node already destroyed.
    void release(void *slot);
    /// Every slot free again; only when no node is left.
    void reset();

private:
    struct Block
    {
        std::byte *data;
        std::size_t count; ///< slots in the block
    };
    std::size_t m_slotSize;
    std::align_val_t m_align;
    std::vector<Block> m_blocks;
    std::size_t m_block = 0; ///< the block slots are handed out from
    std::size_t m_used = 0; ///< slots handed out from it
    void *m_free = nullptr; ///< slots given back, each holding the next
};

/// A node of a path tree carrying the record `Data` (whose `info` member
/// holds at least `FullPath` and `FullDescription`). `Node` is the class
/// derived from it, so that the links come back typed.
template<class Node, class Data>
class PathNode
    : public PathNodeBase
    , public Data
{
public:
    using DataType = Data;
    PathNode() = default;
    /// A node made straight from its record (no empty record first).
    explicit PathNode(Data &&data)
        : Data(std::move(data))
    {}
    Node *parent() const { return static_cast<Node *>(parentBase()); }
    Node *child(int i) const { return static_cast<Node *>(childBase(i)); }
    Node *next() const { return static_cast<Node *>(nextBase()); }
    const Data &data() const { return *this; }
};

/// Told about every change of a path tree (the item-model glue).
class PathTreeObserver
{
public:
    virtual ~PathTreeObserver() = default;
    virtual void nodesAboutToBeInserted(PathNodeBase *parent, int first, int last) = 0;
    virtual void nodesInserted() = 0;
    virtual void nodesAboutToBeRemoved(PathNodeBase *parent, int first, int last) = 0;
    virtual void nodesRemoved() = 0;
    /// The node at `row` of `from` is about to become child `toRow` (the
    /// last) of `to`; null parents stand for the top level.
    virtual void nodeAboutToBeMoved(PathNodeBase *from, int row, PathNodeBase *to, int toRow) = 0;
    virtual void nodeMoved() = 0;
    virtual void treeAboutToBeReset() = 0;
    virtual void treeReset() = 0;
    virtual void nodeChanged(PathNodeBase *node) = 0;
};

/// A tree of nodes addressed by paths, independent of any widget. Children
/// keep the order in which they were appended; views sort for display.
class PathTreeBase
{
public:
    virtual ~PathTreeBase();
    PathTreeBase(const PathTreeBase &) = delete;
    PathTreeBase &operator=(const PathTreeBase &) = delete;

    int topLevelCount() const { return m_root.childCount(); }
    PathNodeBase *topLevelBase(int i) const { return m_root.childBase(i); }
    bool isEmpty() const { return topLevelCount() == 0; }
    /// Number of nodes at all levels.
    int nodeCount() const { return m_count; }

    /// Removes the node and everything below it.
    void removeNode(PathNodeBase *node);
    /// Makes `node` the last child of `newParent` (top level for null). Refused
    /// (false) when `newParent` lies in the node's own subtree.
    bool moveNode(PathNodeBase *node, PathNodeBase *newParent);
    /// Removes every node.
    void clear();
    /// Runs `build` as one bulk change: observers see one reset instead of
    /// every insertion.
    template<class Fn>
    void rebuild(Fn &&build)
    {
        const bool outer = beginBulk();
        build();
        endBulk(outer);
    }
    /// Tells the observer that a node's texts, record or images changed.
    void notifyChanged(PathNodeBase *node);

    void setObserver(PathTreeObserver *observer) { m_observer = observer; }
    PathTreeObserver *observer() const { return m_observer; }

protected:
    /// A tree of nodes of `nodeSize` bytes aligned to `nodeAlign`.
    PathTreeBase(std::size_t nodeSize, std::size_t nodeAlign);
    /// Room for a node from the tree's pool; a node made there must be
    /// adopted (or destroyed and its room released) before anything else.
    void *nodeRoom() { return m_pool.allocate(); }
    void releaseRoom(void *room) { m_pool.release(room); }
    /// Takes `node` (made in nodeRoom()) as the last child of `parent` (top
    /// level for null).
    PathNodeBase *adopt(PathNodeBase *parent, PathNodeBase *node);
    /// Leaves room for `count` more top-level nodes (bulk builds).
    void reserveTopLevel(size_t count) { m_root.m_children.reserve(count); }

private:
    bool beginBulk();
    void endBulk(bool outer);
    static int subtreeSize(const PathNodeBase *node);
    /// Destroys `node` and everything below it and gives their room back.
    void destroySubtree(PathNodeBase *node);

    PathNodePool m_pool;
    PathNodeBase m_root;
    PathTreeObserver *m_observer = nullptr;
    bool m_bulk = false;
    int m_count = 0;
};

/// A path tree of `Node`s (classes derived from PathNode).
template<class Node>
class PathTree : public PathTreeBase
{
public:
    using NodeType = Node;
    using Data = typename Node::DataType;

    PathTree()
        : PathTreeBase(sizeof(Node), alignof(Node))
    {}

    Node *topLevelNode(int i) const { return static_cast<Node *>(topLevelBase(i)); }
    /// The first top-level node; null for an empty tree.
    Node *firstNode() const { return topLevelNode(0); }

    /// Appends a node with the record `data` as the last child of `parent` (a
    /// last top-level node when `parent` is null) and returns it.
    Node *appendNode(Node *parent, Data data)
    {
        void *room = nodeRoom();
        Node *node;
        try {
            if constexpr (std::is_constructible_v<Node, Data &&>) {
                node = new (room) Node(std::move(data));
            } else {
                node = new (room) Node();
                static_cast<Data &>(*node) = std::move(data);
            }
        } catch (...) {
            releaseRoom(room);
            throw;
        }
        return static_cast<Node *>(adopt(parent, node));
    }

    /// Replaces the content by a copy of `other` (one reset for observers).
    void assign(const PathTree &other)
    {
        if (&other == this)
            return;
        rebuild([this, &other] {
            clear();
            for (int i = 0; i < other.topLevelCount(); ++i)
                copySubtree(*other.topLevelNode(i), nullptr);
        });
    }

    /// Calls `fn` for every node in traversal order.
    template<class Fn>
    void forEach(Fn &&fn) const
    {
        for (Node *n = firstNode(); n; n = n->next())
            fn(n);
    }

private:
    void copySubtree(const Node &from, Node *to)
    {
        Node *copy = appendNode(to, from.data());
        for (int i = 0; i < from.childCount(); ++i)
            copySubtree(*from.child(i), copy);
    }
};

/// From `start` on, in traversal order (not only below it), the first node
/// whose FullPath equals `path`; null when none does or `start` is null.
template<class Node>
Node *FindNodeByPath(Node *start, const QString &path)
{
    for (Node *n = start; n; n = n->next()) {
        if (n->info.FullPath == path)
            return n;
    }
    return nullptr;
}

inline std::nullptr_t FindNodeByPath(std::nullptr_t, const QString &)
{
    return nullptr;
}

/// From `node` upwards through its parents, the first node whose FullPath is
/// a prefix of `path` (an empty FullPath is nobody's prefix); null for none.
template<class Node>
Node *FindAncestorOfPath(Node *node, const QString &path)
{
    for (Node *n = node; n; n = n->parent()) {
        const QString &p = n->info.FullPath;
        if (!p.isEmpty() && path.startsWith(p))
            return n;
    }
    return nullptr;
}

/// The full descriptions a tree holds, by path: for each path that of the
/// first node (in traversal order) with it. Answers nullopt for a path no
/// node has; the shape the full-description rewrite asks for.
class PathDescriptions
{
public:
    template<class Node>
    explicit PathDescriptions(const PathTree<Node> &tree)
    {
        m_byPath.reserve(tree.nodeCount());
        tree.forEach([this](const Node *n) {
            auto it = m_byPath.find(n->info.FullPath);
            if (it == m_byPath.end())
                m_byPath.insert(n->info.FullPath, n->info.FullDescription);
        });
    }
    std::optional<QString> operator()(const QString &path) const
    {
        const auto it = m_byPath.constFind(path);
        if (it == m_byPath.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, QString> m_byPath;
};

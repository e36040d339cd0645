#pragma once

#include "core/common/result.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dataset;

/// The node record of a piece of equipment, owned by its tree node: what the
/// database holds for it (as last written or loaded).
struct TEQInfo
{
    QString FullPath; ///< identifiers from the top level down, each followed by "`"
    QString FullDescription; ///< names along the same chain, each followed by "`"
    QString Code; ///< extra information ("Доп.инфо")
    QString UserGroups; ///< groups the node is hidden from, separated by blanks, "," or ";"
};

/// The columns of the equipment tree.
enum EquipmentColumn : int {
    kColumnName = 0, ///< "Наименование"
    kColumnIdentifier = 1, ///< "Идентификатор"
    kColumnCode = 2, ///< "Доп.инфо"
    kColumnGroups = 3, ///< "Группы пользователей"
    kEquipmentColumnCount = 4,
};

/// Image index of the extra root node of a tree of all equipment.
inline constexpr int kAllEquipmentImage = 5;
/// Caption of that root node: a blank, the Latin capital B, then Cyrillic.
inline const QString kAllEquipmentCaption = QStringLiteral(u" BСЁ ОБОРУДОВАНИЕ");

/// One piece of equipment in the tree: its record, the texts of its columns
/// (which in-place editing changes before they are written) and the nodes
/// below it (owned).
class EquipmentNode
{
public:
    TEQInfo info;
    std::array<QString, kEquipmentColumnCount> cells; ///< texts of the four columns
    int imageIndex = 0;

    QString name() const { return cells[kColumnName]; }
    QString identifier() const { return cells[kColumnIdentifier]; }

    /// The parent node; null for a top-level node.
    EquipmentNode *parent() const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    EquipmentNode *child(int i) const;
    /// Position among the siblings.
    int row() const { return m_row; }
    /// 0 for a top-level node, 1 below it, and so on.
    int level() const;
    bool isTopLevel() const { return parent() == nullptr; }
    /// The next node in traversal order (first child, else next sibling, else
    /// the next sibling of the nearest ancestor that has one); null at the end.
    EquipmentNode *next() const;
    /// True when `node` is this node or lies below it.
    bool contains(const EquipmentNode *node) const;

private:
    friend class EquipmentTree;
    EquipmentNode *m_parent = nullptr; ///< the tree's hidden root for a top-level node
    bool m_isRoot = false;
    int m_row = 0;
    std::vector<std::unique_ptr<EquipmentNode>> m_children;
};

/// Told about every change of an EquipmentTree (the item-model adapter).
class EquipmentTreeObserver
{
public:
    virtual ~EquipmentTreeObserver() = default;
    virtual void nodesAboutToBeInserted(EquipmentNode *parent, int first, int last) = 0;
    virtual void nodesInserted() = 0;
    virtual void nodesAboutToBeRemoved(EquipmentNode *parent, int first, int last) = 0;
    virtual void nodesRemoved() = 0;
    /// `node` (at `row` of `from`) is about to become the last child of `to`.
    virtual void nodeAboutToBeMoved(EquipmentNode *from, int row, EquipmentNode *to, int toRow) = 0;
    virtual void nodeMoved() = 0;
    virtual void treeAboutToBeReset() = 0;
    virtual void treeReset() = 0;
    virtual void nodeChanged(EquipmentNode *node) = 0;
};

/// The equipment tree, independent of any widget. Children keep the order in
/// which they were appended; views sort for display.
class EquipmentTree
{
public:
    EquipmentTree();
    ~EquipmentTree();
    EquipmentTree(const EquipmentTree &) = delete;
    EquipmentTree &operator=(const EquipmentTree &) = delete;

    int topLevelCount() const { return m_root.childCount(); }
    EquipmentNode *topLevelNode(int i) const { return m_root.child(i); }
    /// The first top-level node; null for an empty tree.
    EquipmentNode *firstNode() const { return m_root.child(0); }
    bool isEmpty() const { return topLevelCount() == 0; }
    /// Number of nodes at all levels.
    int nodeCount() const;

    /// Appends a node as the last child of `parent` (a last top-level node
    /// when `parent` is null) and returns it.
    EquipmentNode *appendNode(EquipmentNode *parent,
                              const std::array<QString, kEquipmentColumnCount> &cells,
                              const TEQInfo &info,
                              int imageIndex = 0);
    /// Removes the node and everything below it.
    void removeNode(EquipmentNode *node);
    /// Makes `node` the last child of `newParent` (top level for null). Refused
    /// (false) when `newParent` lies in the node's own subtree.
    bool moveNode(EquipmentNode *node, EquipmentNode *newParent);
    /// Removes every node.
    void clear();
    /// Replaces the content by a copy of `other` (one reset for observers).
    void assign(const EquipmentTree &other);
    /// Runs `build` as one bulk change: observers see one reset.
    void rebuild(const std::function<void()> &build);
    /// Sets the text of a column and tells the observer.
    void setCell(EquipmentNode *node, int column, const QString &text);
    /// Tells the observer that a node's texts, record or image changed.
    void notifyChanged(EquipmentNode *node);

    /// Calls `fn` for every node in traversal order.
    void forEach(const std::function<void(EquipmentNode *)> &fn) const;

    void setObserver(EquipmentTreeObserver *observer) { m_observer = observer; }
    EquipmentTreeObserver *observer() const { return m_observer; }

private:
    static void renumber(EquipmentNode *owner, int from);
    EquipmentNode m_root;
    EquipmentTreeObserver *m_observer = nullptr;
    bool m_bulk = false;
};

/// From `start` on, in traversal order, the first node whose path equals
/// `path`; null when none does or `start` is null.
EquipmentNode *FindEquipmentByPath(EquipmentNode *start, const QString &path);

/// From `node` upwards, the first node whose non-empty path is a prefix of
/// `path`; null for none.
EquipmentNode *FindEquipmentAncestor(EquipmentNode *node, const QString &path);

/// True when some node of the tree other than `except` has `path`. Paths
/// that differ only in letter case count as the same: the servers compare
/// them so.
bool EquipmentPathExists(const EquipmentTree &tree,
                         const QString &path,
                         const EquipmentNode *except = nullptr);

/// The identifier a node shows: its path without its parent's path and
/// without separators (for a top-level node the whole path without "`").
QString EquipmentIdentifier(const QString &path, const QString &parentPath);

/// The image of a node of `level` (0 for top level): the level reduced by 7
/// until it is at most 7; one less in a tree of all equipment (whose extra
/// root counts as level 0).
int EquipmentImageIndex(int level, bool allEquipmentTree = false);

/// Sets the image of `node` and of every node below it by the level rule.
void SetEquipmentImages(EquipmentTree &tree, EquipmentNode *node, bool allEquipmentTree = false);

/// The words of a user-groups text (separators blank, comma, semicolon).
QStringList GroupWords(const QString &groups);

/// True when `group` (in decimal) is one of the words of `groups`.
bool GroupsContain(const QString &groups, int group);

/// The groups of a descendant after spreading `from` to it: `own` unchanged
/// plus "," + each word of `from` it lacks; `from` itself when `own` is empty.
QString MergeGroups(const QString &own, const QString &from);

/// How a tree is loaded from the equipment dataset.
struct EquipmentLoadOptions
{
    /// The tree of all equipment of the forms' drop-down: an extra root node
    /// " BСЁ ОБОРУДОВАНИЕ" (image 5, empty path) above the top-level nodes,
    /// expanded and selected by the view.
    bool allEquipmentRoot = false;
    /// Hides the rows whose user groups contain this group.
    std::optional<int> hideFromGroup;
};

/// Builds the tree from the equipment dataset ("RefDSEQRef": FULLPATH,
/// DESCRIPTION, CODE, FULLDESCRIPTION, USERGROUPS), rows in order. The parent
/// of a row is searched upwards from the node added last; a row without one
/// is a top-level node. The full description is the parent's plus the name;
/// a row whose own FULLDESCRIPTION is empty gets it in the dataset (not in the
/// table). The tree is emptied first.
Status LoadEquipmentTree(EquipmentTree &tree,
                         Dataset &equipment,
                         const EquipmentLoadOptions &options = {});

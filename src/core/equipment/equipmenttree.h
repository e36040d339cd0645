#pragma once

#include "core/common/result.h"
#include "core/pathtree/pathtree.h"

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

/// What an equipment node carries: its record, the texts of its columns
/// (which in-place editing changes before they are written) and its image.
/// A loaded node keeps no identifier text: it is its path after its parent's
/// path, made when asked for (EquipmentNode::cell); a typed or written one is
/// kept in cells.
struct EquipmentNodeData
{
    TEQInfo info;
    /// Texts of the four columns; the identifier's only when identifierKept.
    std::array<QString, kEquipmentColumnCount> cells;
    int imageIndex = 0;
    bool identifierKept = false; ///< cells holds the identifier (typed or written)
};

/// One piece of equipment in the tree: its record, column texts, image and
/// the nodes below it (owned).
class EquipmentNode : public PathNode<EquipmentNode, EquipmentNodeData>
{
public:
    using PathNode::PathNode;
    QString name() const { return cells[kColumnName]; }
    QString identifier() const;
    /// The text of a column as shown (empty out of range).
    QString cell(int column) const;
};

/// The equipment tree, independent of any widget. Children keep the order in
/// which they were appended; views sort for display.
class EquipmentTree : public PathTree<EquipmentNode>
{
public:
    using PathTree::appendNode;
    /// Appends a node as the last child of `parent` (a last top-level node
    /// when `parent` is null) and returns it.
    EquipmentNode *appendNode(EquipmentNode *parent,
                              const std::array<QString, kEquipmentColumnCount> &cells,
                              const TEQInfo &info,
                              int imageIndex = 0)
    {
        return appendNode(parent, EquipmentNodeData {info, cells, imageIndex, true});
    }
    /// Sets the text of a column and tells the observer.
    void setCell(EquipmentNode *node, int column, const QString &text);
};

/// True when some node of the tree other than `except` has `path`. Paths
/// that differ only in letter case count as the same: the servers compare
/// them so.
bool equipmentPathExists(const EquipmentTree &tree,
                         const QString &path,
                         const EquipmentNode *except = nullptr);

/// The identifier a node shows: its path without its parent's path and
/// without separators (for a top-level node the whole path without "`").
QString equipmentIdentifier(const QString &path, const QString &parentPath);

/// The image of a node of `level` (0 for top level): the level reduced by 7
/// until it is at most 7; one less in a tree of all equipment (whose extra
/// root counts as level 0).
int equipmentImageIndex(int level, bool allEquipmentTree = false);

/// Sets the image of `node` and of every node below it by the level rule.
void setEquipmentImages(EquipmentTree &tree, EquipmentNode *node, bool allEquipmentTree = false);

/// The words of a user-groups text (separators blank, comma, semicolon).
QStringList groupWords(const QString &groups);

/// True when `group` (in decimal) is one of the words of `groups`.
bool groupsContain(const QString &groups, int group);

/// The groups of a descendant after spreading `from` to it: `own` unchanged
/// plus "," + each word of `from` it lacks; `from` itself when `own` is empty.
QString mergeGroups(const QString &own, const QString &from);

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

#pragma once

#include "core/common/result.h"

#include <QString>

#include <functional>

class Connection;
class EquipmentNode;
class EquipmentTree;
class StructureOps;

/// What became of a node offered by the add dialog.
enum class AppendOutcome {
    Added, ///< written and in the tree
    Refused, ///< a warning was shown; the dialog stays open
    Failed, ///< "Невозможно добавить объект" was shown; the dialog closes
};

/// Adds a node below `parent` (top level for null): an empty name warns "Не
/// указано название объекта"; the identifier is checked by
/// CheckObjectIdentifier against every node of the tree; texts too long for
/// their columns are refused with a warning naming the value. Then writes it
/// (AddEquipment, an empty code stored as a single blank) and appends the
/// node (code as typed, no user groups). A failing write shows "Невозможно
/// добавить объект" followed by the reason. `added` receives the new node.
AppendOutcome AppendEquipment(EquipmentTree &tree,
                              EquipmentNode *parent,
                              const QString &name,
                              const QString &identifier,
                              const QString &code,
                              StructureOps &ops,
                              EquipmentNode **added = nullptr);

/// Deletes a node with its subtree. A node without an identifier is only
/// taken out of the tree; otherwise asks "Удалить объект <name> ?" and on OK
/// deletes the rows of the subtree (DeleteEquipment) and then the nodes. True
/// when the node went; false when cancelled.
Result<bool> DeleteEquipmentNode(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops);

/// Writes the in-place edit of a node: its columns (name, identifier, code,
/// groups) against the identifier and name it had when editing began. Nothing
/// happens for an empty remembered identifier. A changed identifier is asked
/// about ("ВНИМАНИЕ!") and checked as for a new node; on Cancel or a failed
/// check the node's columns go back to what is stored and false is returned.
/// When the identifier or name changed, every descendant's path and full
/// description are rewritten from the new ones. All new rows are checked
/// against their columns before the first is written; a refusal restores the
/// columns and returns the error.
Result<bool> ApplyEquipmentEdit(EquipmentTree &tree,
                                EquipmentNode *node,
                                const QString &oldIdentifier,
                                const QString &oldName,
                                StructureOps &ops);

/// Spreads the user groups of `node` (its column "Группы пользователей") to
/// every descendant: a descendant without groups takes the list as it is,
/// else gets each missing word appended as "," + word; changed descendants
/// are written. Nothing happens when the node's groups are empty.
Status SpreadUserGroups(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops);

/// True when `source` may be moved under `target`: there is a target, it is
/// neither the source, nor in its subtree, nor its parent.
bool CanMoveEquipment(const EquipmentNode *source, const EquipmentNode *target);

/// The path of a node with `identifier` below `parentPath` that no node has
/// yet: on a collision the counter (0, then 1, 2, ...) is appended to the
/// identifier, the digits accumulating (X0, X01, X012). `identifier` receives
/// the identifier used.
QString UniqueEquipmentPath(const QString &parentPath,
                            QString &identifier,
                            const std::function<bool(const QString &path)> &exists);

/// Moves `source` with its subtree under `target` after the question "Переместить
/// узел ..." ("Внимание!"): new unique path and full description, the rows of
/// the subtree rewritten, the node made the target's last child and the
/// images of its subtree set by level. False when the move is not allowed or
/// cancelled.
Result<bool> MoveEquipmentNode(EquipmentTree &tree,
                               EquipmentNode *source,
                               EquipmentNode *target,
                               StructureOps &ops);

/// Pastes a copy of `source` and its subtree under `target` after the
/// question "Добавить узел ..." ("Внимание!"). Pasting a node into itself or
/// into its own subtree is refused with "Нельзя добавлять узел сам в себя".
/// Each copy gets a unique path, the source's name, identifier and code and no
/// user groups. `copy` receives the new top node. False when refused or
/// cancelled.
Result<bool> PasteEquipmentNode(EquipmentTree &tree,
                                EquipmentNode *source,
                                EquipmentNode *target,
                                StructureOps &ops,
                                EquipmentNode **copy = nullptr);

/// "Обновить имена": rewrites FULLDESCRIPTION of EQUIPMENT from the full
/// descriptions the tree holds (rows without a node are left).
Status UpdateEquipmentNames(const EquipmentTree &tree, Connection &connection);

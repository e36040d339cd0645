#pragma once

#include "core/common/result.h"

#include <QString>

#include <functional>

class Connection;
class EquipmentNode;
class EquipmentTree;
class StructureOps;

/// Adds a node below `parent` (top level for null): an empty name is refused
/// with "Не указано название объекта"; the identifier is checked by
/// CheckObjectIdentifier against every node of the tree; texts too long for
/// their columns are refused naming the value. Then writes it (AddEquipment,
/// an empty code stored as a single blank) and appends the node (code as
/// typed, no user groups). Returns the new node. Refusals leave the add
/// dialog open; a failing write is the error "Невозможно добавить объект"
/// followed by the reason, and the dialog closes.
Result<EquipmentNode *> appendEquipment(EquipmentTree &tree,
                                        EquipmentNode *parent,
                                        const QString &name,
                                        const QString &identifier,
                                        const QString &code,
                                        StructureOps &ops);

/// True when the node has an identifier, so that deleting it deletes rows:
/// the page then asks "Удалить объект <name> ?" ("Удаление") first.
bool equipmentNodeStored(const EquipmentNode *node);

/// Deletes a node with its subtree: the rows of the subtree
/// (DeleteEquipment) when the node is stored, then the nodes. A node without
/// an identifier is only taken out of the tree.
Status deleteEquipmentNode(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops);

/// True when the in-place edit of a node changed its identifier (against the
/// non-empty one remembered when editing began): the page then asks
/// "ВНИМАНИЕ!" before applyEquipmentEdit, and on Cancel calls
/// restoreEquipmentColumns.
bool equipmentEditChangesIdentifier(const EquipmentNode *node, const QString &oldIdentifier);

/// Puts the node's columns back to what is stored: the given identifier and
/// name, its code and user groups.
void restoreEquipmentColumns(EquipmentTree &tree,
                             EquipmentNode *node,
                             const QString &identifier,
                             const QString &name);

/// Writes the in-place edit of a node: its columns (name, identifier, code,
/// groups) against the identifier and name it had when editing began. Nothing
/// happens (false) for an empty remembered identifier. A changed identifier
/// is checked as for a new node; a refusal puts the node's columns back to
/// what is stored and is returned.
/// When the identifier or name changed, every descendant's path and full
/// description are rewritten from the new ones. All new rows are checked
/// against their columns before the first is written; a refusal restores the
/// columns and returns the error.
Result<bool> applyEquipmentEdit(EquipmentTree &tree,
                                EquipmentNode *node,
                                const QString &oldIdentifier,
                                const QString &oldName,
                                StructureOps &ops);

/// Spreads the user groups of `node` (its column "Группы пользователей") to
/// every descendant: a descendant without groups takes the list as it is,
/// else gets each missing word appended as "," + word; changed descendants
/// are written. Nothing happens when the node's groups are empty.
Status spreadUserGroups(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops);

/// True when `source` may be moved under `target`: there is a target, it is
/// neither the source, nor in its subtree, nor its parent.
bool canMoveEquipment(const EquipmentNode *source, const EquipmentNode *target);

/// The path of a node with `identifier` below `parentPath` that no node has
/// yet: on a collision the counter (0, then 1, 2, ...) is appended to the
/// identifier, the digits accumulating (X0, X01, X012). `identifier` receives
/// the identifier used.
QString uniqueEquipmentPath(const QString &parentPath,
                            QString &identifier,
                            const std::function<bool(const QString &path)> &exists);

/// Moves `source` with its subtree under `target` (the page asks "Переместить
/// узел ..." ("Внимание!") first): new unique path and full description, the
/// rows of the subtree rewritten, the node made the target's last child and
/// the images of its subtree set by level. False when the move is not
/// allowed (canMoveEquipment).
Result<bool> moveEquipmentNode(EquipmentTree &tree,
                               EquipmentNode *source,
                               EquipmentNode *target,
                               StructureOps &ops);

/// The check before pasting: pasting a node into itself or into its own
/// subtree is refused with the error "Нельзя добавлять узел сам в себя".
Status canPasteEquipment(const EquipmentNode *source, const EquipmentNode *target);

/// Pastes a copy of `source` and its subtree under `target` (the page asks
/// "Добавить узел ..." ("Внимание!") first, after canPasteEquipment). Each
/// copy gets a unique path, the source's name, identifier and code and no
/// user groups. Returns the new top node; null without a source or target.
Result<EquipmentNode *> pasteEquipmentNode(EquipmentTree &tree,
                                           EquipmentNode *source,
                                           EquipmentNode *target,
                                           StructureOps &ops);

/// "Обновить имена": rewrites FULLDESCRIPTION of EQUIPMENT from the full
/// descriptions the tree holds (rows without a node are left).
Status updateEquipmentNames(const EquipmentTree &tree, Connection &connection);

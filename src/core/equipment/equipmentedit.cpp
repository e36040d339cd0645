/*
 * Edits the equipment tree and its stored rows together: adding, deleting, re-identifying or
 * renaming, moving and copying nodes, and spreading user groups down a subtree. A node's path is
 * its parent's path plus its identifier and kPathSeparator, and its full description is built the
 * same way from names, so changing one node changes the leading part of every descendant's path
 * and description. Multi-row changes first build a plan of Planned rows and run checkEquipmentRow
 * on all of them. Only then do they write through StructureOps, updating each node's record right
 * after its own row is written.
 */
#include "core/equipment/equipmentedit.h"

#include "core/equipment/equipmenttree.h"
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/structureops.h"

#include <QHash>
#include <QSet>

namespace {

/// One row to rewrite: the node, its stored path and the new values.
struct Planned
{
    EquipmentNode *node;
    // The path the row is stored under now. UpdateEquipment finds the row by it, so it is captured
    // before anything changes.
    QString oldPath;
    EquipmentRow row;
};

// Every planned row is checked before any is written, so one bad value refuses the whole change
// instead of leaving it half done.
Status checkAll(const QList<Planned> &plan)
{
    for (const Planned &p : plan) {
        if (Status st = checkEquipmentRow(p.row); !st)
            return st;
    }
    return {};
}

/// Sends the planned updates in order; each node takes its new record as
/// soon as its row is written.
Status writeAll(EquipmentTree &tree, const QList<Planned> &plan, StructureOps &ops)
{
    // Stops at the first failed update; rows written before it, and their nodes, keep the new
    // values.
    for (const Planned &p : plan) {
        const EquipmentRow &r = p.row;
        if (Status st = ops.UpdateEquipment(
                p.oldPath, r.FullPath, r.Usergroups, r.Code, r.Description, r.FullDescription);
            !st)
            return st;
        // The node's record changes only after its row was written, so the tree and the table
        // agree row by row.
        p.node->info.FullPath = r.FullPath;
        p.node->info.FullDescription = r.FullDescription;
        p.node->info.Code = r.Code;
        p.node->info.UserGroups = r.Usergroups;
        tree.notifyChanged(p.node);
    }
    return {};
}

/// The descendants of `node` rewritten below a new path and full description:
/// the leading old path and old full description replaced by the new ones.
void planDescendants(EquipmentNode *node,
                     const QString &oldPath,
                     const QString &newPath,
                     const QString &oldFull,
                     const QString &newFull,
                     QList<Planned> &plan)
{
    // Visits the nodes from next() onward for as long as `node` contains them. Example: a
    // descendant stored as oldPath + "X" + separator becomes newPath + "X" + separator, and its
    // full description is rewritten the same way.
    for (EquipmentNode *d = node->next(); d && node->contains(d); d = d->next()) {
        QString path = d->info.FullPath;
        // A path that does not start with the old prefix is left as it is, but the row is still
        // planned with its current values.
        if (path.startsWith(oldPath))
            path = newPath + path.mid(oldPath.size());
        QString full = d->info.FullDescription;
        if (full.startsWith(oldFull))
            full = newFull + full.mid(oldFull.size());
        // Descendants keep their stored code and user groups; only the path and the full
        // description change.
        plan.append({d,
                     d->info.FullPath,
                     EquipmentRow {path, full, d->name(), d->info.Code, d->info.UserGroups}});
    }
}

} // namespace

// Puts the saved identifier and name back into the visible cells and resets the code and groups
// cells from the stored record. This undoes an edit that was refused.
void restoreEquipmentColumns(EquipmentTree &tree,
                             EquipmentNode *node,
                             const QString &identifier,
                             const QString &name)
{
    tree.setCell(node, kColumnIdentifier, identifier);
    tree.setCell(node, kColumnName, name);
    tree.setCell(node, kColumnCode, node->info.Code);
    tree.setCell(node, kColumnGroups, node->info.UserGroups);
}

Result<EquipmentNode *> appendEquipment(EquipmentTree &tree,
                                        EquipmentNode *parent,
                                        const QString &name,
                                        const QString &identifier,
                                        const QString &code,
                                        StructureOps &ops)
{
    // A blank name is refused before any check or write.
    if (name.trimmed().isEmpty())
        return makeRefusal(QStringLiteral(u"Не указано название объекта"));
    // The new path is the parent's path plus the identifier and a separator; a top-level node
    // starts from an empty path.
    const QString path = (parent ? parent->info.FullPath : QString()) + identifier + kPathSeparator;
    const QString full
        = (parent ? parent->info.FullDescription : QString()) + name + kPathSeparator;
    if (Status st = CheckObjectIdentifier(
            identifier, path, [&tree](const QString &p) { return equipmentPathExists(tree, p); });
        !st)
        return st.error();
    // An empty code is stored as a single blank, but the node itself keeps the empty code in its
    // cells and record.
    const QString storedCode = code.isEmpty() ? QStringLiteral(" ") : code;
    if (Status st = checkEquipmentRow({path, full, name, storedCode, QString()}); !st)
        return asRefusal(st.error());
    if (Status st = ops.AddEquipment(name, path, storedCode, full); !st)
        return makeError(QStringLiteral(u"Невозможно добавить объект"), st.error().text());
    // Depth below the root picks the node's image: 0 for a top-level node.
    const int level = parent ? parent->level() + 1 : 0;
    return tree.appendNode(parent,
                           {name, identifier, code, QString()},
                           TEQInfo {path, full, code, QString()},
                           equipmentImageIndex(level));
}

bool equipmentNodeStored(const EquipmentNode *node)
{
    // A node with a blank identifier has no stored row.
    return node && !node->identifier().trimmed().isEmpty();
}

// A null node succeeds without doing anything. The row is deleted before the node is removed, so a
// failed delete leaves the node in the tree.
Status deleteEquipmentNode(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops)
{
    if (!node)
        return {};
    if (equipmentNodeStored(node)) {
        if (Status st = ops.DeleteEquipment(node->info.FullPath); !st)
            return st;
    }
    tree.removeNode(node);
    return {};
}

bool equipmentEditChangesIdentifier(const EquipmentNode *node, const QString &oldIdentifier)
{
    return node && !oldIdentifier.isEmpty() && node->identifier() != oldIdentifier;
}

// The node's cells already hold the edited identifier and name; info still holds the stored path
// and description. Returns false, changing nothing, when there is no node or no old identifier.
Result<bool> applyEquipmentEdit(EquipmentTree &tree,
                                EquipmentNode *node,
                                const QString &oldIdentifier,
                                const QString &oldName,
                                StructureOps &ops)
{
    if (!node || oldIdentifier.isEmpty())
        return false;
    const EquipmentNode *parent = node->parent();
    const QString identifier = node->identifier();
    const QString name = node->name();
    const QString newPath
        = (parent ? parent->info.FullPath : QString()) + identifier + kPathSeparator;
    const QString newFull
        = (parent ? parent->info.FullDescription : QString()) + name + kPathSeparator;
    const bool idChanged = identifier != oldIdentifier;
    if (idChanged) {
        // Uniqueness is checked only when the identifier changed. Passing `node` to the lookup
        // keeps its own current path from counting as taken.
        if (Status st = CheckObjectIdentifier(
                identifier,
                newPath,
                [&tree, node](const QString &p) { return equipmentPathExists(tree, p, node); });
            !st) {
            restoreEquipmentColumns(tree, node, oldIdentifier, oldName);
            return st.error();
        }
    }
    const QString oldPath = node->info.FullPath;
    const QString oldFull = node->info.FullDescription;
    QList<Planned> plan;
    // Code and groups are taken from the cells, so edits to them go out in the same update.
    plan.append(
        {node,
         oldPath,
         EquipmentRow {
             newPath, newFull, name, node->cells[kColumnCode], node->cells[kColumnGroups]}});
    // Descendants are rewritten only when the identifier or name changed; an edit to code or
    // groups alone writes just this node.
    if (idChanged || name != oldName)
        planDescendants(node, oldPath, newPath, oldFull, newFull, plan);
    if (Status st = checkAll(plan); !st) {
        // A refused check restores the cells. A failed write below does not, and the rows written
        // before the failure keep their new values.
        restoreEquipmentColumns(tree, node, oldIdentifier, oldName);
        return st.error();
    }
    if (Status st = writeAll(tree, plan, ops); !st)
        return st.error();
    return true;
}

Status spreadUserGroups(EquipmentTree &tree, EquipmentNode *node, StructureOps &ops)
{
    // Does nothing when the node's groups cell holds no group words.
    if (!node || groupWords(node->cells[kColumnGroups]).isEmpty())
        return {};
    const QString groups = node->cells[kColumnGroups];
    QList<Planned> plan;
    for (EquipmentNode *d = node->next(); d && node->contains(d); d = d->next()) {
        // Each descendant's groups are merged with the node's. A descendant the merge leaves
        // unchanged is skipped, so only rows that really change are written.
        const QString merged = mergeGroups(d->cells[kColumnGroups], groups);
        if (merged == d->cells[kColumnGroups])
            continue;
        plan.append({d,
                     d->info.FullPath,
                     EquipmentRow {d->info.FullPath,
                                   d->info.FullDescription,
                                   d->name(),
                                   d->cells[kColumnCode],
                                   merged}});
    }
    if (Status st = checkAll(plan); !st)
        return st;
    // Paths stay the same here, so only the groups in each node's record and cell are updated
    // after its row is written.
    for (const Planned &p : std::as_const(plan)) {
        const EquipmentRow &r = p.row;
        if (Status st = ops.UpdateEquipment(
                p.oldPath, r.FullPath, r.Usergroups, r.Code, r.Description, r.FullDescription);
            !st)
            return st;
        p.node->info.UserGroups = r.Usergroups;
        tree.setCell(p.node, kColumnGroups, r.Usergroups);
    }
    return {};
}

bool canMoveEquipment(const EquipmentNode *source, const EquipmentNode *target)
{
    // Refuses moving a node onto itself, into its own subtree, or onto the parent it already has.
    return source && target && target != source && !source->contains(target)
           && target != source->parent();
}

QString uniqueEquipmentPath(const QString &parentPath,
                            QString &identifier,
                            const std::function<bool(const QString &path)> &exists)
{
    // `identifier` is in and out. Digits accumulate while the path is taken: for "P" taken, the
    // tries go "P0", then "P01", then "P012", because each counter value is appended to the
    // previous try.
    QString path = parentPath + identifier + kPathSeparator;
    for (int counter = 0; exists(path); ++counter) {
        const QString digits = QString::number(counter);
        path.chop(1);
        path += digits + kPathSeparator;
        identifier += digits;
    }
    return path;
}

Result<bool> moveEquipmentNode(EquipmentTree &tree,
                               EquipmentNode *source,
                               EquipmentNode *target,
                               StructureOps &ops)
{
    // Returns false, changing nothing, when the move is not allowed. The new identifier is made
    // unique against every path in the tree.
    if (!canMoveEquipment(source, target))
        return false;
    QString identifier = source->identifier();
    const QString newPath
        = uniqueEquipmentPath(target->info.FullPath, identifier, [&tree](const QString &p) {
              return equipmentPathExists(tree, p);
          });
    const QString newFull = target->info.FullDescription + source->name() + kPathSeparator;
    const QString oldPath = source->info.FullPath;
    const QString oldFull = source->info.FullDescription;
    QList<Planned> plan;
    plan.append(
        {source,
         oldPath,
         EquipmentRow {
             newPath, newFull, source->name(), source->info.Code, source->info.UserGroups}});
    planDescendants(source, oldPath, newPath, oldFull, newFull, plan);
    if (Status st = checkAll(plan); !st)
        return st.error();
    // The identifier cell is updated before the writes, so the visible identifier matches the new
    // path.
    tree.setCell(source, kColumnIdentifier, identifier);
    if (Status st = writeAll(tree, plan, ops); !st)
        return st.error();
    // The node moves in the tree only after all rows are written; a failed write leaves it under
    // its old parent.
    tree.moveNode(source, target);
    setEquipmentImages(tree, source);
    return true;
}

Status canPasteEquipment(const EquipmentNode *source, const EquipmentNode *target)
{
    if (source && target && source->contains(target))
        return makeError(QStringLiteral(u"Нельзя добавлять узел сам в себя"));
    return {};
}

Result<EquipmentNode *> pasteEquipmentNode(EquipmentTree &tree,
                                           EquipmentNode *source,
                                           EquipmentNode *target,
                                           StructureOps &ops)
{
    // A missing source or target gives nullptr rather than an error.
    if (!source || !target)
        return nullptr;
    if (Status st = canPasteEquipment(source, target); !st)
        return st.error();

    // Plan every copy first: unique paths against the tree and the copies
    // planned before, then the column checks, then the writes.
    struct Copy
    {
        const EquipmentNode *from;
        int parent; ///< index of the parent copy, -1 for the target
        QString identifier;
        QString path;
        QString full;
    };
    // Paths are compared in lower case, so uniqueness ignores letter case. Each planned copy's
    // path is added too, so copies cannot collide with one another.
    QSet<QString> taken;
    tree.forEach([&taken](EquipmentNode *n) { taken.insert(n->info.FullPath.toLower()); });
    QList<Copy> plan;
    // A parent is planned before its children, so a child's parent index always points to an
    // earlier entry. The write loop relies on this when it reads made[c.parent].
    std::function<void(const EquipmentNode *, int)> planNode = [&](const EquipmentNode *from,
                                                                   int parent) {
        const QString parentPath = parent < 0 ? target->info.FullPath : plan[parent].path;
        const QString parentFull = parent < 0 ? target->info.FullDescription : plan[parent].full;
        QString identifier = from->identifier();
        const QString path
            = uniqueEquipmentPath(parentPath, identifier, [&taken](const QString &p) {
                  return taken.contains(p.toLower());
              });
        taken.insert(path.toLower());
        plan.append({from, parent, identifier, path, parentFull + from->name() + kPathSeparator});
        const int self = static_cast<int>(plan.size()) - 1;
        for (int i = 0; i < from->childCount(); ++i)
            planNode(from->child(i), self);
    };
    planNode(source, -1);
    // Every row is checked before the first AddEquipment.
    for (const Copy &c : std::as_const(plan)) {
        if (Status st
            = checkEquipmentRow({c.path, c.full, c.from->name(), c.from->info.Code, QString()});
            !st)
            return st.error();
    }

    QList<EquipmentNode *> made;
    made.reserve(plan.size());
    // Copies are added in plan order and carry the source's code but no user groups. A failure
    // part-way leaves the earlier copies in both the database and the tree.
    for (const Copy &c : std::as_const(plan)) {
        const QString &code = c.from->info.Code;
        if (Status st = ops.AddEquipment(c.from->name(), c.path, code, c.full); !st)
            return st.error();
        EquipmentNode *parent = c.parent < 0 ? target : made[c.parent];
        made.append(tree.appendNode(parent,
                                    {c.from->name(), c.identifier, code, QString()},
                                    TEQInfo {c.path, c.full, code, QString()},
                                    equipmentImageIndex(parent->level() + 1)));
    }
    // The first entry is the copy of `source` itself, placed under the target.
    return made.value(0);
}

Status updateEquipmentNames(const EquipmentTree &tree, Connection &connection)
{
    // Delegates the full-description update for the Equipment table to UpdateFullDescription,
    // using this tree.
    return UpdateFullDescription(tree, connection, QStringLiteral("Equipment"));
}

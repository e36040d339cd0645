/*
 * Edits the journal tree and its MAGS rows together. Each operation first checks its input, then
 * writes through StructureOps, and only after a successful write changes the in-memory JournalTree
 * and its icons, so a refused or failed write leaves the tree as it was (RenameJournal's final
 * rewrite aside). Paths and descriptions are built by appending a segment and the separator to the
 * parent's.
 */
#include "core/journal/journaledit.h"

#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"

Status checkNewJournal(const QString &name, const QString &identifier)
{
    if (name.isEmpty())
        return makeRefusal(QStringLiteral(u"Не указано название журнала"));
    if (identifier.isEmpty())
        return makeRefusal(QStringLiteral(u"Не указан идентификатор журнала"));
    if (!IsValidIdentifier(identifier))
        return makeRefusal(
            QStringLiteral(u"Идентификатор должен содержать только буквы латинского алфавита"));
    return {};
}

Result<JournalNode *> AddJournal(JournalTree &tree,
                                 JournalNode *parent,
                                 const QString &name,
                                 const QString &identifier,
                                 StructureOps &ops)
{
    if (Status st = checkNewJournal(name, identifier); !st)
        return st.error();
    TInfo info;
    if (parent) {
        // A child shows its family's extension table only in memory; InsertMags is not given it.
        info.FullPath = parent->info.FullPath + identifier + kPathSeparator;
        info.FullDescription = parent->info.FullDescription + name + kPathSeparator;
        info.ExtTable = parent->info.ExtTable;
    } else {
        info.FullPath = identifier + kPathSeparator;
        info.FullDescription = name + kPathSeparator;
    }
    // Besides the path lookup, every node is compared ignoring letter case, so "OPER`" and "oper`"
    // collide.
    bool duplicate = FindNodeByPath(tree.firstNode(), info.FullPath) != nullptr;
    tree.forEach([&](JournalNode *n) {
        if (n->info.FullPath.compare(info.FullPath, Qt::CaseInsensitive) == 0)
            duplicate = true;
    });
    if (duplicate)
        return makeRefusal(QStringLiteral(u"Идентификатор не уникален"));
    // Top-level journals have level 0, and a child has one more than its parent.
    const int level = parent ? parent->level() + 1 : 0;
    if (Status st = ops.InsertMags(name, info.FullPath, level, info.FullDescription); !st)
        return makeError(QStringLiteral(u"Невозможно добавить журнал"), st.error().text());
    JournalNode *node = tree.appendNode(parent, name, info);
    SetTreeIcons(tree);
    return node;
}

Status
RenameJournal(JournalTree &tree, JournalNode *node, const QString &newName, StructureOps &ops)
{
    if (!node || newName == node->text)
        return {};
    const QString oldDescription = node->info.FullDescription;
    const QString newDescription
        = (node->parent() ? node->parent()->info.FullDescription : QString()) + newName
          + kPathSeparator;
    // Every description of the subtree must still fit its column.
    QList<JournalNode *> subtree;
    // Collects the node and the nodes after it in walk order while they lie inside it; the loop
    // stops at the first following node outside it.
    for (JournalNode *n = node; n && node->contains(n); n = n->next())
        subtree << n;
    for (const JournalNode *n : std::as_const(subtree)) {
        if (!n->info.FullDescription.startsWith(oldDescription))
            continue;
        // The new length swaps the old prefix for the new one: renaming "A`" (2) to "ABC`" (4)
        // makes a descendant "A`X`" 4 - 2 + 4 = 6 characters, checked against the 150 limit.
        const qsizetype size
            = n->info.FullDescription.size() - oldDescription.size() + newDescription.size();
        if (size > columnsize::kMagsFullDescription)
            return makeError(
                QStringLiteral(u"Полное название журнала длиннее %1 символов: \"%2\"")
                    .arg(columnsize::kMagsFullDescription)
                    .arg(newDescription + n->info.FullDescription.mid(oldDescription.size())));
    }
    // The row keeps the extension table it holds itself: a journal below the
    // top level shows its family's table in memory but stores none.
    const Result<Rows> own = ops.connection().select(
        QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH = ?"), {node->info.FullPath});
    if (!own)
        return own.error();
    // When no MAGS row is found, the table name is empty.
    const QString storedTable
        = own->isEmpty() ? QString() : own->text(0, QStringLiteral("EXTTABLE")).trimmed();
    if (Status st = ops.UpdateMags(node->info.FullPath, newName, storedTable); !st)
        return st;
    for (JournalNode *n : std::as_const(subtree)) {
        if (n->info.FullDescription.startsWith(oldDescription)) {
            n->info.FullDescription
                = newDescription + n->info.FullDescription.mid(oldDescription.size());
            tree.notifyChanged(n);
        }
    }
    node->text = newName;
    tree.notifyChanged(node);
    // By here the tree is already renamed in memory, so an error from this rewrite leaves the tree
    // and the stored descriptions apart.
    return UpdateFullDescription(tree, ops.connection(), QStringLiteral("Mags"));
}

Status DeleteJournal(JournalTree &tree, JournalNode *node, StructureOps &ops)
{
    if (!node)
        return {};
    // Only a top-level journal names the family's extension table for deletion; a lower journal
    // passes an empty name, so the shared table stays.
    const QString table = node->isTopLevel() ? node->info.ExtTable : QString();
    if (Status st = ops.CascadingDelete(node->info.FullPath, table); !st)
        return st;
    tree.removeNode(node);
    SetTreeIcons(tree);
    return {};
}

#include "core/equipment/equipmenttree.h"

#include "core/journal/journalpath.h"
#include "core/sql/dataset.h"

#include <QRegularExpression>

void EquipmentTree::setCell(EquipmentNode *node, int column, const QString &text)
{
    if (!node || column < 0 || column >= kEquipmentColumnCount)
        return;
    if (node->cells[static_cast<size_t>(column)] == text)
        return;
    node->cells[static_cast<size_t>(column)] = text;
    notifyChanged(node);
}

bool EquipmentPathExists(const EquipmentTree &tree,
                         const QString &path,
                         const EquipmentNode *except)
{
    for (EquipmentNode *n = tree.firstNode(); n; n = n->next()) {
        if (n != except && n->info.FullPath.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString EquipmentIdentifier(const QString &path, const QString &parentPath)
{
    QString id = (!parentPath.isEmpty() && path.startsWith(parentPath))
                     ? path.mid(parentPath.size())
                     : path;
    id.remove(kPathSeparator);
    return id;
}

int EquipmentImageIndex(int level, bool allEquipmentTree)
{
    int image = std::max(level, 0);
    while (image > 7)
        image -= 7;
    return allEquipmentTree ? image - 1 : image;
}

void SetEquipmentImages(EquipmentTree &tree, EquipmentNode *node, bool allEquipmentTree)
{
    if (!node)
        return;
    const EquipmentNode *stop = nullptr;
    for (const EquipmentNode *n = node; n && !stop; n = n->parent()) {
        const int r = n->row();
        EquipmentNode *owner = n->parent();
        EquipmentNode *sibling = owner ? owner->child(r + 1) : tree.topLevelNode(r + 1);
        if (sibling)
            stop = sibling;
    }
    for (EquipmentNode *n = node; n && n != stop; n = n->next()) {
        const int image = EquipmentImageIndex(n->level(), allEquipmentTree);
        if (n->imageIndex != image) {
            n->imageIndex = image;
            tree.notifyChanged(n);
        }
    }
}

QStringList GroupWords(const QString &groups)
{
    static const QRegularExpression separators(QStringLiteral("[ ,;]"));
    return groups.split(separators, Qt::SkipEmptyParts);
}

bool GroupsContain(const QString &groups, int group)
{
    return GroupWords(groups).contains(QString::number(group));
}

QString MergeGroups(const QString &own, const QString &from)
{
    if (GroupWords(own).isEmpty())
        return from;
    const QStringList mine = GroupWords(own);
    QString merged = own;
    QStringList added;
    for (const QString &word : GroupWords(from)) {
        if (!mine.contains(word) && !added.contains(word)) {
            merged += QLatin1Char(',') + word;
            added << word;
        }
    }
    return merged;
}

Status
LoadEquipmentTree(EquipmentTree &tree, Dataset &equipment, const EquipmentLoadOptions &options)
{
    const int cPath = equipment.fieldIndex(QStringLiteral("FULLPATH"));
    const int cName = equipment.fieldIndex(QStringLiteral("DESCRIPTION"));
    const int cCode = equipment.fieldIndex(QStringLiteral("CODE"));
    const int cFull = equipment.fieldIndex(QStringLiteral("FULLDESCRIPTION"));
    const int cGroups = equipment.fieldIndex(QStringLiteral("USERGROUPS"));
    if (equipment.isOpen() && (cPath < 0 || cName < 0))
        return makeError(QStringLiteral(u"Набор данных оборудования не содержит полей "
                                        u"FULLPATH и DESCRIPTION"));
    auto text = [&equipment](int row, int column) {
        if (column < 0)
            return QString();
        const QVariant v = equipment.value(row, column);
        return v.isNull() ? QString() : v.toString();
    };
    tree.rebuild([&] {
        tree.clear();
        EquipmentNode *root = nullptr;
        if (options.allEquipmentRoot)
            root = tree.appendNode(nullptr, {kAllEquipmentCaption}, TEQInfo(), kAllEquipmentImage);
        if (!equipment.isOpen())
            return;
        // Rows come sorted by path, so the parent of a row is the last node
        // added or one of its ancestors: one pass, one walk up per row.
        EquipmentNode *last = nullptr;
        int lastLevel = 0;
        const int rows = equipment.recordCount();
        for (int r = 0; r < rows; ++r) {
            EquipmentNodeData data;
            TEQInfo &info = data.info;
            info.UserGroups = text(r, cGroups);
            if (options.hideFromGroup && GroupsContain(info.UserGroups, *options.hideFromGroup))
                continue;
            info.FullPath = text(r, cPath).trimmed();
            QString name = text(r, cName).trimmed();
            info.Code = text(r, cCode);
            EquipmentNode *parent = last;
            int level = lastLevel;
            for (; parent; parent = parent->parent(), --level) {
                const QString &p = parent->info.FullPath;
                if (!p.isEmpty() && info.FullPath.startsWith(p))
                    break;
            }
            const QString &parentDescription = parent ? parent->info.FullDescription : QString();
            info.FullDescription.reserve(parentDescription.size() + name.size() + 1);
            info.FullDescription.append(parentDescription).append(name).append(kPathSeparator);
            if (cFull >= 0 && text(r, cFull).isEmpty() && equipment.moveTo(r) && equipment.edit()) {
                // Only the session's copy is completed here (never the table): a
                // refused value leaves the row as it was read.
                Status st
                    = equipment.setValue(equipment.fields().at(cFull).name, info.FullDescription);
                if (st)
                    st = equipment.post();
                else
                    equipment.cancel();
                ignoreResult(st, "fills the session's copy only; the tree has the value");
            }
            data.cells[kColumnIdentifier]
                = EquipmentIdentifier(info.FullPath, parent ? parent->info.FullPath : QString());
            data.cells[kColumnCode] = info.Code;
            data.cells[kColumnGroups] = info.UserGroups;
            data.cells[kColumnName] = std::move(name);
            EquipmentNode *owner = parent ? parent : root;
            // Below the extra root every level counts one more.
            const int nodeLevel = parent ? level + 1 : (root ? 1 : 0);
            data.imageIndex = EquipmentImageIndex(nodeLevel, options.allEquipmentRoot);
            last = tree.appendNode(owner, std::move(data));
            lastLevel = nodeLevel;
        }
    });
    return {};
}

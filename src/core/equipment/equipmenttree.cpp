#include "core/equipment/equipmenttree.h"

#include "core/journal/journalpath.h"
#include "core/sql/dataset.h"

#include <QRegularExpression>

QString EquipmentNode::identifier() const
{
    if (identifierKept)
        return cells[kColumnIdentifier];
    const EquipmentNode *up = parent();
    return equipmentIdentifier(info.FullPath, up ? up->info.FullPath : QString());
}

QString EquipmentNode::cell(int column) const
{
    if (column == kColumnIdentifier)
        return identifier();
    if (column < 0 || column >= kEquipmentColumnCount)
        return QString();
    return cells[static_cast<size_t>(column)];
}

void EquipmentTree::setCell(EquipmentNode *node, int column, const QString &text)
{
    if (!node || column < 0 || column >= kEquipmentColumnCount)
        return;
    if (node->cell(column) == text)
        return;
    node->cells[static_cast<size_t>(column)] = text;
    if (column == kColumnIdentifier)
        node->identifierKept = true;
    notifyChanged(node);
}

bool equipmentPathExists(const EquipmentTree &tree,
                         const QString &path,
                         const EquipmentNode *except)
{
    for (EquipmentNode *n = tree.firstNode(); n; n = n->next()) {
        if (n != except && n->info.FullPath.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString equipmentIdentifier(const QString &path, const QString &parentPath)
{
    const QStringView rest = (!parentPath.isEmpty() && path.startsWith(parentPath))
                                 ? QStringView(path).mid(parentPath.size())
                                 : QStringView(path);
    const qsizetype separators = rest.count(kPathSeparator);
    if (separators == 0)
        return rest.size() == path.size() ? path : rest.toString();
    // One allocation for the identifier, the separators left out.
    QString id(rest.size() - separators, Qt::Uninitialized);
    QChar *out = id.data();
    for (const QChar ch : rest) {
        if (ch != kPathSeparator)
            *out++ = ch;
    }
    return id;
}

int equipmentImageIndex(int level, bool allEquipmentTree)
{
    int image = std::max(level, 0);
    while (image > 7)
        image -= 7;
    return allEquipmentTree ? image - 1 : image;
}

void setEquipmentImages(EquipmentTree &tree, EquipmentNode *node, bool allEquipmentTree)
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
        const int image = equipmentImageIndex(n->level(), allEquipmentTree);
        if (n->imageIndex != image) {
            n->imageIndex = image;
            tree.notifyChanged(n);
        }
    }
}

QStringList groupWords(const QString &groups)
{
    static const QRegularExpression separators(QStringLiteral("[ ,;]"));
    return groups.split(separators, Qt::SkipEmptyParts);
}

bool groupsContain(const QString &groups, int group)
{
    // The words of groupWords, looked at in place.
    const QString number = QString::number(group);
    qsizetype start = 0;
    const qsizetype n = groups.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && groups[end] != u' ' && groups[end] != u',' && groups[end] != u';')
            ++end;
        if (QStringView(groups).mid(start, end - start) == number)
            return true;
        start = end + 1;
    }
    return false;
}

QString mergeGroups(const QString &own, const QString &from)
{
    if (groupWords(own).isEmpty())
        return from;
    const QStringList mine = groupWords(own);
    QString merged = own;
    QStringList added;
    for (const QString &word : groupWords(from)) {
        if (!mine.contains(word) && !added.contains(word)) {
            merged += QLatin1Char(',') + word;
            added << word;
        }
    }
    return merged;
}

namespace {

/// The text a dataset value holds, without a copy when it is one (the
/// equipment columns are texts); any other value converted into `scratch`.
const QString &textOf(const QVariant &v, QString &scratch)
{
    if (v.metaType() == QMetaType::fromType<QString>())
        return *static_cast<const QString *>(v.constData());
    scratch = v.isNull() ? QString() : v.toString();
    return scratch;
}

/// `s` without leading and trailing blanks; shares `s` when it has none.
QString trimmedText(const QString &s)
{
    if (s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace()))
        return s;
    return s.trimmed();
}

} // namespace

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
    // The full descriptions missing from the dataset are filled in, in
    // memory only: the session's copy, never the table.
    const bool fillDescriptions
        = cFull >= 0 && !equipment.isReadOnly() && !equipment.fields().at(cFull).readOnly;
    tree.rebuild([&] {
        tree.clear();
        EquipmentNode *root = nullptr;
        if (options.allEquipmentRoot)
            root = tree.appendNode(nullptr, {kAllEquipmentCaption}, TEQInfo(), kAllEquipmentImage);
        if (!equipment.isOpen())
            return;
        // Values are read in place (no copies of the row); a column that is
        // absent reads as null. The texts are shared with the dataset.
        QString scratch;
        // Rows come sorted by path, so the parent of a row is the last node
        // added or one of its ancestors: one pass, one walk up per row.
        EquipmentNode *last = nullptr;
        int lastLevel = 0;
        const int rows = equipment.recordCount();
        for (int r = 0; r < rows; ++r) {
            const QString &groups = textOf(equipment.valueRef(r, cGroups), scratch);
            if (options.hideFromGroup && groupsContain(groups, *options.hideFromGroup))
                continue;
            EquipmentNodeData data;
            TEQInfo &info = data.info;
            info.UserGroups = groups;
            info.FullPath = trimmedText(textOf(equipment.valueRef(r, cPath), scratch));
            data.cells[kColumnName] = trimmedText(textOf(equipment.valueRef(r, cName), scratch));
            const QString &name = data.cells[kColumnName];
            info.Code = textOf(equipment.valueRef(r, cCode), scratch);
            EquipmentNode *parent = last;
            int level = lastLevel;
            for (; parent; parent = parent->parent(), --level) {
                const QString &p = parent->info.FullPath;
                if (!p.isEmpty() && info.FullPath.startsWith(p))
                    break;
            }
            const QString &parentDescription = parent ? parent->info.FullDescription : QString();
            // The stored full description is taken as it is when it is the
            // one built here (no new text for it).
            const QString &stored = textOf(equipment.valueRef(r, cFull), scratch);
            const qsizetype size = parentDescription.size() + name.size() + 1;
            if (stored.size() == size && stored.endsWith(kPathSeparator)
                && stored.startsWith(parentDescription)
                && QStringView(stored).mid(parentDescription.size(), name.size()) == name) {
                info.FullDescription = stored;
            } else {
                info.FullDescription.reserve(size);
                info.FullDescription.append(parentDescription).append(name).append(kPathSeparator);
                if (fillDescriptions && stored.isEmpty())
                    equipment.setRowValue(r, cFull, info.FullDescription);
            }
            // The identifier is not made here: EquipmentNode::identifier()
            // reads it from the path when it is shown.
            data.cells[kColumnCode] = info.Code;
            data.cells[kColumnGroups] = info.UserGroups;
            EquipmentNode *owner = parent ? parent : root;
            // Below the extra root every level counts one more.
            const int nodeLevel = parent ? level + 1 : (root ? 1 : 0);
            data.imageIndex = equipmentImageIndex(nodeLevel, options.allEquipmentRoot);
            last = tree.appendNode(owner, std::move(data));
            lastLevel = nodeLevel;
        }
    });
    return {};
}

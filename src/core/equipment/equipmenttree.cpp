#include "core/equipment/equipmenttree.h"

#include "core/journal/journalpath.h"
#include "core/sql/dataset.h"

#include <QRegularExpression>

EquipmentNode *EquipmentNode::parent() const
{
    return (m_parent && !m_parent->m_isRoot) ? m_parent : nullptr;
}

EquipmentNode *EquipmentNode::child(int i) const
{
    if (i < 0 || i >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(i)].get();
}

int EquipmentNode::level() const
{
    int n = 0;
    for (const EquipmentNode *p = parent(); p; p = p->parent())
        ++n;
    return n;
}

EquipmentNode *EquipmentNode::next() const
{
    if (!m_children.empty())
        return m_children.front().get();
    const EquipmentNode *node = this;
    while (node->m_parent) {
        const auto &siblings = node->m_parent->m_children;
        const size_t r = static_cast<size_t>(node->m_row);
        if (r + 1 < siblings.size())
            return siblings[r + 1].get();
        node = node->m_parent;
    }
    return nullptr;
}

bool EquipmentNode::contains(const EquipmentNode *node) const
{
    for (const EquipmentNode *p = node; p; p = p->m_parent) {
        if (p == this)
            return true;
    }
    return false;
}

EquipmentTree::EquipmentTree()
{
    m_root.m_isRoot = true;
}

EquipmentTree::~EquipmentTree() = default;

int EquipmentTree::nodeCount() const
{
    int n = 0;
    for (EquipmentNode *node = firstNode(); node; node = node->next())
        ++n;
    return n;
}

void EquipmentTree::renumber(EquipmentNode *owner, int from)
{
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < owner->m_children.size(); ++i)
        owner->m_children[i]->m_row = static_cast<int>(i);
}

EquipmentNode *EquipmentTree::appendNode(EquipmentNode *parent,
                                         const std::array<QString, kEquipmentColumnCount> &cells,
                                         const TEQInfo &info,
                                         int imageIndex)
{
    EquipmentNode *owner = parent ? parent : &m_root;
    auto node = std::make_unique<EquipmentNode>();
    node->cells = cells;
    node->info = info;
    node->imageIndex = imageIndex;
    node->m_parent = owner;
    const int r = owner->childCount();
    node->m_row = r;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeInserted(parent, r, r);
    owner->m_children.push_back(std::move(node));
    if (m_observer && !m_bulk)
        m_observer->nodesInserted();
    return owner->m_children.back().get();
}

void EquipmentTree::removeNode(EquipmentNode *node)
{
    if (!node || !node->m_parent || node->m_isRoot)
        return;
    EquipmentNode *owner = node->m_parent;
    const int r = node->m_row;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeRemoved(node->parent(), r, r);
    owner->m_children.erase(owner->m_children.begin() + r);
    renumber(owner, r);
    if (m_observer && !m_bulk)
        m_observer->nodesRemoved();
}

bool EquipmentTree::moveNode(EquipmentNode *node, EquipmentNode *newParent)
{
    if (!node || node->m_isRoot || !node->m_parent || (newParent && node->contains(newParent)))
        return false;
    EquipmentNode *from = node->m_parent;
    EquipmentNode *to = newParent ? newParent : &m_root;
    const int r = node->m_row;
    if (from == to && r == to->childCount() - 1)
        return true;
    const int toRow = to->childCount();
    if (m_observer && !m_bulk)
        m_observer->nodeAboutToBeMoved(node->parent(), r, newParent, toRow);
    std::unique_ptr<EquipmentNode> owned = std::move(from->m_children[static_cast<size_t>(r)]);
    from->m_children.erase(from->m_children.begin() + r);
    renumber(from, r);
    owned->m_parent = to;
    owned->m_row = to->childCount();
    to->m_children.push_back(std::move(owned));
    if (m_observer && !m_bulk)
        m_observer->nodeMoved();
    return true;
}

void EquipmentTree::clear()
{
    rebuild([this] { m_root.m_children.clear(); });
}

namespace {

void copyChildren(const EquipmentNode &from, EquipmentTree &tree, EquipmentNode *to)
{
    for (int i = 0; i < from.childCount(); ++i) {
        const EquipmentNode *c = from.child(i);
        EquipmentNode *copy = tree.appendNode(to, c->cells, c->info, c->imageIndex);
        copyChildren(*c, tree, copy);
    }
}

} // namespace

void EquipmentTree::assign(const EquipmentTree &other)
{
    if (&other == this)
        return;
    rebuild([this, &other] {
        m_root.m_children.clear();
        for (int i = 0; i < other.topLevelCount(); ++i) {
            const EquipmentNode *top = other.topLevelNode(i);
            EquipmentNode *copy = appendNode(nullptr, top->cells, top->info, top->imageIndex);
            copyChildren(*top, *this, copy);
        }
    });
}

void EquipmentTree::rebuild(const std::function<void()> &build)
{
    const bool outer = !m_bulk;
    if (outer && m_observer)
        m_observer->treeAboutToBeReset();
    m_bulk = true;
    build();
    if (outer) {
        m_bulk = false;
        if (m_observer)
            m_observer->treeReset();
    }
}

void EquipmentTree::setCell(EquipmentNode *node, int column, const QString &text)
{
    if (!node || column < 0 || column >= kEquipmentColumnCount)
        return;
    if (node->cells[static_cast<size_t>(column)] == text)
        return;
    node->cells[static_cast<size_t>(column)] = text;
    notifyChanged(node);
}

void EquipmentTree::notifyChanged(EquipmentNode *node)
{
    if (node && m_observer && !m_bulk)
        m_observer->nodeChanged(node);
}

void EquipmentTree::forEach(const std::function<void(EquipmentNode *)> &fn) const
{
    for (EquipmentNode *n = firstNode(); n; n = n->next())
        fn(n);
}

EquipmentNode *FindEquipmentByPath(EquipmentNode *start, const QString &path)
{
    for (EquipmentNode *n = start; n; n = n->next()) {
        if (n->info.FullPath == path)
            return n;
    }
    return nullptr;
}

EquipmentNode *FindEquipmentAncestor(EquipmentNode *node, const QString &path)
{
    for (EquipmentNode *n = node; n; n = n->parent()) {
        if (!n->info.FullPath.isEmpty() && path.startsWith(n->info.FullPath))
            return n;
    }
    return nullptr;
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
        EquipmentNode *last = nullptr;
        const int rows = equipment.recordCount();
        for (int r = 0; r < rows; ++r) {
            const QString groups = text(r, cGroups);
            if (options.hideFromGroup && GroupsContain(groups, *options.hideFromGroup))
                continue;
            const QString path = text(r, cPath).trimmed();
            const QString name = text(r, cName).trimmed();
            const QString code = text(r, cCode);
            EquipmentNode *parent = FindEquipmentAncestor(last, path);
            const QString fullDescription
                = (parent ? parent->info.FullDescription : QString()) + name + kPathSeparator;
            if (cFull >= 0 && text(r, cFull).isEmpty() && equipment.moveTo(r) && equipment.edit()) {
                // Only the session's copy is completed here (never the table): a
                // refused value leaves the row as it was read.
                Status st = equipment.setValue(equipment.fields().at(cFull).name, fullDescription);
                if (st)
                    st = equipment.post();
                else
                    equipment.cancel();
                ignoreResult(st, "fills the session's copy only; the tree has the value");
            }
            const QString identifier
                = EquipmentIdentifier(path, parent ? parent->info.FullPath : QString());
            const TEQInfo info {path, fullDescription, code, groups};
            EquipmentNode *owner = parent ? parent : root;
            const int level = owner ? owner->level() + 1 : 0;
            last = tree.appendNode(owner,
                                   {name, identifier, code, groups},
                                   info,
                                   EquipmentImageIndex(level, options.allEquipmentRoot));
        }
    });
    return {};
}

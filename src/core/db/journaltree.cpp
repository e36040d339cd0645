/*
 * Holds the journal hierarchy in memory, loads it from the MAGS and CONFORMS tables and writes
 * composed full descriptions back. JournalTree owns its nodes under a hidden root, so top-level
 * nodes report no parent, and it walks them in pre-order through next(). An optional observer gets
 * insert, remove, change and reset notices, except inside rebuild, where only one reset pair is
 * sent. Permission texts are lines of name=value pairs; each node keeps the values resolved for
 * the current user, filled in from its parent where its own are missing.
 */
#include "db/journaltree.h"

#include "db/connection.h"
#include "db/journalpath.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

// Top-level nodes have the hidden root as m_parent; returning null for them keeps the root out of
// every upward walk.
JournalNode *JournalNode::parent() const
{
    return (m_parent && !m_parent->m_isRoot) ? m_parent : nullptr;
}

JournalNode *JournalNode::child(int i) const
{
    if (i < 0 || i >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(i)].get();
}

// Linear search among the siblings; top-level nodes count among the root's children, a node with
// no parent gives 0, and one missing from its parent's list gives -1.
int JournalNode::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return -1;
}

int JournalNode::level() const
{
    int n = 0;
    for (const JournalNode *p = parent(); p; p = p->parent())
        ++n;
    return n;
}

// Pre-order successor: the first child if there is one, else the next sibling of the nearest node
// (itself or an ancestor) that has one; null after the last node.
JournalNode *JournalNode::next() const
{
    if (!m_children.empty())
        return m_children.front().get();
    const JournalNode *node = this;
    while (node->m_parent) {
        const auto &siblings = node->m_parent->m_children;
        const int r = node->row();
        if (r >= 0 && static_cast<size_t>(r) + 1 < siblings.size())
            return siblings[static_cast<size_t>(r) + 1].get();
        node = node->m_parent;
    }
    return nullptr;
}

// Walks m_parent, not parent(), so the root contains every node and each node contains itself.
bool JournalNode::contains(const JournalNode *node) const
{
    for (const JournalNode *p = node; p; p = p->m_parent) {
        if (p == this)
            return true;
    }
    return false;
}

JournalTree::JournalTree()
{
    m_root.m_isRoot = true;
}

JournalTree::~JournalTree() = default;

int JournalTree::nodeCount() const
{
    int n = 0;
    forEach([&n](JournalNode *) { ++n; });
    return n;
}

// A null parent appends a top-level node; the observer is told the new row, which equals the
// parent's old child count.
JournalNode *
JournalTree::appendNode(JournalNode *parent, const QString &text, const TInfo &info, int stateIndex)
{
    JournalNode *owner = parent ? parent : &m_root;
    auto node = std::make_unique<JournalNode>();
    node->text = text;
    node->info = info;
    node->stateIndex = stateIndex;
    node->m_parent = owner;
    const int r = owner->childCount();
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeInserted(parent, r, r);
    owner->m_children.push_back(std::move(node));
    if (m_observer && !m_bulk)
        m_observer->nodesInserted();
    return owner->m_children.back().get();
}

void JournalTree::removeNode(JournalNode *node)
{
    // The root and detached nodes are ignored; erasing the owning unique_ptr destroys the node
    // with its whole subtree.
    if (!node || !node->m_parent || node->m_isRoot)
        return;
    JournalNode *owner = node->m_parent;
    const int r = node->row();
    if (r < 0)
        return;
    if (m_observer && !m_bulk)
        m_observer->nodesAboutToBeRemoved(node->parent(), r, r);
    owner->m_children.erase(owner->m_children.begin() + r);
    if (m_observer && !m_bulk)
        m_observer->nodesRemoved();
}

void JournalTree::clear()
{
    rebuild([this] { m_root.m_children.clear(); });
}

// A rebuild nested in another sends no notices of its own; only the outermost call brackets the
// work with treeAboutToBeReset and treeReset and clears m_bulk.
void JournalTree::rebuild(const std::function<void()> &build)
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

void JournalTree::notifyChanged(JournalNode *node)
{
    if (node && m_observer && !m_bulk)
        m_observer->nodeChanged(node);
}

// Visits in pre-order; fn must not remove the node it is given, because the walk continues from
// that node's next().
void JournalTree::forEach(const std::function<void(JournalNode *)> &fn) const
{
    for (JournalNode *n = firstNode(); n; n = n->next())
        fn(n);
}

// Searches from start onward in pre-order, past start's own subtree, and returns the first exact
// path match.
JournalNode *FindNodeByPath(JournalNode *start, const QString &path)
{
    for (JournalNode *n = start; n; n = n->next()) {
        if (n->info.FullPath == path)
            return n;
    }
    return nullptr;
}

// Climbs through visible ancestors and returns the first whose path is a prefix of path; nodes
// with an empty path never match.
JournalNode *FindAncestorOfPath(JournalNode *node, const QString &path)
{
    for (JournalNode *n = node; n; n = n->parent()) {
        if (!n->info.FullPath.isEmpty() && path.startsWith(n->info.FullPath))
            return n;
    }
    return nullptr;
}

QString RootPath(const JournalNode *node)
{
    if (!node)
        return QString();
    while (node->parent())
        node = node->parent();
    return node->info.FullPath;
}

// Top-level nodes get kImageTopLevel whatever their children; other nodes get kImageBranch with
// children, else kImageLeaf.
void SetTreeIcons(JournalTree &tree)
{
    tree.forEach([&tree](JournalNode *n) {
        const int image = n->isTopLevel()       ? kImageTopLevel
                          : n->childCount() > 0 ? kImageBranch
                                                : kImageLeaf;
        if (n->imageIndex != image) {
            n->imageIndex = image;
            tree.notifyChanged(n);
        }
    });
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

/// The lines of a text as a string list of the platform reads them: CR LF,
/// LF and CR all end a line; a last empty line is not counted.
QStringList textLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // "A=1\r\nB=2\r\n" splits into A=1, B=2 and an empty item; dropping that item keeps a text
    // that ends in a break from gaining an empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString lineName(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

/// Index of the first line named `name` (case-insensitively), -1 for none.
qsizetype indexOfName(const QStringList &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    const qsizetype i = indexOfName(lines, name);
    // The value is everything after the first '=', so A=x=y gives x=y; a missing name and an empty
    // value both give an empty string.
    return i < 0 ? QString() : lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

QString trimmedText(const Rows &rows, qsizetype row, int column)
{
    if (column < 0)
        return QString();
    const QVariant v = rows.rows[row][column];
    return v.isNull() ? QString() : v.toString().trimmed();
}

int columnLimitOf(const QString &table)
{
    if (table.compare(QLatin1String("MAGS"), Qt::CaseInsensitive) == 0)
        return columnsize::kMagsFullDescription;
    if (table.compare(QLatin1String("EQUIPMENT"), Qt::CaseInsensitive) == 0)
        return columnsize::kEquipmentFullDescription;
    return -1;
}

} // namespace

QString PermissionValue(const QString &text, const QString &key)
{
    return valueOf(textLines(text), key);
}

// Takes the current user's entry, then the group's, then ALL, and treats an empty value as absent.
// With lines U7=R and ALL=RW, a current user of 7 gets R; any other user, with no matching G line,
// gets RW.
QString ResolvePermission(const QString &text)
{
    const QStringList lines = textLines(text);
    QString v = valueOf(lines, QStringLiteral("U%1").arg(kCurrentUser));
    if (v.isEmpty())
        v = valueOf(lines, QStringLiteral("G%1").arg(kCurrentGroup));
    if (v.isEmpty())
        v = valueOf(lines, QStringLiteral("ALL"));
    return v;
}

// Keeps every own line and, in the parent's order, adds each parent name whose own value is empty,
// replacing an own line of that name in place. For example, own A=R with parent A=W and B=X gives
// A=R and B=X, each line ending in CR LF.
QString InheritPermissions(const QString &own, const QString &parent)
{
    QStringList lines = textLines(own);
    const QStringList parentLines = textLines(parent);
    for (const QString &line : parentLines) {
        const QString name = lineName(line);
        // Parent lines without a name are skipped, and a name listed twice in the parent takes the
        // value of its first line.
        if (name.isEmpty() || !valueOf(lines, name).isEmpty())
            continue;
        const QString value = valueOf(parentLines, name);
        const qsizetype at = indexOfName(lines, name);
        if (at >= 0)
            lines[at] = name + QLatin1Char('=') + value;
        else
            lines << name + QLatin1Char('=') + value;
    }
    QString out;
    for (const QString &line : std::as_const(lines))
        out += line + kCrLf;
    return out;
}

// Decodes a stored sign into a kJournalSignSize square ARGB32 image, cropping larger pictures to
// their top-left corner; empty, undecodable or zero-height data gives a null image.
QImage JournalSignImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull() || picture.height() == 0)
        return QImage();
    // Pixels outside the picture come out as 0: transparent in ARGB32.
    return picture.convertToFormat(QImage::Format_ARGB32)
        .copy(0, 0, kJournalSignSize, kJournalSignSize);
}

// Turns image file bytes into BMP bytes for storage. Readable data that already starts with the
// BMP signature is kept byte for byte, and other readable formats are re-encoded as 32-bit BMP.
// Unreadable data or a failed encode gives empty bytes.
QByteArray JournalSignFromFile(const QByteArray &fileBytes)
{
    const QImage picture = QImage::fromData(fileBytes);
    if (picture.isNull())
        return QByteArray();
    if (fileBytes.startsWith("BM"))
        return fileBytes;
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        return QByteArray();
    return bmp;
}

Status LoadJournalTree(JournalTree &tree, Connection &connection, QList<QImage> &images)
{
    tree.clear();
    // Only the first image is dropped, whatever the list holds; signs appended below get indices
    // after any images that remain.
    if (!images.isEmpty())
        images.removeFirst();

    auto mags = connection.select(QStringLiteral("SELECT * from mags order by FULLDESCRIPTION"));
    if (!mags)
        return mags.error();
    // The rights rows, read once and grouped by path in table order.
    auto conforms = connection.select(
        QStringLiteral("SELECT FULLPATH, FIELDNAME, PERMISSIONS FROM CONFORMS"));
    if (!conforms)
        return conforms.error();
    struct RightsRow
    {
        QString field;
        QString permissions;
    };
    QHash<QString, QList<RightsRow>> rightsByPath;
    for (const QVariantList &r : std::as_const(conforms->rows)) {
        // Rows with NULL permissions or too few columns give nothing; paths lose trailing blanks
        // so they match the trimmed paths read from MAGS below.
        if (r.size() < 3 || r[2].isNull())
            continue;
        QString path = r[0].toString();
        while (path.endsWith(QLatin1Char(' ')))
            path.chop(1);
        rightsByPath[path].append(RightsRow {r[1].toString(), r[2].toString()});
    }

    const int cPath = mags->indexOf(QStringLiteral("FullPath"));
    const int cName = mags->indexOf(QStringLiteral("Description"));
    const int cTable = mags->indexOf(QStringLiteral("ExtTable"));
    const int cSign = mags->indexOf(QStringLiteral("SIGN"));

    tree.rebuild([&] {
        JournalNode *last = nullptr;
        for (qsizetype i = 0; i < mags->count(); ++i) {
            const QString path = trimmedText(*mags, i, cPath);
            const QString name = trimmedText(*mags, i, cName);
            // The code relies on ancestors coming before their descendants in this order and
            // climbs from the last added node to find the parent. For example, after the node at
            // P+X, a row at P+Y does not start with that node's path but does start with P's, so
            // it goes under P.
            JournalNode *parent = FindAncestorOfPath(last, path);
            int state = -1;
            TInfo info;
            info.FullPath = path;
            // Children take their extension table from the parent and extend its description; only
            // top-level rows read their own ExtTable and sign columns.
            if (parent) {
                info.ExtTable = parent->info.ExtTable;
                info.FullDescription = parent->info.FullDescription + name + kPathSeparator;
            } else {
                if (cSign >= 0) {
                    const QImage sign = JournalSignImage(mags->rows[i][cSign].toByteArray());
                    if (!sign.isNull()) {
                        images.append(sign);
                        state = static_cast<int>(images.size()) - 1;
                    }
                }
                info.ExtTable = trimmedText(*mags, i, cTable);
                info.FullDescription = name + kPathSeparator;
            }
            QString own;
            // Each rights row adds field=value for the current user; fields with no resolved value
            // are left out, so the parent's value can fill them.
            for (const RightsRow &rr : rightsByPath.value(path)) {
                const QString value = ResolvePermission(rr.permissions);
                if (!value.isEmpty())
                    own += rr.field + QLatin1Char('=') + value + kCrLf;
            }
            info.Permissions = parent ? InheritPermissions(own, parent->info.Permissions) : own;
            last = tree.appendNode(parent, name, info, state);
        }
        SetTreeIcons(tree);
    });
    return {};
}

Status UpdateFullDescription(
    Connection &connection,
    const QString &table,
    const std::function<std::optional<QString>(const QString &path)> &descriptionOf)
{
    if (table.isEmpty() || !IsValidIdentifier(table))
        return makeError(QStringLiteral(u"Недопустимое имя таблицы: %1").arg(table));
    const QString quoted = connection.quoteIdentifier(table);
    auto rows = connection.select(QStringLiteral("SELECT FullPath as FP from ") + quoted
                                  + QStringLiteral(" order by FullPath"));
    if (!rows)
        return rows.error();
    struct Change
    {
        QVariant path;
        QString description;
    };
    QList<Change> changes;
    const int limit = columnLimitOf(table);
    for (const QVariantList &r : std::as_const(rows->rows)) {
        if (r.isEmpty() || r[0].isNull())
            continue;
        // The callback sees the trimmed path, but the untrimmed value is kept for the WHERE clause
        // so it matches the stored value exactly.
        const std::optional<QString> d = descriptionOf(r[0].toString().trimmed());
        if (!d)
            continue;
        // Every length is checked before any UPDATE runs, so an overlong description fails the
        // call with the table still unchanged.
        if (limit > 0 && d->size() > limit)
            return makeError(
                QStringLiteral(u"Полное название длиннее %1 символов: %2").arg(limit).arg(*d));
        changes.append(Change {r[0], *d});
    }
    const QString update = QStringLiteral("UPDATE  ") + quoted
                           + QStringLiteral(" SET FullDescription=? Where (fullpath=?)");
    for (const Change &c : std::as_const(changes)) {
        // An invalid QVariant binds NULL on every driver.
        const QVariant value = c.description.isEmpty() ? QVariant() : QVariant(c.description);
        if (Status st = connection.exec(update, {value, c.path}); !st)
            return st;
    }
    return {};
}

// Writes the tree's descriptions into table. When several nodes share a path, the first in
// pre-order wins; rows whose path has no node keep their description.
Status UpdateFullDescription(const JournalTree &tree, Connection &connection, const QString &table)
{
    QHash<QString, QString> byPath;
    tree.forEach([&byPath](JournalNode *n) {
        if (!byPath.contains(n->info.FullPath))
            byPath.insert(n->info.FullPath, n->info.FullDescription);
    });
    return UpdateFullDescription(
        connection, table, [&byPath](const QString &path) -> std::optional<QString> {
            const auto it = byPath.constFind(path);
            if (it == byPath.constEnd())
                return std::nullopt;
            return *it;
        });
}

#include "core/journal/journaltree.h"

#include "core/journal/journalpath.h"
#include "core/sql/connection.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringBuilder>
#include <QStringList>
#include <QVarLengthArray>

#include <type_traits>

QString RootPath(const JournalNode *node)
{
    if (!node)
        return QString();
    while (node->parent())
        node = node->parent();
    return node->info.FullPath;
}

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

struct RightsLine
{
    QStringView text;
    QStringView name; ///< empty for a line without "="
};

/// Calls fn for each line of a rights text with its name (the text before
/// its first "="), in one pass, the lines split as the platform's string
/// lists read them: CR LF, LF and CR all end a line; a last empty line is
/// not counted. A fn that returns bool stops the pass by returning false.
template<typename Fn>
void forEachRightsLine(QStringView text, Fn fn)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        qsizetype eq = -1;
        for (; end < n; ++end) {
            const char16_t c = text[end].unicode();
            if (c == u'\r' || c == u'\n')
                break;
            if (c == u'=' && eq < 0)
                eq = end;
        }
        const RightsLine line {text.mid(start, end - start),
                               eq < 0 ? QStringView() : text.mid(start, eq - start)};
        if constexpr (std::is_same_v<std::invoke_result_t<Fn, const RightsLine &>, bool>) {
            if (!fn(line))
                return;
        } else {
            fn(line);
        }
        if (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

/// Names of rights lines compared as the rights texts compare them: without
/// regard to case. ASCII names (all the program writes) are compared here;
/// any other character goes to Qt's comparison, whose case folding keeps the
/// length, so names of different lengths never match.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    // From the end: names of one journal tend to share their starts
    // ("DATE1", "DATE2").
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t lower = x | 0x20;
        if (lower != (y | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

/// The value of the first line named `name` (case-insensitively); empty when none.
QStringView valueIn(QStringView text, QStringView name)
{
    QStringView found;
    forEachRightsLine(text, [&](const RightsLine &line) {
        if (!line.name.isNull() && sameName(line.name, name)) {
            found = line.text.mid(line.name.size() + 1);
            return false;
        }
        return true;
    });
    return found;
}

int columnLimitOf(const QString &table)
{
    if (table.compare(QLatin1String("MAGS"), Qt::CaseInsensitive) == 0)
        return columnsize::kMagsFullDescription;
    if (table.compare(QLatin1String("EQUIPMENT"), Qt::CaseInsensitive) == 0)
        return columnsize::kEquipmentFullDescription;
    return -1;
}

/// The rights value for the program's user (see resolvePermission), as a
/// view into `text`; one pass over the lines, each line's name compared with
/// the three keys only when its length is theirs.
QStringView resolvedIn(QStringView text)
{
    static const QString user = QStringLiteral("U%1").arg(kCurrentUser);
    static const QString group = QStringLiteral("G%1").arg(kCurrentGroup);
    static const QString all = QStringLiteral("ALL");
    const QString *keys[3] = {&user, &group, &all};
    // The first line of each key counts, as for a single look-up.
    QStringView values[3];
    bool seen[3] = {false, false, false};
    forEachRightsLine(text, [&](const RightsLine &line) {
        if (line.name.isNull())
            return true;
        for (int k = 0; k < 3; ++k) {
            if (!seen[k] && sameName(line.name, *keys[k])) {
                seen[k] = true;
                values[k] = line.text.mid(line.name.size() + 1);
            }
        }
        return !(seen[0] && !values[0].isEmpty());
    });
    for (const QStringView v : values) {
        if (!v.isEmpty())
            return v;
    }
    return QStringView();
}

/// The resolved rights lines of every journal, gathered from the rights
/// rows in one pass: per path one text of "field=value" CR LF lines in table
/// order, handed to the journal's node as it is (shared, not copied).
class OwnRights
{
public:
    OwnRights() { m_index.reserve(kJournalsReserve); }

    /// Adds the line `field`=`value` to the lines of `path`.
    void add(const QString &path, const QString &field, QStringView value)
    {
        int g = m_lastGroup;
        if (g < 0 || path != m_lastPath) {
            // Rows of one journal usually follow one another: the hash is
            // asked only when the path changes.
            auto it = m_index.constFind(path);
            if (it == m_index.constEnd()) {
                g = static_cast<int>(m_lines.size());
                m_index.insert(path, g);
                m_lines.emplace_back();
                m_lines.back().reserve(kLinesReserve);
            } else {
                g = *it;
            }
            m_lastPath = path;
            m_lastGroup = g;
        }
        QString &lines = m_lines[static_cast<size_t>(g)];
        lines += field;
        lines += QLatin1Char('=');
        lines += value;
        lines += kCrLf;
    }

    /// The lines of `path`, "field=value" CR LF each, in table order.
    QString linesOf(const QString &path) const
    {
        const auto it = m_index.constFind(path);
        return it == m_index.constEnd() ? QString() : m_lines[static_cast<size_t>(*it)];
    }

private:
    /// Room for the lines of a journal: ten short fields.
    static constexpr qsizetype kLinesReserve = 128;
    /// Journals with rights the index makes room for at once (it grows past).
    static constexpr qsizetype kJournalsReserve = 256;
    QHash<QString, int> m_index;
    std::vector<QString> m_lines;
    QString m_lastPath;
    int m_lastGroup = -1;
};

} // namespace

QString permissionValue(const QString &text, const QString &key)
{
    return valueIn(text, key).toString();
}

QString resolvePermission(const QString &text)
{
    return resolvedIn(text).toString();
}

namespace {

/// True when `text` is exactly its `lines` (views into it, in order), each
/// followed by CR LF.
template<class Lines>
bool isNormalForm(const QString &text, const Lines &lines)
{
    qsizetype at = 0;
    for (const RightsLine &line : lines) {
        if (line.text.data() != text.constData() + at)
            return false;
        at += line.text.size();
        if (QStringView(text).mid(at, 2) != kCrLf)
            return false;
        at += 2;
    }
    return at == text.size();
}

} // namespace

QString inheritPermissions(const QString &own, const QString &parent)
{
    using Line = RightsLine;
    QVarLengthArray<Line, 32> lines;
    forEachRightsLine(own, [&lines](const Line &line) { lines.append(line); });
    const qsizetype ownCount = lines.size();
    bool changed = false; ///< a line replaced or added
    // The names of the parent's lines met so far: only its first line of a
    // name counts, and a name whose first line has no value is not inherited.
    QVarLengthArray<QStringView, 32> met;
    forEachRightsLine(parent, [&](const Line &line) {
        const QStringView name = line.name;
        if (name.isEmpty())
            return;
        for (const QStringView m : std::as_const(met)) {
            if (sameName(m, name))
                return;
        }
        met.append(name);
        if (line.text.size() == name.size() + 1) // "name=" without a value
            return;
        // The lines taken from the parent so far have other names: only the
        // node's own lines can hold this one.
        for (qsizetype i = 0; i < ownCount; ++i) {
            Line &mine = lines[i];
            if (sameName(mine.name, name)) {
                if (mine.text.size() == name.size() + 1) { // "name=" without a value
                    mine = line;
                    changed = true;
                }
                return;
            }
        }
        lines.append(line);
        changed = true;
    });
    if (!changed && isNormalForm(own, lines))
        return own; // every line of the node's own, already ended by CR LF
    QString out;
    qsizetype size = 0;
    for (const Line &line : std::as_const(lines))
        size += line.text.size() + 2;
    out.reserve(size);
    for (const Line &line : std::as_const(lines)) {
        out += line.text;
        out += kCrLf;
    }
    return out;
}

QImage journalSignImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    // A BMP is read without asking every image plugin what it is.
    const QImage picture = QImage::fromData(bytes, bytes.startsWith("BM") ? "BMP" : nullptr);
    if (picture.isNull() || picture.height() == 0)
        return QImage();
    // Pixels outside the picture come out as 0: transparent in ARGB32.
    return picture.convertToFormat(QImage::Format_ARGB32)
        .copy(0, 0, kJournalSignSize, kJournalSignSize);
}

bool journalSignHasHeight(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    // The header tells the size; the pixels are decoded when first shown.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, bytes.startsWith("BM") ? QByteArrayLiteral("BMP") : QByteArray());
    const QSize size = reader.size();
    if (size.isValid())
        return size.height() > 0;
    // A format whose reader does not tell its size before decoding.
    return !journalSignImage(bytes).isNull();
}

QByteArray journalSignFromFile(const QByteArray &fileBytes)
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

int JournalSigns::append(const QByteArray &stored)
{
    m_entries.push_back(Entry {stored, QImage(), false});
    return static_cast<int>(m_entries.size()) - 1;
}

int JournalSigns::append(const QImage &picture)
{
    m_entries.push_back(Entry {QByteArray(), picture, true});
    return static_cast<int>(m_entries.size()) - 1;
}

void JournalSigns::removeFirst()
{
    if (!m_entries.empty())
        m_entries.erase(m_entries.begin());
}

QImage JournalSigns::at(qsizetype i) const
{
    if (i < 0 || i >= size())
        return QImage();
    const Entry &e = m_entries[static_cast<size_t>(i)];
    if (!e.decoded) {
        e.picture = journalSignImage(e.stored);
        e.decoded = true;
        e.stored = QByteArray(); // the picture is what is kept
    }
    return e.picture;
}

Status LoadJournalTree(JournalTree &tree, Connection &connection, JournalSigns &images)
{
    tree.clear();
    if (!images.isEmpty())
        images.removeFirst();

    // The rights rows, read once: each journal's own resolved lines.
    OwnRights ownRights;
    Status st = connection.forEachRow(
        QStringLiteral(
            "SELECT FULLPATH, FIELDNAME, PERMISSIONS FROM CONFORMS WHERE PERMISSIONS IS NOT NULL"),
        {},
        [&ownRights](const RowView &row) {
            const QString text = row.text(2);
            const QStringView value = resolvedIn(text);
            if (value.isEmpty())
                return;
            QString path = row.text(0);
            qsizetype keep = path.size();
            while (keep > 0 && path.at(keep - 1) == QLatin1Char(' '))
                --keep;
            path.truncate(keep);
            ownRights.add(path, row.text(1), value);
        });
    if (!st)
        return st;

    // The pictures of this load go into the list only when the whole load
    // succeeded; their indexes follow the pictures already there.
    QList<QByteArray> signs;
    const qsizetype firstSign = images.size();
    tree.rebuild([&] {
        JournalNode *last = nullptr;
        int cPath = -1;
        int cName = -1;
        int cTable = -1;
        int cSign = -1;
        bool columnsKnown = false;
        st = connection.forEachRow(
            QStringLiteral("SELECT * from mags order by FULLDESCRIPTION"),
            {},
            [&](const RowView &row) {
                if (!columnsKnown) {
                    cPath = row.indexOf(QStringLiteral("FullPath"));
                    cName = row.indexOf(QStringLiteral("Description"));
                    cTable = row.indexOf(QStringLiteral("ExtTable"));
                    cSign = row.indexOf(QStringLiteral("SIGN"));
                    columnsKnown = true;
                }
                JournalNodeData data;
                TInfo &info = data.info;
                info.FullPath = row.text(cPath).trimmed();
                data.text = row.text(cName).trimmed();
                JournalNode *parent = FindAncestorOfPath(last, info.FullPath);
                QString own = ownRights.linesOf(info.FullPath);
                if (parent) {
                    info.ExtTable = parent->info.ExtTable;
                    info.FullDescription = QStringView(parent->info.FullDescription)
                                           % QStringView(data.text) % kPathSeparator;
                    info.Permissions = inheritPermissions(own, parent->info.Permissions);
                } else {
                    if (cSign >= 0) {
                        QByteArray sign = row.value(cSign).toByteArray();
                        if (journalSignHasHeight(sign)) {
                            data.stateIndex = static_cast<int>(firstSign + signs.size());
                            signs.append(std::move(sign));
                        }
                    }
                    info.ExtTable = row.text(cTable).trimmed();
                    info.FullDescription = data.text + kPathSeparator;
                    info.Permissions = std::move(own);
                }
                last = tree.appendNode(parent, std::move(data));
            });
        if (!st) {
            tree.clear(); // a failed load shows no tree
            return;
        }
        SetTreeIcons(tree);
    });
    if (!st)
        return st;
    for (const QByteArray &sign : std::as_const(signs))
        images.append(sign);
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
        const std::optional<QString> d = descriptionOf(r[0].toString().trimmed());
        if (!d)
            continue;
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

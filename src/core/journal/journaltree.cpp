#include "core/journal/journaltree.h"

#include "core/journal/journalpath.h"
#include "core/sql/connection.h"

#include <QBuffer>
#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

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

/// Calls fn for each line of a text as the platform's string lists read
/// it: CR LF, LF and CR all end a line; a last empty line is not counted.
/// Stops early when fn returns false.
template<typename Fn>
void forEachLine(QStringView text, Fn fn)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        if (!fn(text.mid(start, end - start)))
            return;
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n
            && text[end + 1] == QLatin1Char('\n'))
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
    for (qsizetype i = 0; i < a.size(); ++i) {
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
    forEachLine(text, [&](QStringView line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && sameName(line.left(eq), name)) {
            found = line.mid(eq + 1);
            return false;
        }
        return true;
    });
    return found;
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

/// The rights value for the program's user (see resolvePermission), as a
/// view into `text`; one pass over the lines.
QStringView resolvedIn(QStringView text)
{
    static const QString user = QStringLiteral("U%1").arg(kCurrentUser);
    static const QString group = QStringLiteral("G%1").arg(kCurrentGroup);
    static const QString all = QStringLiteral("ALL");
    // The first line of each key counts, as for a single look-up.
    QStringView values[3];
    bool seen[3] = {false, false, false};
    forEachLine(text, [&](QStringView line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return true;
        const QStringView name = line.left(eq);
        const QString *keys[3] = {&user, &group, &all};
        for (int k = 0; k < 3; ++k) {
            if (!seen[k] && sameName(name, *keys[k])) {
                seen[k] = true;
                values[k] = line.mid(eq + 1);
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

QStringView nameOf(QStringView line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView() : line.left(eq);
}

} // namespace

QString permissionValue(const QString &text, const QString &key)
{
    return valueIn(text, key).toString();
}

QString resolvePermission(const QString &text)
{
    return resolvedIn(text).toString();
}

QString inheritPermissions(const QString &own, const QString &parent)
{
    struct Line
    {
        QStringView text;
        QStringView name; ///< empty for a line without "="
    };
    QVarLengthArray<Line, 32> lines;
    forEachLine(own, [&lines](QStringView line) {
        lines.append(Line {line, nameOf(line)});
        return true;
    });
    const qsizetype ownCount = lines.size();
    // The names of the parent's lines met so far: only its first line of a
    // name counts, and a name whose first line has no value is not inherited.
    QVarLengthArray<QStringView, 32> met;
    forEachLine(parent, [&](QStringView line) {
        const QStringView name = nameOf(line);
        if (name.isEmpty())
            return true;
        for (const QStringView m : std::as_const(met)) {
            if (sameName(m, name))
                return true;
        }
        met.append(name);
        if (line.size() == name.size() + 1) // "name=" without a value
            return true;
        // The lines taken from the parent so far have other names: only the
        // node's own lines can hold this one.
        for (qsizetype i = 0; i < ownCount; ++i) {
            Line &mine = lines[i];
            if (sameName(mine.name, name)) {
                if (mine.text.size() == name.size() + 1) // "name=" without a value
                    mine = Line {line, name};
                return true;
            }
        }
        lines.append(Line {line, name});
        return true;
    });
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

Status LoadJournalTree(JournalTree &tree, Connection &connection, QList<QImage> &images)
{
    tree.clear();
    if (!images.isEmpty())
        images.removeFirst();

    auto mags = connection.select(QStringLiteral("SELECT * from mags order by FULLDESCRIPTION"));
    if (!mags)
        return mags.error();
    // The rights rows, read once and grouped by path in table order.
    auto conforms = connection.select(QStringLiteral(
        "SELECT FULLPATH, FIELDNAME, PERMISSIONS FROM CONFORMS WHERE PERMISSIONS IS NOT NULL"));
    if (!conforms)
        return conforms.error();
    // Each journal's own resolved lines, "field=value" CR LF, in table order.
    QHash<QString, QString> ownRights;
    ownRights.reserve(mags->count());
    for (const QVariantList &r : std::as_const(conforms->rows)) {
        if (r.size() < 3 || r[2].isNull())
            continue;
        const QString permissions = r[2].toString();
        const QStringView value = resolvedIn(permissions);
        if (value.isEmpty())
            continue;
        QString path = r[0].toString();
        while (path.endsWith(QLatin1Char(' ')))
            path.chop(1);
        QString &own = ownRights[path];
        own += r[1].toString();
        own += QLatin1Char('=');
        own += value;
        own += kCrLf;
    }

    const int cPath = mags->indexOf(QStringLiteral("FullPath"));
    const int cName = mags->indexOf(QStringLiteral("Description"));
    const int cTable = mags->indexOf(QStringLiteral("ExtTable"));
    const int cSign = mags->indexOf(QStringLiteral("SIGN"));

    tree.rebuild([&] {
        JournalNode *last = nullptr;
        for (qsizetype i = 0; i < mags->count(); ++i) {
            JournalNodeData data;
            TInfo &info = data.info;
            info.FullPath = trimmedText(*mags, i, cPath);
            data.text = trimmedText(*mags, i, cName);
            JournalNode *parent = FindAncestorOfPath(last, info.FullPath);
            if (parent) {
                info.ExtTable = parent->info.ExtTable;
                info.FullDescription = parent->info.FullDescription + data.text + kPathSeparator;
            } else {
                if (cSign >= 0) {
                    const QImage sign = journalSignImage(mags->rows[i][cSign].toByteArray());
                    if (!sign.isNull()) {
                        images.append(sign);
                        data.stateIndex = static_cast<int>(images.size()) - 1;
                    }
                }
                info.ExtTable = trimmedText(*mags, i, cTable);
                info.FullDescription = data.text + kPathSeparator;
            }
            QString own = ownRights.value(info.FullPath);
            info.Permissions
                = parent ? inheritPermissions(own, parent->info.Permissions) : std::move(own);
            last = tree.appendNode(parent, std::move(data));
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

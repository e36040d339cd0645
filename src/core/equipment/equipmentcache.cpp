/*
 * Keeps a per-user binary cache of the equipment table and fills the in-memory equipment dataset
 * either from that cache or from the table. encodeEquipmentCache writes the format, and
 * decodeEquipmentCache checks it through the bounds-checked Reader; writeEquipmentCache and
 * readEquipmentCache add the file access around them. loadEquipmentDataset ties these together. It
 * compares the cache's row count with a count query on the table and fills the dataset from the
 * cache when they match. Otherwise it opens the table query and rewrites the cache from the rows
 * the dataset now holds.
 */
#include "core/equipment/equipmentcache.h"

#include "core/common/log.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// Every cache file starts with these eight bytes. They are followed by two little-endian words,
// version and row count, so the header before the rows is 16 bytes.
const QByteArray kSignature = QByteArrayLiteral("JEQCACHE");
constexpr quint32 kVersion = 1;
// Length in bytes of the SHA-1 digest that ends the file.
constexpr int kDigestSize = 20;
// The reader takes this length word as a null text and gives an empty string. putText never writes
// it, because a null QString encodes as length 0.
constexpr quint32 kNullText = 0xFFFFFFFFu;
/// A cache larger than this is not read: it cannot be ours.
constexpr qint64 kMaxCacheSize = 256 * 1024 * 1024;
/// No text of the five columns comes near this many bytes.
constexpr quint32 kMaxTextBytes = 64 * 1024;

// Column names in cache field order; equipmentDatasetRows looks columns up by these indices, so
// reordering this array changes which column feeds which EquipmentRow member.
const char *const kColumns[] = {"FULLPATH", "DESCRIPTION", "CODE", "FULLDESCRIPTION", "USERGROUPS"};

// Four little-endian bytes, so a cache reads the same whatever the host byte order.
void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Length word first, then the UTF-8 bytes. The length counts bytes, not characters: "Насос" has 5
// characters but 10 UTF-8 bytes, so the word is 10.
void putText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, static_cast<quint32>(utf8.size()));
    out.append(utf8);
}

/// A bounds-checked reader over the cache bytes.
class Reader
{
public:
    Reader(const char *data, qsizetype size)
        : m_data(data)
        , m_size(size)
    {}
    // Bytes not yet consumed; every read compares against this before touching the buffer.
    qsizetype left() const { return m_size - m_pos; }
    // Leaves the position where it was when fewer than four bytes remain.
    bool u32(quint32 &v)
    {
        if (left() < 4)
            return false;
        v = qFromLittleEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    // On a failed length check the position has already moved past the length word; callers then
    // drop the whole cache, so this does not matter.
    bool text(QString &s)
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        if (n == kNullText) {
            s.clear();
            return true;
        }
        // A damaged length cannot read past the buffer or build a huge string. Anything over 64
        // KiB, or over the bytes that remain, is refused.
        if (n > kMaxTextBytes || qsizetype(n) > left())
            return false;
        s = QString::fromUtf8(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return true;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Gives every decoding failure the same "file damaged" message, with the specific reason as
// detail.
Error damaged(const QString &why)
{
    return makeError(QStringLiteral(u"Файл списка оборудования повреждён"), why);
}

// Control characters and characters a file name cannot hold become '_'. For example,
// "C:/db/plant.db" becomes "C__db_plant.db".
QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar ch : name) {
        if (ch.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(ch))
            out += QLatin1Char('_');
        else
            out += ch;
    }
    return out;
}

} // namespace

QList<DatasetField> equipmentDatasetFields()
{
    return {DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString, 100),
            DatasetField::of(QStringLiteral("DESCRIPTION"), QMetaType::QString, 50),
            DatasetField::of(QStringLiteral("CODE"), QMetaType::QString, 50),
            DatasetField::of(QStringLiteral("FULLDESCRIPTION"), QMetaType::QString, 200),
            DatasetField::of(QStringLiteral("USERGROUPS"), QMetaType::QString, 20)};
}

// Columns are found by name, so a missing column (index -1) yields empty text. EquipmentRow's
// member order is FullPath, FullDescription, Description, Code, Usergroups, which is why the
// indices below are 0, 3, 1, 2, 4.
QList<EquipmentRow> equipmentDatasetRows(const Dataset &equipment)
{
    int col[5];
    for (int i = 0; i < 5; ++i)
        col[i] = equipment.fieldIndex(QLatin1String(kColumns[i]));
    auto text = [&equipment](int row, int c) {
        if (c < 0)
            return QString();
        const QVariant v = equipment.value(row, c);
        return v.isNull() ? QString() : v.toString();
    };
    QList<EquipmentRow> rows;
    const int n = equipment.recordCount();
    rows.reserve(n);
    for (int r = 0; r < n; ++r)
        rows.append(EquipmentRow {
            text(r, col[0]), text(r, col[3]), text(r, col[1]), text(r, col[2]), text(r, col[4])});
    return rows;
}

Status fillEquipmentDataset(Dataset &equipment, const QList<EquipmentRow> &rows)
{
    const QList<DatasetField> fields = equipmentDatasetFields();
    // The fields are defined before the read-only check, so a read-only dataset ends up with the
    // five columns but no rows.
    equipment.defineFields(fields);
    if (equipment.isReadOnly())
        return makeError(QStringLiteral(u"Набор данных только для чтения"));
    // All rows in one step, in the order of the fields; a memory dataset that
    // writes to no table.
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const EquipmentRow &r : rows)
        values.append(
            QVariantList {r.FullPath, r.Description, r.Code, r.FullDescription, r.Usergroups});
    equipment.loadRows(fields, std::move(values));
    // Puts the cursor on the first row, so bound views start at the top.
    equipment.first();
    return {};
}

QString equipmentCachePath(const QString &userProfile,
                           const QString &fallbackFolder,
                           const QString &databaseName)
{
    // The profile is cut to 260 characters and trailing blanks are removed. For example, profile
    // "/home/op  " with database "main" gives "/home/op/Application Data/Velmora/-main.eq".
    QString profile = userProfile.left(260);
    while (profile.endsWith(QLatin1Char(' ')))
        profile.chop(1);
    const QString file = QStringLiteral("-") + safeFileName(databaseName) + QStringLiteral(".eq");
    if (!profile.isEmpty())
        return QDir::cleanPath(profile + QStringLiteral("/Application Data/Velmora/") + file);
    return QDir::cleanPath(fallbackFolder + QLatin1Char('/') + file);
}

QString equipmentCachePathFor(const ConnectionSettings &settings)
{
    // A connection with no database name uses its DSN for the file name. When Qt reports no
    // writable data folder, the home folder is used.
    const QString database = settings.database.isEmpty() ? settings.dsn : settings.database;
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath();
    return equipmentCachePath(
        qEnvironmentVariable("USERPROFILE"), data + QStringLiteral("/Velmora"), database);
}

bool equipmentCacheEnabledFor(const QString &programFile)
{
    // The match ignores case, so "JAdmin.exe" also turns the cache off.
    return !QFileInfo(programFile)
                .fileName()
                .contains(QLatin1String("jadmin"), Qt::CaseInsensitive);
}

QByteArray encodeEquipmentCache(const QList<EquipmentRow> &rows)
{
    QByteArray out;
    // The capacity is only an estimate. The digest is appended last and covers the signature,
    // header and every row before it.
    out.reserve(32 + rows.size() * 96);
    out.append(kSignature);
    putU32(out, kVersion);
    putU32(out, static_cast<quint32>(rows.size()));
    for (const EquipmentRow &r : rows) {
        putText(out, r.FullPath);
        putText(out, r.Description);
        putText(out, r.Code);
        putText(out, r.FullDescription);
        putText(out, r.Usergroups);
    }
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha1));
    return out;
}

Result<QList<EquipmentRow>> decodeEquipmentCache(const QByteArray &bytes)
{
    // The header is 8 signature bytes plus the version and count words, 16 in all. With the
    // 20-byte digest, the smallest valid file (zero rows) is 36 bytes.
    const qsizetype head = kSignature.size() + 8;
    if (bytes.size() < head + kDigestSize)
        return damaged(QStringLiteral(u"файл слишком короткий"));
    if (!bytes.startsWith(kSignature))
        return damaged(QStringLiteral(u"неизвестная сигнатура"));
    const qsizetype body = bytes.size() - kDigestSize;
    // The digest is checked before any parsing, so the Reader only walks bytes that hash
    // correctly.
    if (QCryptographicHash::hash(QByteArrayView(bytes.constData(), body), QCryptographicHash::Sha1)
        != bytes.mid(body))
        return damaged(QStringLiteral(u"контрольная сумма не совпадает"));
    // The reader spans from just after the signature up to the digest. A well-formed file
    // therefore leaves exactly zero bytes after the last row.
    Reader in(bytes.constData() + kSignature.size(), body - kSignature.size());
    quint32 version = 0;
    quint32 count = 0;
    if (!in.u32(version) || !in.u32(count))
        return damaged(QStringLiteral(u"нет заголовка"));
    if (version != kVersion)
        return damaged(QStringLiteral(u"версия формата %1").arg(version));
    // Every row takes at least five length words.
    if (qint64(count) * 20 > in.left())
        return damaged(QStringLiteral(u"неверное число строк"));
    QList<EquipmentRow> rows;
    // The count was already limited by the remaining bytes (at least 20 per row), so this
    // reservation cannot exceed what the file could hold.
    rows.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        EquipmentRow r;
        if (!in.text(r.FullPath) || !in.text(r.Description) || !in.text(r.Code)
            || !in.text(r.FullDescription) || !in.text(r.Usergroups))
            return damaged(QStringLiteral(u"строка %1 повреждена").arg(i + 1));
        rows.append(std::move(r));
    }
    // Leftover bytes mean the count and the content disagree, so the whole file is refused.
    if (in.left() != 0)
        return damaged(QStringLiteral(u"лишние байты в конце"));
    return rows;
}

Status writeEquipmentCache(const QString &path, const QList<EquipmentRow> &rows)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return makeError(QStringLiteral(u"Не удалось создать папку %1").arg(folder));
    // QSaveFile writes to a temporary file and replaces the target only on commit(). A failed
    // write or commit leaves the previous cache untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(path),
                         file.errorString());
    const QByteArray bytes = encodeEquipmentCache(rows);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(path),
                         file.errorString());
    return {};
}

Result<QList<EquipmentRow>> readEquipmentCache(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral(u"Не удалось прочитать файл %1").arg(path),
                         file.errorString());
    // The size is checked before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > kMaxCacheSize)
        return damaged(QStringLiteral(u"файл слишком большой"));
    return decodeEquipmentCache(file.readAll());
}

Result<EquipmentSource>
loadEquipmentDataset(Dataset &equipment, Connection &connection, const EquipmentCacheOptions &cache)
{
    if (cache.enabled && !cache.path.isEmpty() && QFileInfo::exists(cache.path)) {
        auto counted
            = connection.select(QStringLiteral("Select count(FULLPATH) as C from Equipment"));
        if (!counted)
            return counted.error();
        // An empty count result becomes -1, which no list size equals, so the table is read
        // instead.
        const qint64 c = counted->isEmpty() ? -1 : counted->rows.first().value(0).toLongLong();
        auto rows = readEquipmentCache(cache.path);
        // Only the number of rows is compared with the table, not their contents. A cache that
        // fails to read also falls through to the table.
        if (rows && rows->size() == c) {
            // A cache the dataset refuses is passed over: the table is read instead.
            const Status filled = fillEquipmentDataset(equipment, *rows);
            if (filled)
                return EquipmentSource::Cache;
            qCDebug(lcJadmin).noquote() << "equipment cache refused:" << filled.error().text();
        }
        if (!rows)
            qCDebug(lcJadmin).noquote() << rows.error().text();
    }
    equipment.setSql(QStringLiteral("Select FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION, "
                                    "USERGROUPS from Equipment order by FULLPATH"));
    // An empty update table means the opened dataset posts nothing back to the database.
    equipment.setUpdateTable(QString());
    if (Status st = equipment.open(); !st)
        return st.error();
    // The cache is rewritten from what the table just returned, replacing a stale, damaged or
    // missing file. A failure here is only logged and the table result still stands.
    if (cache.enabled && !cache.path.isEmpty()) {
        if (Status st = writeEquipmentCache(cache.path, equipmentDatasetRows(equipment)); !st)
            qCDebug(lcJadmin).noquote() << st.error().text();
    }
    return EquipmentSource::Table;
}

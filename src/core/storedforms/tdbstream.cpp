#include "core/storedforms/tdbstream.h"

#include "core/codec/cp1251.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/sql/connection.h"
#include "core/sql/sqldialect.h"
#include "core/storedforms/base64pieces.h"
#include "core/storedforms/sqlitestatement.h"

namespace {

/// The name under which edit and list forms are stored.
const QString kOneBlank = QStringLiteral(" ");

/// Pieces of a stored item written by one INSERT statement: under 1 MB with
/// the other values, the smallest packet limit a MariaDB/MySQL server has
/// by default.
constexpr qsizetype kPiecesPerStatement = 30;

/// The parent journal's path: the path without its last identifier and the
/// separator after it ("A`B`C`" gives "A`B`"); nothing at the top of the tree.
std::optional<QString> parentJournalPath(const QString &path)
{
    QStringView p(path);
    if (p.endsWith(QLatin1Char('`')))
        p.chop(1);
    const qsizetype cut = p.lastIndexOf(QLatin1Char('`'));
    if (cut < 0)
        return std::nullopt;
    return p.left(cut + 1).toString();
}

/// A stored CHAR value as the server hands it back: MariaDB drops trailing
/// blanks of CHAR columns (and compares as if they were not there), so two
/// texts that differ only there are one stored value.
QStringView storedForm(const QString &text)
{
    QStringView v(text);
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
}

bool sameStored(const QString &a, const QString &b)
{
    return storedForm(a) == storedForm(b);
}

Status checkStoredText(const QString &text, const QString &what)
{
    if (text.size() > kFormNameLength)
        return makeError(QStringLiteral(u"%1 длиннее %2 символов: \"%3\"")
                             .arg(what)
                             .arg(kFormNameLength)
                             .arg(text));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (cp1251::toByte(ch) >= 0 && ch.unicode() != 0)
            continue;
        const bool pair
            = ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(ch, text[i + 1]) : ch.unicode();
        return makeError(QStringLiteral(u"%1 содержит символ \"%2\" (U+%3), которого нет в "
                                        u"кодировке Windows-1251: \"%4\"")
                             .arg(what,
                                  text.mid(i, pair ? 2 : 1),
                                  QString::number(static_cast<uint>(code), 16)
                                      .toUpper()
                                      .rightJustified(4, QLatin1Char('0')),
                                  text));
    }
    return {};
}

} // namespace

Status checkStoredFormName(const QString &name)
{
    const QString what = QStringLiteral(u"Имя формы");
    if (Status st = checkStoredText(name, what); !st)
        return st;
    // One blank is the name of edit and list forms; any other name keeps its
    // trailing blanks only on some servers, so it is refused everywhere.
    if (name != QLatin1String(" ") && name.endsWith(QLatin1Char(' ')))
        return makeError(
            QStringLiteral(u"%1 не может оканчиваться пробелом: \"%2\"").arg(what, name));
    return {};
}

Status checkStoredFormPath(const QString &path)
{
    return checkStoredText(path, QStringLiteral(u"Путь журнала"));
}

namespace {

/// The condition on an item's key; FULLPATH, RTYPE and (unless the name is
/// empty, stored as NULL) FORMNAME are bound in that order.
QString itemCondition(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("FULLPATH = ? AND RTYPE = ? AND FORMNAME IS NULL")
                          : QStringLiteral("FULLPATH = ? AND RTYPE = ? AND FORMNAME = ?");
}

QVariantList itemKey(const QString &path, FormKind kind, const QString &name)
{
    QVariantList key {path, static_cast<int>(kind)};
    if (!name.isEmpty())
        key << name;
    return key;
}

} // namespace

Result<StoredFormMatch>
findStoredFormExactly(Connection &db, const QString &path, FormKind kind, const QString &name)
{
    // The server's own comparison finds every item it takes for this one
    // (letter case, letters its collation treats alike, trailing blanks);
    // the exact comparison is made here on the values it hands back. No
    // DISTINCT: it would fold those very names into one row.
    auto rows = db.select(QStringLiteral("SELECT FULLPATH, FORMNAME FROM USERFORMS WHERE ")
                              + itemCondition(name),
                          itemKey(path, kind, name));
    if (!rows)
        return rows.error();
    StoredFormMatch match;
    for (const QVariantList &row : std::as_const(rows->rows)) {
        const QString storedPath = row.value(0).toString();
        const QString storedName = row.value(1).isNull() ? QString() : row.value(1).toString();
        if (sameStored(storedPath, path) && sameStored(storedName, name)
            && row.value(1).isNull() == name.isEmpty())
            match.exists = true;
        else if (!match.collides) {
            match.collides = true;
            match.collision = storedName;
        }
    }
    return match;
}

Status StoredFormMatch::refuseCollision(const QString &name) const
{
    if (!collides)
        return {};
    return makeError(QStringLiteral(u"База данных не отличает имя \"%1\" от имени другой "
                                    u"сохранённой формы журнала \"%2\": ничего не изменено")
                         .arg(name, collision));
}

std::optional<FormKind> formKindFromInt(int value)
{
    if (value >= 1 && value <= 3)
        return static_cast<FormKind>(value);
    return std::nullopt;
}

TDBStream::TDBStream()
{
    open(QIODevice::ReadWrite);
}

namespace {

/// The text of the pieces of one stored item, in order: each piece up to its
/// first NUL and at most kFormPieceLength characters. Only the pieces of this
/// very item count: the server's comparison may also match another item
/// whose name it takes for the same.
///
/// The pieces are read as the bytes the server keeps where it can hand them
/// over so (no conversion of 1 MB of text to UTF-16 and back); a piece with a
/// byte beyond ASCII (damaged text) sends the item through the text reading,
/// which turns each character beyond Latin-1 into '?', so the decoding and
/// its report are the same either way. nullopt: no piece.
Result<std::optional<QByteArray>>
readPieces(Connection &db, const QString &path, const QString &key, FormKind kind)
{
    const QVariantList params {path, static_cast<int>(kind), key};
    const QString where = QStringLiteral(" FROM USERFORMS WHERE FULLPATH = ? AND RTYPE = ? "
                                         "AND FORMNAME = ? ORDER BY SEQID");
    const QString bytes = db.dialect().storedBytes(QStringLiteral("FORMBLOB"));
    if (!bytes.isEmpty()) {
        auto rows = db.select(QStringLiteral("SELECT ") + bytes
                                  + QStringLiteral(", FULLPATH, FORMNAME") + where,
                              params);
        if (!rows)
            return rows.error();
        QByteArray text;
        bool any = false;
        bool ascii = true;
        for (const QVariantList &row : std::as_const(rows->rows)) {
            if (!sameStored(row.value(1).toString(), path)
                || !sameStored(row.value(2).toString(), key))
                continue;
            any = true;
            QByteArrayView piece = row.value(0).toByteArray();
            if (const qsizetype nul = piece.indexOf('\0'); nul >= 0)
                piece.truncate(nul);
            for (const char c : piece) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            if (!ascii)
                break;
            text += piece.first(qMin<qsizetype>(piece.size(), kFormPieceLength));
        }
        if (ascii)
            return any ? std::optional<QByteArray>(std::move(text)) : std::nullopt;
    }
    auto rows = db.select(QStringLiteral("SELECT FORMBLOB, FULLPATH, FORMNAME") + where, params);
    if (!rows)
        return rows.error();
    QByteArray text;
    bool any = false;
    for (const QVariantList &row : std::as_const(rows->rows)) {
        if (!sameStored(row.value(1).toString(), path) || !sameStored(row.value(2).toString(), key))
            continue;
        any = true;
        QString piece = row.value(0).toString();
        const qsizetype nul = piece.indexOf(QChar(0));
        if (nul >= 0)
            piece.truncate(nul);
        piece.truncate(kFormPieceLength);
        // A character beyond Latin-1 becomes '?', which decoding skips and reports.
        text += piece.toLatin1();
    }
    return any ? std::optional<QByteArray>(std::move(text)) : std::nullopt;
}

} // namespace

Status TDBStream::LoadForm(Connection &db, const QString &path, const QString &name, FormKind kind)
{
    const QString key = name.trimmed().isEmpty() ? kOneBlank : name;
    auto text = readPieces(db, path, key, kind);
    if (!text)
        return text.error();
    if (!*text)
        return {};
    QBuffer source(&**text);
    source.open(QIODevice::ReadOnly);
    // Decoded into room made once, then handed to the stream, which holds
    // exactly the item afterwards, whatever it held before.
    QByteArray bytes;
    bytes.reserve((*text)->size() / 4 * 3 + 3);
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    if (Status st = DecodeStream(source, target, &m_report); !st)
        return st;
    target.close();
    close();
    setData(bytes);
    open(QIODevice::ReadWrite);
    return {};
}

namespace {

/// The Base64 text of the item in pieces on the embedded database's own
/// handle: one statement prepared once, each piece encoded straight into one
/// buffer and bound as the bytes it is (the driver would bind a QString as
/// UTF-16, which SQLite converts back to UTF-8).
Status insertPiecesNatively(sqlite3 *handle,
                            QByteArrayView payload,
                            const QString &path,
                            const QString &name,
                            FormKind kind)
{
    SqliteStatement insert(handle,
                           "INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, FORMBLOB) "
                           "VALUES (?, ?, ?, ?, ?)");
    const QByteArray pathText = path.toUtf8();
    const QByteArray nameText = name.toUtf8();
    insert.bindText(2, pathText);
    if (name.isEmpty())
        insert.bindNull(3);
    else
        insert.bindText(3, nameText);
    insert.bindInt(4, static_cast<int>(kind));
    const qsizetype length = base64Length(payload.size());
    QByteArray piece(qMin<qsizetype>(length, kFormPieceLength), Qt::Uninitialized);
    for (qsizetype from = 0, seq = 1; from < length; from += kFormPieceLength, ++seq) {
        const qsizetype to = qMin(length, from + kFormPieceLength);
        encodeBase64Range(payload, from, to, piece.data());
        insert.bindInt(1, seq);
        insert.bindText(5, QByteArrayView(piece.constData(), to - from));
        if (Status st = insert.run(QStringLiteral(u"Не удалось сохранить форму")); !st)
            return st;
    }
    return {};
}

/// The pieces through the connection, in multi-row statements.
Status insertPieces(
    Connection &db, QByteArrayView payload, const QString &path, const QString &name, FormKind kind)
{
    const QByteArray text = base64Text(payload);
    // Base64 is ASCII: where the server stores bytes bound for a text column
    // as they are, the pieces go as bytes, with no conversion of 1 MB of
    // text to UTF-16 here and back to UTF-8 in the driver.
    const bool asBytes = db.dialect().storesAsciiBytesAsText();
    const int rtype = static_cast<int>(kind);
    // An invalid QVariant binds NULL on every driver.
    const QVariant nameValue = name.isEmpty() ? QVariant() : QVariant(name);
    const qsizetype pieces = (text.size() + kFormPieceLength - 1) / kFormPieceLength;
    const QString head = QStringLiteral(
        "INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, FORMBLOB) VALUES ");
    const QString tuple = QStringLiteral("(?, ?, ?, ?, ?)");
    QVariantList params;
    for (qsizetype first = 0; first < pieces; first += kPiecesPerStatement) {
        const qsizetype n = qMin<qsizetype>(kPiecesPerStatement, pieces - first);
        params.clear();
        params.reserve(n * 5);
        for (qsizetype k = first; k < first + n; ++k) {
            const QByteArrayView piece = QByteArrayView(text).sliced(
                k * kFormPieceLength,
                qMin<qsizetype>(kFormPieceLength, text.size() - k * kFormPieceLength));
            params << int(k + 1) << path << nameValue << rtype
                   << (asBytes ? QVariant(QByteArray::fromRawData(piece.data(), piece.size()))
                               : QVariant(QString::fromLatin1(piece)));
        }
        if (Status st = db.exec(head + QStringList(n, tuple).join(QStringLiteral(", ")), params);
            !st)
            return st;
    }
    return {};
}

} // namespace

Status TDBStream::SaveForm(Connection &db, const QString &path, const QString &name, FormKind kind)
{
    // Nothing is written under a name the table cannot hold exactly.
    if (Status st = checkStoredFormPath(path); !st)
        return st;
    if (Status st = checkStoredFormName(name); !st)
        return st;
    const QByteArray &payload = data();
    return db.transaction([&]() -> Status {
        // The delete below compares as the server does: it runs only when
        // every item it would reach is this very item.
        auto match = findStoredFormExactly(db, path, kind, name);
        if (!match)
            return match.error();
        if (Status st = match->refuseCollision(name); !st)
            return st;
        if (match->exists) {
            if (Status st
                = db.exec(QStringLiteral("DELETE FROM USERFORMS WHERE ") + itemCondition(name),
                          itemKey(path, kind, name));
                !st)
                return st;
        }
        if (sqlite3 *handle = sqliteHandle(db))
            return insertPiecesNatively(handle, payload, path, name, kind);
        return insertPieces(db, payload, path, name, kind);
    });
}

Result<QList<StoredFormInfo>> listStoredForms(Connection &db, const QString &pathPrefix)
{
    auto rows = db.select(QStringLiteral("SELECT FULLPATH, RTYPE, FORMNAME FROM USERFORMS "
                                         "WHERE SEQID = 1 ORDER BY FULLPATH, RTYPE, FORMNAME"));
    if (!rows)
        return rows.error();
    QList<StoredFormInfo> out;
    for (const QVariantList &row : rows->rows) {
        StoredFormInfo info;
        info.path = row.value(0).toString();
        if (!info.path.startsWith(pathPrefix))
            continue;
        const auto kind = formKindFromInt(row.value(1).toInt());
        if (!kind)
            continue;
        info.kind = *kind;
        info.nullName = row.value(2).isNull();
        info.name = row.value(2).toString();
        out.append(info);
    }
    return out;
}

Result<std::unique_ptr<dfm::Component>> readStoredForm(QByteArrayView payload)
{
    auto tree = dfm::readBinary(payload);
    if (!tree)
        return tree.error();
    if (Status st = dfm::checkRegisteredClasses(**tree); !st)
        return st.error();
    return std::move(*tree);
}

Result<std::unique_ptr<dfm::Component>>
FindJournalForm(Connection &db, const QString &path, const QString &name, FormKind kind)
{
    QString current = path;
    for (;;) {
        TDBStream stream;
        if (Status st = stream.LoadForm(db, current, name, kind); !st)
            return st.error();
        if (stream.size() > 0) {
            auto form = readStoredForm(stream.data());
            if (!form) {
                Error e = form.error();
                const QString damage = stream.lastDecodeReport().describe();
                if (!damage.isEmpty())
                    e.detail += (e.detail.isEmpty() ? QString() : QStringLiteral("\n")) + damage;
                return e;
            }
            return std::move(*form);
        }
        const std::optional<QString> parent = parentJournalPath(current);
        if (!parent)
            return makeError(QStringLiteral(u"ОШИБКА! Форма не найдена"));
        current = *parent;
    }
}

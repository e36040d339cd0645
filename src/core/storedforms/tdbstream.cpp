#include "core/storedforms/tdbstream.h"

#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/sql/connection.h"

namespace {

/// The name under which edit and list forms are stored.
const QString kOneBlank = QStringLiteral(" ");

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

} // namespace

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

Status TDBStream::LoadForm(Connection &db, const QString &path, const QString &name, FormKind kind)
{
    const QString key = name.trimmed().isEmpty() ? kOneBlank : name;
    auto rows = db.select(QStringLiteral("SELECT FORMBLOB FROM USERFORMS WHERE FULLPATH = ? "
                                         "AND RTYPE = ? AND FORMNAME = ? ORDER BY SEQID"),
                          {path, static_cast<int>(kind), key});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return {};
    QByteArray text;
    for (const QVariantList &row : rows->rows) {
        QString piece = row.value(0).toString();
        const qsizetype nul = piece.indexOf(QChar(0));
        if (nul >= 0)
            piece.truncate(nul);
        piece.truncate(kFormPieceLength);
        // A character beyond Latin-1 becomes '?', which decoding skips and reports.
        text += piece.toLatin1();
    }
    QBuffer source(&text);
    source.open(QIODevice::ReadOnly);
    // The stream holds exactly the item afterwards, whatever it held before.
    close();
    setData(QByteArray());
    open(QIODevice::ReadWrite);
    if (Status st = DecodeStream(source, *this, &m_report); !st)
        return st;
    seek(0);
    return {};
}

Status TDBStream::SaveForm(Connection &db, const QString &path, const QString &name, FormKind kind)
{
    const qint64 position = pos();
    seek(0);
    QByteArray text;
    QBuffer target(&text);
    target.open(QIODevice::WriteOnly);
    const Status encoded = EncodeStream(*this, target);
    seek(position);
    if (!encoded)
        return encoded;

    const int rtype = static_cast<int>(kind);
    // An invalid QVariant binds NULL on every driver.
    const QVariant nameValue = name.isEmpty() ? QVariant() : QVariant(name);
    return db.transaction([&]() -> Status {
        const Status deleted
            = name.isEmpty()
                  ? db.exec(QStringLiteral("DELETE FROM USERFORMS WHERE FULLPATH = ? AND RTYPE = ? "
                                           "AND FORMNAME IS NULL"),
                            {path, rtype})
                  : db.exec(QStringLiteral("DELETE FROM USERFORMS WHERE FULLPATH = ? AND RTYPE = ? "
                                           "AND FORMNAME = ?"),
                            {path, rtype, name});
        if (!deleted)
            return deleted;
        int seq = 1;
        for (qsizetype at = 0; at < text.size(); at += kFormPieceLength, ++seq) {
            const QString piece = QString::fromLatin1(text.mid(at, kFormPieceLength));
            const Status inserted = db.exec(
                QStringLiteral("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, FORMBLOB) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {seq, path, nameValue, rtype, piece});
            if (!inserted)
                return inserted;
        }
        return {};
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

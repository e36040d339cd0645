#include "core/insight/signaudit.h"

#include "core/insight/insightcsv.h"
#include "core/journal/journalpath.h"
#include "core/records/records.h"
#include "core/records/recordsign.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetstream.h"

#include <QHash>

namespace {

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

/// A signer as PERSONS has them: the first row of each UID.
struct Signer
{
    QString fio;
    QString publicKey;
    bool keyReadable = false;
};

/// True when a public key text is a point of the curve.
bool isReadableKey(const TEllipticCurve &ec, const QString &key)
{
    if (key.trimmed().isEmpty())
        return false;
    const auto packed = ec.readNumber(key);
    if (!packed)
        return false;
    const auto point = ec::unpackPoint(*packed);
    return point && !point->isInfinity();
}

/// True when a signature text has the form "r:s" of two readable numbers.
bool isReadableSignature(const TEllipticCurve &ec, const QString &signature)
{
    const QString sig = signature.trimmed();
    const qsizetype colon = sig.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    return ec.readNumber(sig.left(colon)).has_value()
           && ec.readNumber(sig.mid(colon + 1)).has_value();
}

Result<QHash<int, Signer>> readSigners(Connection &connection, const TEllipticCurve &ec)
{
    auto rows = connection.select(QStringLiteral("select UID, FIO, PUBLICKEY from PERSONS"));
    if (!rows)
        return rows.error();
    QHash<int, Signer> signers;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        if (r.value(0).isNull())
            continue;
        const int uid = r.value(0).toInt();
        if (signers.contains(uid))
            continue;
        Signer s {textOf(r.value(1)), textOf(r.value(2)), false};
        s.keyReadable = isReadableKey(ec, s.publicKey);
        signers.insert(uid, s);
    }
    return signers;
}

/// The journals: path → (FULLDESCRIPTION, EXTTABLE).
struct JournalRow
{
    QString description;
    QString extTable;
};

Result<QHash<QString, JournalRow>> readJournals(Connection &connection)
{
    auto rows
        = connection.select(QStringLiteral("select FULLPATH, FULLDESCRIPTION, EXTTABLE from MAGS"));
    if (!rows)
        return rows.error();
    QHash<QString, JournalRow> journals;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        const QString path = textOf(r.value(0)).trimmed();
        if (!journals.contains(path))
            journals.insert(path, {textOf(r.value(1)).trimmed(), textOf(r.value(2)).trimmed()});
    }
    return journals;
}

/// The current rows of one journal family, as the record snapshot reads them.
struct Family
{
    QString extTable;
    QList<DatasetField> fields;
    QHash<qint64, QList<QVariantList>> rows; ///< by RECID, in the server's order
};

QString snapshotBase(Connection &connection, const QString &extTable)
{
    QString sql = QStringLiteral("select * from CoreTable");
    if (!extTable.isEmpty()) {
        const QString t = connection.quoteIdentifier(extTable);
        sql += QStringLiteral("\r\nleft join ") + t + QStringLiteral("\r\non CoreTable.RecID=") + t
               + QStringLiteral(".RecID");
    }
    return sql;
}

Result<Family> readFamily(Connection &connection, const QString &root, const QString &extTable)
{
    Family f;
    f.extTable = extTable;
    if (!extTable.isEmpty() && !IsValidIdentifier(extTable))
        return makeError(QStringLiteral(u"Недопустимое имя таблицы: \"%1\"").arg(extTable));
    auto rows
        = connection.select(snapshotBase(connection, extTable)
                                + QStringLiteral("\r\nwhere substr(CoreTable.FULLPATH,1,?)=?"),
                            {root.size(), root});
    if (!rows)
        return rows.error();
    for (const Column &c : std::as_const(rows->columns)) {
        DatasetField field;
        field.name = c.name;
        field.type = c.type;
        field.size = c.size;
        f.fields.append(field);
    }
    const int recIdColumn = rows->indexOf(QStringLiteral("RECID"));
    for (QVariantList &r : rows->rows)
        f.rows[r.value(recIdColumn).toLongLong()].append(std::move(r));
    return f;
}

/// The text of a snapshot value for the field comparison.
QString valueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return SignedDateTimeText(value.toDateTime());
    return value.toString();
}

} // namespace

QList<SignatureState> AllSignatureStates()
{
    return {SignatureState::Valid,
            SignatureState::Changed,
            SignatureState::KeyMissing,
            SignatureState::KeyChanged,
            SignatureState::Unreadable,
            SignatureState::Revoked};
}

QString SignatureStateText(SignatureState state)
{
    switch (state) {
    case SignatureState::Valid:
        return QStringLiteral(u"Верна");
    case SignatureState::Changed:
        return QStringLiteral(u"Запись изменена после подписи");
    case SignatureState::KeyMissing:
        return QStringLiteral(u"Нет ключа подписавшего");
    case SignatureState::KeyChanged:
        return QStringLiteral(u"Не сходится с ключом подписавшего");
    case SignatureState::Unreadable:
        return QStringLiteral(u"Подпись не читается");
    case SignatureState::Revoked:
        return QStringLiteral(u"Отозвана");
    }
    return {};
}

QString SignatureStateCode(SignatureState state)
{
    switch (state) {
    case SignatureState::Valid:
        return QStringLiteral("valid");
    case SignatureState::Changed:
        return QStringLiteral("changed");
    case SignatureState::KeyMissing:
        return QStringLiteral("key-missing");
    case SignatureState::KeyChanged:
        return QStringLiteral("key-changed");
    case SignatureState::Unreadable:
        return QStringLiteral("unreadable");
    case SignatureState::Revoked:
        return QStringLiteral("revoked");
    }
    return {};
}

QString SignatureStateExplanation(SignatureState state)
{
    switch (state) {
    case SignatureState::Valid:
        return QStringLiteral(u"Подпись проверяется ключом подписавшего, запись с тех пор не "
                              u"менялась.");
    case SignatureState::Changed:
        return QStringLiteral(u"Подпись верна, но запись изменена после подписи: подписан "
                              u"прежний вид записи.");
    case SignatureState::KeyMissing:
        return QStringLiteral(u"У подписавшего нет строки в списке пользователей или его "
                              u"публичный ключ пуст либо не является точкой кривой: проверить "
                              u"подпись нечем.");
    case SignatureState::KeyChanged:
        return QStringLiteral(u"Подпись не сходится с нынешним ключом подписавшего. База не "
                              u"хранит прежних ключей, поэтому смену ключа после подписи нельзя "
                              u"отличить от правки строки подписи (время, резолюция, снимок).");
    case SignatureState::Unreadable:
        return QStringLiteral(u"Текст подписи или снимок записи повреждён и не читается.");
    case SignatureState::Revoked:
        return QStringLiteral(u"Подпись отозвана подписавшим.");
    }
    return {};
}

int SignatureAudit::count(SignatureState state) const
{
    int n = 0;
    for (const SignatureAuditRow &r : rows)
        n += r.state == state ? 1 : 0;
    return n;
}

bool SignatureAudit::allValid() const
{
    return count(SignatureState::Valid) == rows.size();
}

Result<SignatureAudit> AuditSignatures(Connection &connection, const SignatureAuditOptions &options)
{
    TEllipticCurve ec;
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    auto signers = readSigners(connection, ec);
    if (!signers)
        return signers.error();
    auto journals = readJournals(connection);
    if (!journals)
        return journals.error();

    const QString path = options.path.trimmed();
    const QString from = QStringLiteral("from HISTORY left join CORETABLE on "
                                        "CORETABLE.RECID=HISTORY.RECID\r\n"
                                        "where HISTORY.KIND in (100,101)");
    const QString pathCondition = options.withSubtree
                                      ? QStringLiteral(" and substr(CORETABLE.FULLPATH,1,?)=?")
                                      : QStringLiteral(" and CORETABLE.FULLPATH=?");
    QVariantList pathParams;
    if (!path.isEmpty())
        pathParams = options.withSubtree ? QVariantList {path.size(), path} : QVariantList {path};

    auto total = connection.select(QStringLiteral("select count(*) ") + from
                                       + (path.isEmpty() ? QString() : pathCondition),
                                   pathParams);
    if (!total)
        return total.error();
    const qint64 all = total->isEmpty() ? 0 : total->rows.first().value(0).toLongLong();

    const int batch = qMax(1, options.batchSize);
    const QString batchSql = QStringLiteral("select HISTORY.IDX, HISTORY.RECID, "
                                            "HISTORY.DATECREATE, HISTORY.KIND, HISTORY.UID, "
                                            "HISTORY.COMMENT, HISTORY.RECCONTEXT, "
                                            "HISTORY.SIGNATURE, CORETABLE.FULLPATH\r\n")
                             + from + QStringLiteral(" and HISTORY.IDX>?")
                             + (path.isEmpty() ? QString() : pathCondition)
                             + QStringLiteral("\r\norder by HISTORY.IDX\r\nlimit %1").arg(batch);

    SignatureAudit audit;
    QHash<QString, Family> families;
    Dataset scratch(QStringLiteral("AuditSnapshot"));
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        QVariantList params {last};
        params += pathParams;
        auto rows = connection.select(batchSql, params);
        if (!rows)
            return rows.error();
        if (rows->isEmpty())
            break;
        for (const QVariantList &r : std::as_const(rows->rows)) {
            const qint64 idx = r.value(0).toLongLong();
            if (idx == last)
                continue; // a RECID that CORETABLE holds twice joins twice
            last = idx;
            SignatureAuditRow row;
            row.idx = idx;
            row.recId = r.value(1).toLongLong();
            row.signedAt = DateTimeOfValue(r.value(2));
            // Read once: the signed text takes the date-time as read here.
            const QVariant signedAt = row.signedAt.isValid() ? QVariant(row.signedAt) : r.value(2);
            row.uid = r.value(4).toInt();
            row.journalPath = textOf(r.value(8)).trimmed();
            const auto journal = journals->constFind(row.journalPath);
            row.journal = journal != journals->cend() && !journal->description.isEmpty()
                              ? journal->description
                              : row.journalPath;
            const auto signer = signers->constFind(row.uid);
            if (signer != signers->cend())
                row.signer = signer->fio;

            const QString signature = textOf(r.value(7));
            const QString context = textOf(r.value(6));
            const bool keyKnown = signer != signers->cend() && signer->keyReadable;
            bool verified = false;
            if (r.value(3).toInt() != historykind::kRevoked && keyKnown) {
                ec.setKeyPublic(signer->publicKey);
                ec.setSignature(signature);
                // The signed FIO is PERSONS.FIO, as the signature list joins it.
                ec.VerifyDigest(SignedTextDigest(
                    SignedTextOfValues(signedAt, r.value(4), signer->fio, r.value(5), context)));
                verified = ec.valid();
            }
            // The signature text is looked at on its own only when the check
            // failed: a verified signature was readable.
            if (r.value(3).toInt() == historykind::kRevoked) {
                row.state = SignatureState::Revoked;
            } else if (!verified && !isReadableSignature(ec, signature)) {
                row.state = SignatureState::Unreadable;
                row.detail = signature.trimmed().isEmpty()
                                 ? QStringLiteral(u"подпись пуста")
                                 : QStringLiteral(u"текст подписи не читается");
            } else if (!keyKnown) {
                row.state = SignatureState::KeyMissing;
                row.detail = signer == signers->cend()
                                 ? QStringLiteral(u"пользователя %1 нет").arg(row.uid)
                                 : QStringLiteral(u"публичный ключ пуст или не читается");
            } else if (!verified) {
                row.state = SignatureState::KeyChanged;
            } else if (auto signedSnapshot = DecodeRecordContext(context); !signedSnapshot) {
                row.state = SignatureState::Unreadable;
                row.detail = signedSnapshot.error().message;
            } else if (row.journalPath.isEmpty()) {
                row.state = SignatureState::Changed;
                row.detail = QStringLiteral(u"записи больше нет");
            } else {
                const QString root = RootPath(row.journalPath);
                auto family = families.find(root);
                if (family == families.end()) {
                    const auto j = journals->constFind(root);
                    auto read = readFamily(
                        connection, root, j == journals->cend() ? QString() : j->extTable);
                    if (!read)
                        return read.error();
                    family = families.insert(root, std::move(*read));
                }
                scratch.loadRows(family->fields, family->rows.value(row.recId));
                bool same = SaveDatasetToStream(scratch) == *signedSnapshot;
                if (!same) {
                    // Read on its own, exactly as the signature dialog does.
                    ++audit.reread;
                    auto own = RecordSnapshot(connection, family->extTable, row.recId);
                    if (!own)
                        return own.error();
                    same = *own == *signedSnapshot;
                }
                if (!same)
                    row.state = SignatureState::Changed;
            }
            audit.rows.append(row);
        }
        if (options.progress
            && !options.progress(audit.rows.size(), qMax<qint64>(all, audit.rows.size()))) {
            audit.cancelled = true;
            break;
        }
        if (rows->count() < batch)
            break;
    }
    ec.ClearKeys();
    return audit;
}

Result<SignatureChanges> ExplainSignatureChange(Connection &connection, qint64 idx)
{
    auto sig = connection.select(QStringLiteral("select HISTORY.RECID, HISTORY.RECCONTEXT, "
                                                "CORETABLE.FULLPATH from HISTORY left join "
                                                "CORETABLE on CORETABLE.RECID=HISTORY.RECID "
                                                "where HISTORY.IDX=?"),
                                 {idx});
    if (!sig)
        return sig.error();
    if (sig->isEmpty())
        return makeError(QStringLiteral(u"Строки подписи %1 нет").arg(idx));
    const qint64 recId = sig->rows.first().value(0).toLongLong();
    auto signedSnapshot = DecodeRecordContext(textOf(sig->rows.first().value(1)));
    if (!signedSnapshot)
        return signedSnapshot.error();
    Dataset signedRows(QStringLiteral("SignedRecord"));
    if (Status st = LoadDatasetFromStream(*signedSnapshot, signedRows); !st)
        return st.error();

    QString path = textOf(sig->rows.first().value(2)).trimmed();
    if (path.isEmpty() && !signedRows.isEmpty() && signedRows.hasField(QStringLiteral("FULLPATH")))
        path = textOf(signedRows.value(0, signedRows.fieldIndex(QStringLiteral("FULLPATH"))))
                   .trimmed();
    QString extTable;
    if (!path.isEmpty()) {
        auto ext = connection.select(QStringLiteral("select EXTTABLE from MAGS where FULLPATH=?"),
                                     {RootPath(path)});
        if (!ext)
            return ext.error();
        if (!ext->isEmpty())
            extTable = textOf(ext->rows.first().value(0)).trimmed();
    }
    auto current = RecordSnapshot(connection, extTable, recId);
    if (!current)
        return current.error();
    Dataset currentRows(QStringLiteral("CurrentRecord"));
    if (Status st = LoadDatasetFromStream(*current, currentRows); !st)
        return st.error();

    // Fields matched by name; a name that occurs twice (RecID of both tables)
    // is matched occurrence by occurrence.
    struct Named
    {
        QString name;
        QVariant value;
    };
    const auto namedValues = [](const Dataset &d) {
        QList<Named> out;
        for (int i = 0; i < d.fields().size(); ++i)
            out.append({d.fields()[i].name, d.isEmpty() ? QVariant() : d.value(0, i)});
        return out;
    };
    const QList<Named> before = namedValues(signedRows);
    QList<Named> after = namedValues(currentRows);
    SignatureChanges changes;
    QList<bool> used(after.size(), false);
    for (const Named &b : before) {
        int match = -1;
        for (int i = 0; i < after.size(); ++i) {
            if (!used[i] && after[i].name.compare(b.name, Qt::CaseInsensitive) == 0) {
                match = i;
                break;
            }
        }
        const QVariant now = match >= 0 ? after[match].value : QVariant();
        if (match >= 0)
            used[match] = true;
        const QString was = valueText(b.value);
        const QString is = valueText(now);
        if (match < 0 || was != is || b.value.isNull() != now.isNull())
            changes.fields.append({b.name, was, is});
    }
    for (int i = 0; i < after.size(); ++i) {
        if (!used[i])
            changes.fields.append({after[i].name, QString(), valueText(after[i].value)});
    }

    auto history = connection.select(
        QStringLiteral("select HISTORY.IDX, HISTORY.DATECREATE, HISTORY.UID, PERSONS.FIO, "
                       "HISTORY.KIND, HISTORY.COMMENT from HISTORY left join PERSONS on "
                       "PERSONS.UID=HISTORY.UID where HISTORY.RECID=? and HISTORY.IDX>? "
                       "order by HISTORY.IDX"),
        {recId, idx});
    if (!history)
        return history.error();
    qint64 last = idx;
    for (const QVariantList &r : std::as_const(history->rows)) {
        HistoryEntry e;
        e.idx = r.value(0).toLongLong();
        if (e.idx == last)
            continue; // a UID that PERSONS holds twice joins twice
        last = e.idx;
        e.when = DateTimeOfValue(r.value(1));
        e.uid = r.value(2).toInt();
        e.who = textOf(r.value(3));
        e.kind = r.value(4).toInt();
        e.kindText = HistoryKindText(e.kind);
        e.comment = textOf(r.value(5));
        changes.history.append(e);
    }
    return changes;
}

QString SignatureAuditCsv(const QList<SignatureAuditRow> &rows)
{
    QList<QStringList> table;
    table.append({QStringLiteral(u"Путь"),
                  QStringLiteral(u"Журнал"),
                  QStringLiteral("RECID"),
                  QStringLiteral("IDX"),
                  QStringLiteral("UID"),
                  QStringLiteral(u"Подписавший"),
                  QStringLiteral(u"Время подписи"),
                  QStringLiteral(u"Код"),
                  QStringLiteral(u"Состояние"),
                  QStringLiteral(u"Пояснение")});
    for (const SignatureAuditRow &r : rows) {
        table.append({r.journalPath,
                      r.journal,
                      QString::number(r.recId),
                      QString::number(r.idx),
                      QString::number(r.uid),
                      r.signer,
                      r.signedAt.isValid() ? SignedDateTimeText(r.signedAt) : QString(),
                      SignatureStateCode(r.state),
                      SignatureStateText(r.state),
                      r.detail});
    }
    return insight::csvText(table);
}

/*
 * Checks each signature row in HISTORY against the signer's current public key and the record's
 * current contents, and explains why a given signature no longer matches. auditSignatures reads
 * PERSONS, MAGS and CORETABLE paths once with full scans, then sorts the chosen signature rows by
 * IDX and works through them in batches. For each row it verifies the digest, then compares the
 * signed snapshot with one rebuilt from a per-root Family cache, falling back to recordSnapshot
 * when they differ. ExplainSignatureChange decodes one signed snapshot, matches its fields by name
 * against the current record and lists the later HISTORY rows. The remaining helpers map each
 * SignatureState to display text, a code and an explanation for screens and signatureAuditCsv.
 */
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
    // Turns SQL NULL into an empty string so callers can trim and compare text directly.
    return value.isNull() ? QString() : value.toString();
}

/// A signer as PERSONS has them: the first row of each UID.
struct Signer
{
    QString fio;
    QString publicKey;
    // Worked out once per signer in readSigners, so the key is not parsed again for each of that
    // signer's signatures.
    bool keyReadable = false;
};

/// True when a public key text is a point of the curve.
bool isReadableKey(const TEllipticCurve &ec, const QString &key)
{
    // Blank text is rejected first; otherwise the text must decode as a number that unpacks to a
    // curve point other than infinity.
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
    // A missing colon, or one at position 0, means there is no r part. Both halves must then
    // decode as numbers in the curve's current IO mode.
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
        // Later rows of a repeated UID are ignored, and rows with a null UID never become signers.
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
        // The first MAGS row of a path wins; descriptions and table names are stored trimmed.
        if (!journals.contains(path))
            journals.insert(path, {textOf(r.value(1)).trimmed(), textOf(r.value(2)).trimmed()});
    }
    return journals;
}

/// The current rows of one journal family, as the record snapshot reads them.
struct Family
{
    QString extTable;
    // Core columns followed by extension columns, the same order in which each stored row joins
    // core and extension values.
    QList<DatasetField> fields;
    QHash<qint64, QList<QVariantList>> rows; ///< by RECID, in the server's order
};

/// The family's rows as "select * from CoreTable left join X on
/// CoreTable.RecID=X.RecID" gives them, joined here rather than by the
/// server: the journal tables have no indexes, and a server join of two
/// large tables without one compares every row with every row. Each table is
/// read once; a core row takes every extension row of its RecID (in the
/// table's order) or one row of nulls.
Result<Family> readFamily(Connection &connection, const QString &root, const QString &extTable)
{
    Family f;
    f.extTable = extTable;
    // The extension name is spliced into SQL, so it must be a valid identifier and is also quoted.
    // An empty name means a family with the core table only.
    if (!extTable.isEmpty() && !IsValidIdentifier(extTable))
        return makeError(QStringLiteral(u"Недопустимое имя таблицы: \"%1\"").arg(extTable));
    // Core rows are selected by a FULLPATH prefix as long as the root, so every journal under the
    // root comes back. For a root of 3 characters, substr(FULLPATH,1,3) is compared with the root.
    auto core = connection.select(
        QStringLiteral("select * from CoreTable where substr(CoreTable.FULLPATH,1,?)=?"),
        {root.size(), root});
    if (!core)
        return core.error();
    Rows ext;
    // The whole extension table is read in one scan, not only the rows that belong to this root.
    if (!extTable.isEmpty()) {
        auto read = connection.select(QStringLiteral("select * from ")
                                      + connection.quoteIdentifier(extTable));
        if (!read)
            return read.error();
        ext = std::move(*read);
    }
    // With no extension table, ext has no columns and adds no fields.
    for (const QList<Column> *columns : {&core->columns, &ext.columns}) {
        for (const Column &c : *columns) {
            DatasetField field;
            field.name = c.name;
            field.type = c.type;
            field.size = c.size;
            f.fields.append(field);
        }
    }
    QHash<qint64, QList<int>> extRows;
    const int extRecId = ext.indexOf(QStringLiteral("RECID"));
    // Extension rows are indexed by RECID, each list in table order. Rows with a null RECID are
    // left out, and a table without a RECID column matches no core row.
    if (extRecId >= 0) {
        for (int i = 0; i < ext.rows.size(); ++i) {
            if (!ext.rows[i].value(extRecId).isNull())
                extRows[ext.rows[i].value(extRecId).toLongLong()].append(i);
        }
    }
    // One null per extension column keeps a core row with no extension row as wide as the field
    // list.
    const QVariantList nulls(ext.columns.size());
    const int recIdColumn = core->indexOf(QStringLiteral("RECID"));
    for (const QVariantList &r : std::as_const(core->rows)) {
        const QVariant recId = r.value(recIdColumn);
        const qint64 id = recId.toLongLong();
        // A core row with a null RECID finds no match, is padded with nulls and is stored under id
        // 0, since a null converts to 0.
        const QList<int> matches = recId.isNull() ? QList<int> {} : extRows.value(id);
        if (matches.isEmpty()) {
            f.rows[id].append(r + nulls);
            continue;
        }
        for (int m : matches)
            f.rows[id].append(r + ext.rows[m]);
    }
    return f;
}

/// The text of a snapshot value for the field comparison.
QString valueText(const QVariant &value)
{
    // Null and invalid values both give empty text. Date-times use the signed text format, so a
    // value compares in the same form it was signed in.
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return signedDateTimeText(value.toDateTime());
    return value.toString();
}

} // namespace

QList<SignatureState> allSignatureStates()
{
    // The same six states, in the same order, as the switches below.
    return {SignatureState::Valid,
            SignatureState::Changed,
            SignatureState::KeyMissing,
            SignatureState::KeyChanged,
            SignatureState::Unreadable,
            SignatureState::Revoked};
}

QString signatureStateText(SignatureState state)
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

QString signatureStateCode(SignatureState state)
{
    // Short ASCII codes written to the CSV code column next to the display text.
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

QString signatureStateExplanation(SignatureState state)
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
    // Counts the audit rows whose state equals the one asked for.
    int n = 0;
    for (const SignatureAuditRow &r : rows)
        n += r.state == state ? 1 : 0;
    return n;
}

bool SignatureAudit::allValid() const
{
    // An empty audit is also all valid, since zero valid rows equals zero rows.
    return count(SignatureState::Valid) == rows.size();
}

Result<SignatureAudit> auditSignatures(Connection &connection, const SignatureAuditOptions &options)
{
    // A single curve object reads keys, reads signatures and verifies digests; its keys are
    // cleared after the last batch.
    TEllipticCurve ec;
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    auto signers = readSigners(connection, ec);
    if (!signers)
        return signers.error();
    auto journals = readJournals(connection);
    if (!journals)
        return journals.error();

    // Full scans, no server joins: the journal tables have no indexes.
    auto paths = connection.select(QStringLiteral("select RECID, FULLPATH from CORETABLE"));
    if (!paths)
        return paths.error();
    QHash<qint64, QString> pathOf;
    for (const QVariantList &r : std::as_const(paths->rows)) {
        // The first row of each RECID gives its path; rows with a null RECID are skipped.
        if (!r.value(0).isNull() && !pathOf.contains(r.value(0).toLongLong()))
            pathOf.insert(r.value(0).toLongLong(), textOf(r.value(1)).trimmed());
    }
    auto signatureRows = connection.select(
        QStringLiteral("select IDX, RECID, DATECREATE, KIND, UID, COMMENT, RECCONTEXT, SIGNATURE "
                       "from HISTORY where KIND in (100,101) and IDX is not null"));
    if (!signatureRows)
        return signatureRows.error();
    const QString path = options.path.trimmed();
    QList<QVariantList> wanted;
    wanted.reserve(signatureRows->rows.size());
    for (QVariantList &r : signatureRows->rows) {
        // A signature whose record is gone gets an empty path and passes only when no path filter
        // is set. withSubtree compares as a text prefix; otherwise the path must be equal.
        const QString p = pathOf.value(r.value(1).toLongLong());
        if (!path.isEmpty() && !(options.withSubtree ? p.startsWith(path) : p == path))
            continue;
        // The path is appended as column 8, where it is read back below as the journal path.
        r.append(p);
        wanted.append(std::move(r));
    }
    // The rows have been moved out, so only the emptied list remains to be released.
    signatureRows->rows.clear();
    // Ascending IDX gives the audit its row order, so the batches follow that order too.
    std::sort(wanted.begin(), wanted.end(), [](const QVariantList &x, const QVariantList &y) {
        return x.value(0).toLongLong() < y.value(0).toLongLong();
    });
    const qint64 all = wanted.size();
    // A batch size below 1 is treated as 1, so the loop always moves forward.
    const int batch = qMax(1, options.batchSize);

    SignatureAudit audit;
    // Cached by root path, so each root's tables are read at most once per audit.
    QHash<QString, Family> families;
    Dataset scratch(QStringLiteral("AuditSnapshot"));
    for (qint64 start = 0; start < all; start += batch) {
        // Batches exist only to report progress between them. For example, 250 rows with a batch
        // size of 100 report after 100, 200 and 250 rows.
        const QList<QVariantList> rows = wanted.mid(start, batch);
        for (const QVariantList &r : rows) {
            const qint64 idx = r.value(0).toLongLong();
            SignatureAuditRow row;
            row.idx = idx;
            row.recId = r.value(1).toLongLong();
            row.signedAt = dateTimeOfValue(r.value(2));
            // Read once: the signed text takes the date-time as read here.
            const QVariant signedAt = row.signedAt.isValid() ? QVariant(row.signedAt) : r.value(2);
            row.uid = r.value(4).toInt();
            row.journalPath = textOf(r.value(8)).trimmed();
            const auto journal = journals->constFind(row.journalPath);
            // A journal with no MAGS row, or with a blank description, is shown by its path.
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
            // Revoked rows and rows without a usable key are not verified, so verified stays false
            // for them.
            if (r.value(3).toInt() != historykind::kRevoked && keyKnown) {
                // The key and signature are set on the shared curve for every row, replacing those
                // of the previous row.
                ec.setKeyPublic(signer->publicKey);
                ec.setSignature(signature);
                // The signed FIO is PERSONS.FIO, as the signature list joins it.
                ec.VerifyDigest(SignedTextDigest(
                    signedTextOfValues(signedAt, r.value(4), signer->fio, r.value(5), context)));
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
            } else if (auto signedSnapshot = decodeRecordContext(context); !signedSnapshot) {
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
                // The cached family rows of this RECID are loaded into the scratch dataset and
                // serialised for comparison; an unknown RECID loads no rows.
                scratch.loadRows(family->fields, family->rows.value(row.recId));
                // The cheap comparison against the cached join comes first. A mismatch is checked
                // again with recordSnapshot, and audit.reread counts how many times that happened.
                bool same = saveDatasetToStream(scratch) == *signedSnapshot;
                if (!same) {
                    // Read on its own, exactly as the signature dialog does.
                    ++audit.reread;
                    auto own = recordSnapshot(connection, family->extTable, row.recId);
                    // A failed reread aborts the whole audit with its error instead of marking a
                    // single row.
                    if (!own)
                        return own.error();
                    same = *own == *signedSnapshot;
                }
                if (!same)
                    row.state = SignatureState::Changed;
            }
            audit.rows.append(row);
        }
        // Progress is reported after each batch as rows done and total. A false return stops the
        // audit, keeps the rows already checked and sets cancelled.
        if (options.progress && !options.progress(audit.rows.size(), all)) {
            audit.cancelled = true;
            break;
        }
    }
    ec.ClearKeys();
    return audit;
}

Result<SignatureChanges> ExplainSignatureChange(Connection &connection, qint64 idx)
{
    // The left join keeps the signature row even when the record is gone, leaving FULLPATH null.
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
    auto signedSnapshot = decodeRecordContext(textOf(sig->rows.first().value(1)));
    if (!signedSnapshot)
        return signedSnapshot.error();
    Dataset signedRows(QStringLiteral("SignedRecord"));
    if (Status st = loadDatasetFromStream(*signedSnapshot, signedRows); !st)
        return st.error();

    QString path = textOf(sig->rows.first().value(2)).trimmed();
    // Without a live record, the path comes from the first row of the signed snapshot, if that
    // snapshot has a FULLPATH field.
    if (path.isEmpty() && !signedRows.isEmpty() && signedRows.hasField(QStringLiteral("FULLPATH")))
        path = textOf(signedRows.value(0, signedRows.fieldIndex(QStringLiteral("FULLPATH"))))
                   .trimmed();
    QString extTable;
    // The extension table comes from the root journal's MAGS row. With no path, or no such row, an
    // empty extTable is passed to recordSnapshot.
    if (!path.isEmpty()) {
        auto ext = connection.select(QStringLiteral("select EXTTABLE from MAGS where FULLPATH=?"),
                                     {RootPath(path)});
        if (!ext)
            return ext.error();
        if (!ext->isEmpty())
            extTable = textOf(ext->rows.first().value(0)).trimmed();
    }
    auto current = recordSnapshot(connection, extTable, recId);
    if (!current)
        return current.error();
    Dataset currentRows(QStringLiteral("CurrentRecord"));
    if (Status st = loadDatasetFromStream(*current, currentRows); !st)
        return st.error();

    // Fields matched by name; a name that occurs twice (RecID of both tables)
    // is matched occurrence by occurrence.
    struct Named
    {
        QString name;
        QVariant value;
    };
    // Each field takes its value from the first row, or a null value when the dataset has no rows.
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
    // Each signed field pairs with the first current field of the same name, compared
    // case-insensitively, that no earlier field has taken.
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
        // A field is listed when it has no counterpart, its text differs, or only one side is
        // null. A null and an empty string read the same as text but still count as a change.
        if (match < 0 || was != is || b.value.isNull() != now.isNull())
            changes.fields.append({b.name, was, is});
    }
    // Current fields that no signed field took are listed as added, with an empty earlier value.
    for (int i = 0; i < after.size(); ++i) {
        if (!used[i])
            changes.fields.append({after[i].name, QString(), valueText(after[i].value)});
    }

    // The HISTORY rows of the record after this signature, in IDX order, show what happened since
    // it was signed.
    auto history = connection.select(
        QStringLiteral("select HISTORY.IDX, HISTORY.DATECREATE, HISTORY.UID, PERSONS.FIO, "
                       "HISTORY.KIND, HISTORY.COMMENT from HISTORY left join PERSONS on "
                       "PERSONS.UID=HISTORY.UID where HISTORY.RECID=? and HISTORY.IDX>? "
                       "order by HISTORY.IDX"),
        {recId, idx});
    if (!history)
        return history.error();
    // The ORDER BY puts duplicate IDX rows next to each other, so comparing with the previous IDX
    // is enough; starting from idx drops nothing, since every IDX is greater.
    qint64 last = idx;
    for (const QVariantList &r : std::as_const(history->rows)) {
        HistoryEntry e;
        e.idx = r.value(0).toLongLong();
        if (e.idx == last)
            continue; // a UID that PERSONS holds twice joins twice
        last = e.idx;
        e.when = dateTimeOfValue(r.value(1));
        e.uid = r.value(2).toInt();
        e.who = textOf(r.value(3));
        e.kind = r.value(4).toInt();
        e.kindText = historyKindText(e.kind);
        e.comment = textOf(r.value(5));
        changes.history.append(e);
    }
    return changes;
}

QString signatureAuditCsv(const QList<SignatureAuditRow> &rows)
{
    QList<QStringList> table;
    // A header row comes first, then one row per audit row.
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
                      r.signedAt.isValid() ? signedDateTimeText(r.signedAt) : QString(),
                      signatureStateCode(r.state),
                      signatureStateText(r.state),
                      r.detail});
    }
    return insight::csvText(table);
}

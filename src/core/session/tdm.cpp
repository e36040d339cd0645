#include "core/session/tdm.h"

#include "core/records/records.h"
#include "core/records/recordsign.h"

TDM::TDM(QObject *parent)
    : QObject(parent)
    , m_ops(m_serverADO, this)
{
    setObjectName(QStringLiteral("DM"));
    auto make = [this](const char *name) {
        auto *d = new Dataset(QString::fromLatin1(name), this);
        d->setConnection(&m_serverADO);
        return d;
    };
    Query = make("Query");
    Query1 = make("Query1");
    MagQuery = make("MagQuery");
    MagQuery->setSql(QStringLiteral("select FULLPATH,FULLDESCRIPTION,DESCRIPTION from mags"));
    Refs = make("Refs");
    Refs->setTable(QStringLiteral("refs"));
    ARef = make("ARef");
    ConformsTable = make("ConformsTable");
    ConformsTable->setTable(QStringLiteral("CONFORMS"));
    UsersTable = make("UsersTable");
    UsersTable->setSql(QStringLiteral("select * from PERSONS"));
    UsersTable->setUpdateTable(QStringLiteral("PERSONS"));
    HistoryQ = make("HistoryQ");
    GRQuery = make("GRQuery");
    MyQuery = make("MyQuery");
    m_records = std::make_unique<JournalRecords>(
        RecordSources {&m_serverADO,
                       &m_ops,
                       GRQuery,
                       HistoryQ,
                       MagQuery,
                       ConformsTable,
                       [this](const QString &name) { return dataset(name); }});
    m_records->setSignatureCheck(HistorySignatureCheck);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    // Keep-alive belongs to a remote data server reached over TCP; the
    // connections this module opens need none, so the tick does nothing.
    connect(Timer1, &QTimer::timeout, this, [] {});
    Timer1->start();
}

TDM::~TDM()
{
    CloseConnection();
}

Dataset *TDM::dataset(const QString &name) const
{
    return findChild<Dataset *>(name, Qt::FindDirectChildrenOnly);
}

Dataset *TDM::ensureDataset(const QString &name)
{
    if (Dataset *d = dataset(name))
        return d;
    auto *d = new Dataset(name, this);
    d->setConnection(&m_serverADO);
    return d;
}

bool TDM::removeDataset(const QString &name)
{
    Dataset *d = dataset(name);
    if (!d)
        return false;
    d->close();
    delete d;
    return true;
}

Status TDM::OpenConnection(const ConnectionSettings &settings)
{
    m_serverADO.close();
    return m_serverADO.open(settings);
}

void TDM::CloseConnection()
{
    for (Dataset *d : findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly))
        d->close();
    m_serverADO.close();
}

Status TDM::loadTokens()
{
    auto t = LoadTokens(m_serverADO);
    if (!t)
        return t.error();
    tokens = *t;
    return {};
}

Status TDM::openSessionTables()
{
    if (Status st = ConformsTable->open(); !st)
        return st;
    return UsersTable->open();
}

namespace {

// The structure hooks run after the database statement succeeded: they keep
// the session's copies (CONFORMS, REFS, the reference and equipment
// datasets) in step. A failure there leaves a copy stale until it is next
// read, never the database wrong, and the operation itself has succeeded, so
// it is logged rather than reported as the operation's failure.
const char *const kMirrorOnly = "the database is written; only the session's copy lags";

/// Writes an equipment row into the open, current row of the equipment
/// dataset (an appended or an edited one) and posts it.
void setMirrorValues(Dataset &d, const EquipmentRow &row, bool withGroups)
{
    Status st = d.setValue(QStringLiteral("FullPath"), row.FullPath);
    if (st)
        st = d.setValue(QStringLiteral("FullDescription"), row.FullDescription);
    if (st)
        st = d.setValue(QStringLiteral("Description"), row.Description);
    if (st)
        st = d.setValue(QStringLiteral("Code"), row.Code);
    if (st && withGroups)
        st = d.setValue(QStringLiteral("Usergroups"), row.Usergroups);
    if (st)
        st = d.post();
    else
        d.cancel();
    ignoreResult(st, kMirrorOnly);
}

} // namespace

void TDM::refreshConforms()
{
    if (ConformsTable->isOpen())
        ignoreResult(ConformsTable->refresh(), kMirrorOnly);
}

void TDM::closeReferenceQuery()
{
    ARef->close();
}

void TDM::referenceAdded(const QString &table)
{
    Dataset *d = ensureDataset(QStringLiteral("RefDS") + table);
    d->setSql(QStringLiteral("Select * from  ") + m_serverADO.quoteIdentifier(table));
    d->setUpdateTable(table);
    ignoreResult(d->open(), kMirrorOnly);
}

void TDM::referenceRemoved(const QString &table)
{
    removeDataset(QStringLiteral("RefDS") + table);
}

void TDM::refreshRefs()
{
    if (Refs->isOpen())
        ignoreResult(Refs->refresh(), kMirrorOnly);
}

void TDM::equipmentAdded(const EquipmentRow &row)
{
    Dataset *d = dataset(QStringLiteral("RefDSEQRef"));
    if (!d || !d->isOpen())
        return;
    if (!d->append())
        return;
    setMirrorValues(*d, row, false);
}

void TDM::equipmentUpdated(const QString &oldPath, const EquipmentRow &row)
{
    Dataset *d = dataset(QStringLiteral("RefDSEQRef"));
    if (!d || !d->isOpen() || !d->locate({QStringLiteral("FULLPATH")}, {oldPath}))
        return;
    if (!d->edit())
        return;
    setMirrorValues(*d, row, true);
}

void TDM::equipmentRemoved(const QString &path)
{
    Dataset *d = dataset(QStringLiteral("RefDSEQRef"));
    if (!d || !d->isOpen() || path.isEmpty())
        return;
    for (int row = d->recordCount() - 1; row >= 0; --row) {
        if (d->value(row, d->fieldIndex(QStringLiteral("FULLPATH"))).toString().startsWith(path)
            && d->moveTo(row))
            ignoreResult(d->remove(), kMirrorOnly);
    }
}

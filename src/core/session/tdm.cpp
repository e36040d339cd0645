/*
 * Builds the data module. One Connection is shared by every dataset the module creates, and those
 * datasets are direct QObject children of the module. A ReferenceCache holds the reference
 * datasets, and JournalRecords is wired to the module's datasets and to lookups through the cache.
 * dataset() searches the direct children first and then the cache. The StructureHooks overrides
 * run after a structure statement has succeeded and update only the session's in-memory copies, so
 * their failures go to ignoreResult and are never returned.
 */
#include "core/session/tdm.h"

#include "core/records/records.h"
#include "core/records/recordsign.h"
#include "core/references/referencecache.h"

TDM::TDM(QObject *parent)
    : QObject(parent)
    , m_ops(m_serverADO, this)
{
    setObjectName(QStringLiteral("DM"));
    m_serverADO.setServerChangedHandler(
        [this](const QString &message) { emit serverChanged(message); });
    // make() parents each dataset to the module, so dataset(), datasetNames() and
    // closeConnection() find it as a direct child.
    m_query = make(dmnames::Query);
    m_query1 = make(dmnames::Query1);
    m_magQuery = make(dmnames::MagQuery);
    m_magQuery->setSql(QStringLiteral("select FULLPATH,FULLDESCRIPTION,DESCRIPTION from mags"));
    m_conformsTable = make(dmnames::ConformsTable);
    m_conformsTable->setTable(QStringLiteral("CONFORMS"));
    m_usersTable = make(dmnames::UsersTable);
    m_usersTable->setSql(QStringLiteral("select * from PERSONS"));
    m_usersTable->setUpdateTable(QStringLiteral("PERSONS"));
    m_historyQ = make(dmnames::HistoryQ);
    m_grQuery = make(dmnames::GRQuery);
    m_myQuery = make(dmnames::MyQuery);
    // The lambdas capture the cache pointer and look tables up only when called, so references
    // added later through referenceAdded() are also visible to the records.
    m_references = new ReferenceCache(m_serverADO, this);
    ReferenceCache *refs = m_references;
    m_records = std::make_unique<JournalRecords>(
        RecordSources {&m_serverADO,
                       &m_ops,
                       m_grQuery,
                       m_historyQ,
                       m_magQuery,
                       m_conformsTable,
                       [refs](const QString &table) { return refs->reference(table); },
                       [refs] { return refs->equipment(); }});
    m_records->setSignatureCheck(historySignatureCheck);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(30000);
    // Keep-alive belongs to a remote data server reached over TCP; the
    // connections this module opens need none, so the tick does nothing.
    connect(m_timer1, &QTimer::timeout, this, [] {});
    m_timer1->start();
}

TDM::~TDM()
{
    // The datasets are closed before the QObject children are destroyed.
    closeConnection();
}

Dataset *TDM::make(const QString &name)
{
    auto *d = new Dataset(name, this);
    d->setConnection(&m_serverADO);
    return d;
}

Dataset *TDM::dataset(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // Only direct children match here; any other name is passed on to the reference cache.
    if (auto *d = findChild<Dataset *>(name, Qt::FindDirectChildrenOnly))
        return d;
    return m_references->byName(name);
}

QStringList TDM::datasetNames() const
{
    QStringList names;
    for (const Dataset *d : findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly))
        names << d->objectName();
    return names;
}

Dataset *TDM::refs() const
{
    return m_references->refs();
}

Dataset *TDM::aRef() const
{
    return m_references->aRef();
}

Status TDM::OpenConnection(const ConnectionSettings &settings)
{
    // The old connection is closed first, so a failed open never leaves it in use.
    m_serverADO.close();
    return m_serverADO.open(settings);
}

void TDM::closeConnection()
{
    // Datasets are closed before the connection they read through.
    for (Dataset *d : findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly))
        d->close();
    m_references->closeAll();
    m_serverADO.close();
}

Status TDM::loadTokens()
{
    auto t = LoadTokens(m_serverADO);
    if (!t)
        return t.error();
    // The token list is replaced only on success; after a failure the previous list stays.
    m_tokens = *t;
    return {};
}

Status TDM::openSessionTables()
{
    // A failure on ConformsTable leaves UsersTable unopened.
    if (Status st = m_conformsTable->open(); !st)
        return st;
    return m_usersTable->open();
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
    // Only equipmentUpdated passes true, so an appended row gets no Usergroups value from here.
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
    // A closed table is skipped because nothing in memory can be stale.
    if (m_conformsTable->isOpen())
        ignoreResult(m_conformsTable->refresh(), kMirrorOnly);
}

void TDM::closeReferenceQuery()
{
    aRef()->close();
}

void TDM::referenceAdded(const QString &table)
{
    Dataset *d = m_references->ensureReference(table);
    // The SQL and update table are set on whatever dataset ensureReference returns, and the name
    // is quoted by the connection.
    d->setSql(QStringLiteral("Select * from  ") + m_serverADO.quoteIdentifier(table));
    d->setUpdateTable(table);
    ignoreResult(d->open(), kMirrorOnly);
}

void TDM::referenceRemoved(const QString &table)
{
    m_references->removeReference(table);
}

void TDM::refreshRefs()
{
    if (refs()->isOpen())
        ignoreResult(refs()->refresh(), kMirrorOnly);
}

void TDM::equipmentAdded(const EquipmentRow &row)
{
    Dataset *d = m_references->equipment();
    // With no equipment dataset, or a closed one, there is no copy to update.
    if (!d || !d->isOpen())
        return;
    if (!d->append())
        return;
    setMirrorValues(*d, row, false);
}

void TDM::equipmentUpdated(const QString &oldPath, const EquipmentRow &row)
{
    Dataset *d = m_references->equipment();
    // The row is found by the old path because the update may change FullPath.
    if (!d || !d->isOpen() || !d->locate({QStringLiteral("FULLPATH")}, {oldPath}))
        return;
    if (!d->edit())
        return;
    setMirrorValues(*d, row, true);
}

void TDM::equipmentRemoved(const QString &path)
{
    Dataset *d = m_references->equipment();
    // An empty path is rejected because every value starts with it, and the loop would otherwise
    // remove every row.
    if (!d || !d->isOpen() || path.isEmpty())
        return;
    // The loop walks backwards so that removing a row does not shift the rows still to be checked;
    // each row whose FULLPATH begins with path is removed.
    for (int row = d->recordCount() - 1; row >= 0; --row) {
        if (d->value(row, d->fieldIndex(QStringLiteral("FULLPATH"))).toString().startsWith(path)
            && d->moveTo(row))
            ignoreResult(d->remove(), kMirrorOnly);
    }
}

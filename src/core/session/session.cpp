/*
 * Runs one database session on a TDM data module. open() replaces the connection, prepare() runs
 * the start steps in a fixed order and stops at the first failing one, and end() closes the
 * datasets and the connection and releases the reference list. openHeadless repeats the start
 * sequence but treats missing journal tables as an error and builds the reference list without the
 * equipment cache. Both paths share the ReferenceCache listBuilt flag, so the list is built once
 * until end() clears it.
 */
#include "core/session/session.h"

#include "core/equipment/equipmentcache.h"
#include "core/journal/schema.h"
#include "core/references/referencecache.h"
#include "core/references/references.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"

#include <QCoreApplication>

Session::Session(TDM &dm)
    : m_dm(dm)
{}

Status Session::open(const ConnectionSettings &settings)
{
    return m_dm.OpenConnection(settings);
}

Result<bool> Session::prepare()
{
    // This runs before the table check and the token load, so those reads already use the charset.
    if (Status st = m_dm.connection().exec(QStringLiteral("set charset latin1")); !st)
        return st.error();
    auto correct = DBIsCorrect(m_dm.connection());
    if (!correct)
        return correct.error();
    // A false result is not an error: it skips the remaining steps and leaves the connection open.
    if (!*correct)
        return false;
    if (Status st = m_dm.loadTokens(); !st)
        return st.error();
    ReferenceCache &refs = m_dm.references();
    if (!refs.listBuilt()) {
        // Whether the equipment cache is used depends on the running executable's path, and where
        // it lives depends on the connection settings.
        const EquipmentCacheOptions cache {
            equipmentCacheEnabledFor(QCoreApplication::applicationFilePath()),
            equipmentCachePathFor(m_dm.connection().settings())};
        if (Status st = CreateRefList(refs, refs.sortColumn(), cache); !st)
            return st.error();
        refs.setListBuilt(true);
    }
    if (Status st = m_dm.openSessionTables(); !st)
        return st.error();
    return true;
}

void Session::end()
{
    m_dm.query()->close();
    m_dm.closeConnection();
    ReferenceCache &refs = m_dm.references();
    if (refs.listBuilt()) {
        releaseRefList(refs);
        refs.setListBuilt(false);
    }
    // The Refs dataset is closed even when no list was built.
    refs.refs()->close();
}

bool Session::referenceListBuilt() const
{
    return m_dm.references().listBuilt();
}

bool Session::isOpen() const
{
    return m_dm.connected();
}

Status openHeadless(TDM &dm, const ConnectionSettings &settings)
{
    if (Status st = dm.OpenConnection(settings); !st)
        return st;
    Result<bool> correct = DBIsCorrect(dm.connection());
    if (!correct)
        return correct.error();
    // Unlike prepare(), missing journal tables end the start with an error.
    if (!*correct)
        return makeError(QStringLiteral(u"В базе данных нет таблиц журналов"));
    if (Status st = dm.loadTokens(); !st)
        return st;
    ReferenceCache &refs = dm.references();
    if (!refs.listBuilt()) {
        if (Status st = CreateRefList(refs, refs.sortColumn(), EquipmentCacheOptions {}); !st)
            return st;
        refs.setListBuilt(true);
    }
    return dm.openSessionTables();
}

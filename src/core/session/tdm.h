#pragma once

#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>

class JournalRecords;
class ReferenceCache;

/// Component names of the data module's datasets. Stored forms name the
/// datasets they show by these names ("DM.GRQuery"), so they never change.
namespace dmnames {
inline const QString Query = QStringLiteral("Query");
inline const QString Query1 = QStringLiteral("Query1");
inline const QString MagQuery = QStringLiteral("MagQuery");
inline const QString ConformsTable = QStringLiteral("ConformsTable");
inline const QString UsersTable = QStringLiteral("UsersTable");
inline const QString HistoryQ = QStringLiteral("HistoryQ");
inline const QString GRQuery = QStringLiteral("GRQuery");
inline const QString MyQuery = QStringLiteral("MyQuery");
} // namespace dmnames

/// The data module: owns the one server connection of the program and every
/// shared dataset for the whole run. The datasets are reached through typed
/// accessors; the reference datasets live in its ReferenceCache.
class TDM
    : public QObject
    , public StructureHooks
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    /// The server connection (`ServerADO`).
    Connection &connection() { return m_serverADO; }
    bool connected() const { return m_serverADO.isOpen(); }

    /// A dataset of the module by its component name (dmnames, "Refs",
    /// "ARef", "RefDS" + table, "RefDSEQRef"), for the names stored forms
    /// refer to; null when absent. Code of the program uses the accessors.
    Dataset *dataset(const QString &name) const;
    /// The component names of the module's own datasets (those of dmnames;
    /// not the reference datasets).
    QStringList datasetNames() const;

    /// `Query`: general-purpose query of the structure operations.
    Dataset *query() const { return m_query; }
    /// `Query1`: the free SQL of the SQL page.
    Dataset *query1() const { return m_query1; }
    /// `MagQuery`: FULLPATH, FULLDESCRIPTION, DESCRIPTION of every journal.
    Dataset *magQuery() const { return m_magQuery; }
    /// `ConformsTable`: the table CONFORMS.
    Dataset *conformsTable() const { return m_conformsTable; }
    /// `UsersTable`: "select * from PERSONS", writable.
    Dataset *usersTable() const { return m_usersTable; }
    /// `HistoryQ`: the record history.
    Dataset *historyQ() const { return m_historyQ; }
    /// `GRQuery`: the updatable record dataset.
    Dataset *grQuery() const { return m_grQuery; }
    /// `MyQuery`: the statement of the session start.
    Dataset *myQuery() const { return m_myQuery; }
    /// `Refs`: the list of references (ReferenceCache::refs).
    Dataset *refs() const;
    /// `ARef`: the values of the open reference (ReferenceCache::aRef).
    Dataset *aRef() const;

    /// The reference datasets of the session.
    ReferenceCache &references() { return *m_references; }

    /// Pictures of top-level journals, 32 x 32 (`imgJSigns`).
    JournalSigns &journalSigns() { return m_imgJSigns; }
    static constexpr QSize kSignSize {32, 32};

    /// The keep-alive timer (`Timer1`, 30000 ms); it has nothing to do for
    /// the connections this module opens.
    QTimer *timer1() const { return m_timer1; }

    /// The dialect token list of the session.
    const TSQLWords &tokens() const { return m_tokens; }

    /// Opens the connection described by the dialog's texts.
    Status OpenConnection(const ConnectionSettings &settings);
    /// Closes every dataset and the connection.
    void closeConnection();
    /// Loads the dialect token list (tokens()).
    Status loadTokens();
    /// Opens `ConformsTable` and `UsersTable` (session start).
    Status openSessionTables();

    /// The structure operations on the module's connection; they keep the
    /// module's datasets in step through the hooks below.
    StructureOps &ops() { return m_ops; }
    /// The record and history operations on GRQuery and HistoryQ.
    JournalRecords &records() { return *m_records; }

    // StructureHooks
    void refreshConforms() override;
    void closeReferenceQuery() override;
    void referenceAdded(const QString &table) override;
    void referenceRemoved(const QString &table) override;
    void refreshRefs() override;
    void equipmentAdded(const EquipmentRow &row) override;
    void equipmentUpdated(const QString &oldPath, const EquipmentRow &row) override;
    void equipmentRemoved(const QString &path) override;

signals:
    /// The connection moved to another server of a cluster because the one it
    /// used went away (or came back): a sentence for the status bar.
    void serverChanged(const QString &message);

private:
    Dataset *make(const QString &name);

    Connection m_serverADO;
    StructureOps m_ops;
    Dataset *m_query;
    Dataset *m_query1;
    Dataset *m_magQuery;
    Dataset *m_conformsTable;
    Dataset *m_usersTable;
    Dataset *m_historyQ;
    Dataset *m_grQuery;
    Dataset *m_myQuery;
    ReferenceCache *m_references;
    JournalSigns m_imgJSigns;
    QTimer *m_timer1;
    TSQLWords m_tokens;
    std::unique_ptr<JournalRecords> m_records;
};

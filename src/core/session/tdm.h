#pragma once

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

/// The data module: owns the one server connection of the program and every
/// shared dataset for the whole run. Pages and dialogs find the datasets by
/// name (dataset("RefDS" + table)).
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

    /// A dataset of the module by its component name; null when absent.
    Dataset *dataset(const QString &name) const;
    /// Creates (or returns) a named dataset on the module's connection.
    Dataset *ensureDataset(const QString &name);
    /// Removes a named dataset created on the fly; false when absent.
    bool removeDataset(const QString &name);

    Dataset *Query;
    Dataset *Query1;
    Dataset *MagQuery;
    Dataset *Refs;
    Dataset *ARef;
    Dataset *ConformsTable;
    Dataset *UsersTable;
    Dataset *HistoryQ;
    Dataset *GRQuery;
    Dataset *MyQuery;

    /// Pictures of top-level journals, 32 x 32 (`imgJSigns`).
    QList<QImage> imgJSigns;
    static constexpr QSize kSignSize {32, 32};

    /// The keep-alive timer (30000 ms); it has nothing to do for the
    /// connections this module opens.
    QTimer *Timer1;

    /// The dialect token list of the session.
    TSQLWords tokens;

    /// Opens the connection described by the dialog's texts.
    Status OpenConnection(const ConnectionSettings &settings);
    /// Closes every dataset and the connection.
    void CloseConnection();
    /// Loads the dialect token list into `tokens`.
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

private:
    Connection m_serverADO;
    StructureOps m_ops;
    std::unique_ptr<JournalRecords> m_records;
};

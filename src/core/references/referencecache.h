#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Connection;
class Dataset;

/// The reference datasets of a session: `Refs` (the table "refs"), `ARef`
/// (values of the open reference), one writable dataset "RefDS" + table per
/// reference and the equipment dataset "RefDSEQRef". Every dataset is
/// attached to the session's connection.
class ReferenceCache : public QObject
{
    Q_OBJECT
public:
    explicit ReferenceCache(Connection &connection, QObject *parent = nullptr);

    Connection &connection() const { return m_connection; }

    /// `Refs`: the list of references (table "refs", writable).
    Dataset *refs() const { return m_refs; }
    /// `ARef`: the values of the reference open on the references page.
    Dataset *aRef() const { return m_aRef; }

    /// The dataset "RefDS" + table; null when the reference has none.
    Dataset *reference(const QString &table) const;
    /// Creates (or returns) the dataset "RefDS" + table.
    Dataset *ensureReference(const QString &table);
    /// Closes and removes the dataset "RefDS" + table; false when absent.
    bool removeReference(const QString &table);

    /// The equipment dataset "RefDSEQRef"; null before the list is built.
    Dataset *equipment() const;
    /// Creates (or returns) the equipment dataset.
    Dataset *ensureEquipment();

    /// A dataset of the cache by its component name ("Refs", "ARef",
    /// "RefDS" + table, "RefDSEQRef"), as stored forms name them; null when
    /// absent.
    Dataset *byName(const QString &name) const;

    /// The sort column the reference datasets are built with (the title
    /// clicked last on the references page; "aCode" at start).
    QString &sortColumn() { return m_sortColumn; }
    void setSortColumn(const QString &column) { m_sortColumn = column; }
    /// Whether the reference list has been built in this session.
    bool listBuilt() const { return m_listBuilt; }
    void setListBuilt(bool built) { m_listBuilt = built; }

    /// Removes every "RefDS" dataset (the equipment dataset too).
    void removeAll();
    /// Closes every dataset of the cache.
    void closeAll();

private:
    Dataset *make(const QString &name);

    Connection &m_connection;
    Dataset *m_refs;
    Dataset *m_aRef;
    QString m_sortColumn;
    bool m_listBuilt = false;
};

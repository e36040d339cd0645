/*
 * Holds a session's datasets as direct QObject children of the cache, each found again by its
 * object name, so lookup goes through findChild and the datasets are deleted with the cache. The
 * constructor builds Refs and ARef at once. Reference and equipment datasets are made on demand by
 * the ensure methods and dropped by removeReference or removeAll.
 */
#include "core/references/referencecache.h"

#include "core/equipment/equipmentcache.h"
#include "core/references/references.h"
#include "core/sql/dataset.h"

ReferenceCache::ReferenceCache(Connection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sortColumn(kDefaultRefSortColumn)
{
    setObjectName(QStringLiteral("References"));
    m_refs = make(QStringLiteral("Refs"));
    m_refs->setTable(QStringLiteral("refs"));
    m_aRef = make(QStringLiteral("ARef"));
}

Dataset *ReferenceCache::make(const QString &name)
{
    // Parenting to this is what lets byName find the dataset and what ends its life with the
    // cache.
    auto *d = new Dataset(name, this);
    d->setConnection(&m_connection);
    return d;
}

Dataset *ReferenceCache::byName(const QString &name) const
{
    // An empty name is refused because findChild with an empty name matches any child.
    return name.isEmpty() ? nullptr : findChild<Dataset *>(name, Qt::FindDirectChildrenOnly);
}

Dataset *ReferenceCache::reference(const QString &table) const
{
    return table.isEmpty() ? nullptr : byName(kRefDatasetPrefix + table);
}

Dataset *ReferenceCache::ensureReference(const QString &table)
{
    if (Dataset *d = reference(table))
        return d;
    return make(kRefDatasetPrefix + table);
}

bool ReferenceCache::removeReference(const QString &table)
{
    Dataset *d = reference(table);
    if (!d)
        return false;
    d->close();
    // Deleting a child also takes it out of the parent's children, so a later reference() for this
    // table returns null and ensureReference makes a new one.
    delete d;
    return true;
}

Dataset *ReferenceCache::equipment() const
{
    return byName(kEquipmentDatasetName);
}

Dataset *ReferenceCache::ensureEquipment()
{
    if (Dataset *d = equipment())
        return d;
    return make(kEquipmentDatasetName);
}

void ReferenceCache::removeAll()
{
    const QList<Dataset *> all = findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly);
    for (Dataset *d : all) {
        // Only names with the prefix are deleted; "Refs" and "ARef" do not start with it and stay.
        if (d->objectName().startsWith(kRefDatasetPrefix)) {
            d->close();
            delete d;
        }
    }
}

void ReferenceCache::closeAll()
{
    for (Dataset *d : findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly))
        d->close();
}

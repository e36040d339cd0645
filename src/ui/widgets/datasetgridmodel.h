#pragma once

#include "core/sql/dataset.h"

/// The item model of a data-aware grid over a Dataset: one column per field
/// (every field is shown), nothing while the dataset is closed. A cell
/// edited in a row that is in edit or insert state goes into the edit
/// buffer (the navigator posts it); a cell edited in a browsed row is
/// posted at once, after a pending row is posted. Errors go to an error box.
class DatasetGridModel : public DatasetModel
{
    Q_OBJECT
public:
    explicit DatasetGridModel(Dataset *dataset, QObject *parent = nullptr);

    /// Whether cells may be edited at all (also needs a field that is not read-only).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    bool m_editable = false;
};

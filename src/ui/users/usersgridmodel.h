#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class Dataset;

/// The item model of the users grid over `UsersTable`: the columns "Номер"
/// (UID), "Группа" (GID) and "Имя пользователя" (FIO); the password hash
/// and the public key are not shown. A cell edited in the row being edited
/// goes into the edit buffer (the navigator posts it); a cell edited in
/// another row is posted at once, after a pending row is posted. Errors go
/// to an error box.
class UsersGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit UsersGridModel(Dataset *users, QObject *parent = nullptr);

    /// The field shown in a column.
    static QString fieldOfColumn(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    Dataset *m_users;
};

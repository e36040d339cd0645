#pragma once

#include "ui/widgets/workpage.h"

#include <memory>

class ComplexLink;
class Dataset;
class DatasetModel;
class DBNavigator;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;
class TGenForm;
class TPasswordDlg;

/// "  Список пользователей": the users of `PERSONS` through the data
/// module's `UsersTable`, edited in the grid and with the navigator; the
/// password of the current user; the key generator for the current user;
/// synchronisation with the dispatch complex. It owns the password dialog
/// and the key generator, which live for the whole run.
class UsersPage : public WorkPage
{
    Q_OBJECT
public:
    /// Edits `users` (the data module's UsersTable).
    explicit UsersPage(Dataset *users, QWidget *parent = nullptr);
    ~UsersPage() override;

    /// "Сменить пароль".
    void SpeedButton17Click();
    /// "Ключи электронной подписи".
    void SpeedButton18Click();
    /// "Синхронизировать с ОИК:".
    void SpeedButton12Click();

    /// The grid's layout under "UsersList" of the program's settings.
    void saveGridLayout() const;
    void restoreGridLayout();

    DBNavigator *DBNavigator3;
    QToolButton *SpeedButton17;
    QToolButton *SpeedButton18;
    QToolButton *SpeedButton12;
    QLineEdit *edtOIKSrv;
    QTableView *dxDBGrid2;
    DatasetModel *usersModel;
    TPasswordDlg *PasswordDlg;
    TGenForm *GenForm;

private:
    /// Posts a pending edit of UsersTable; false (after an error box) when that fails.
    bool postPending();
    void gridRowChanged(int row);
    void datasetRowChanged(int row);

    Dataset *m_users;
    QSortFilterProxyModel *m_sorted;
    /// The complex connection of the last synchronisation (kept for the run).
    std::unique_ptr<ComplexLink> m_link;
    bool m_syncing = false;
};

/*
 * Builds the users page: a navigator and tool buttons above a sortable grid over the users
 * dataset. It also handles changing a user's password, opening the key generator and synchronising
 * users with the dispatch complex's server. The grid shows the dataset through a DatasetModel
 * wrapped in a QSortFilterProxyModel, so grid rows and dataset rows differ and are mapped through
 * the proxy in both directions. gridRowChanged moves the dataset cursor when the grid's current
 * row changes, and datasetRowChanged moves the grid when the cursor moves; m_syncing keeps each
 * from re-triggering the other. The buttons and grid moves post a pending edit first and stop when
 * that fails.
 */
#include "ui/users/userspage.h"

#include "core/common/secure.h"
#include "core/common/settings.h"
#include "core/dispatch/complexlink.h"
#include "core/dispatch/dispatchconfig.h"
#include "core/sql/datasetmodel.h"
#include "core/users/users.h"
#include "ui/users/tgenform.h"
#include "ui/users/tpassworddlg.h"
#include "ui/widgets/dbnavigator.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Resetting the minimum and maximum size lets the text beside the icon widen the button; only the
// height is fixed.
QToolButton *
captionedButton(const QString &name, const QString &caption, const QIcon &icon, QWidget *parent)
{
    QToolButton *b = makeToolButton(name, caption, icon, parent);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumSize(0, 0);
    b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    b->setFixedHeight(26);
    return b;
}

/// The users grid shows "Номер" (UID), "Группа" (GID) and "Имя пользователя"
/// (FIO); the password hash and the public key are not shown.
DatasetModel *makeUsersModel(Dataset *users, QObject *parent)
{
    // Columns are bound by field name with their header labels, so only UID, GID and FIO are
    // exposed.
    auto *model = new DatasetModel(users, parent);
    model->setColumns({{QStringLiteral("UID"), QStringLiteral(u"Номер")},
                       {QStringLiteral("GID"), QStringLiteral(u"Группа")},
                       {QStringLiteral("FIO"), QStringLiteral(u"Имя пользователя")}});
    // Numbers show and sort as numbers and edit as whole numbers (a spin
    // box), also when still empty.
    model->setCellHook([model](const QModelIndex &index, int role) -> std::optional<QVariant> {
        // Only columns 0 and 1 (UID and GID) in display and edit roles are converted; nullopt
        // leaves every other cell to the model's default.
        if (index.column() >= 2 || (role != Qt::DisplayRole && role != Qt::EditRole))
            return std::nullopt;
        // The stored value is read through defaultData in EditRole and then converted, so display
        // and edit start from the same raw value.
        const QVariant v = model->defaultData(index, Qt::EditRole);
        if (role == Qt::EditRole)
            return v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(v.toInt());
        // Display gives a qlonglong so the proxy, which sorts by DisplayRole, orders these columns
        // numerically.
        return v.isNull() ? QVariant() : QVariant(v.toLongLong());
    });
    // A number column takes whole numbers only; an emptied cell is NULL.
    model->setInputHook([](const DatasetField &field, const QVariant &value) -> Result<QVariant> {
        // FIO, compared case-insensitively, and values that are already null pass through
        // unchanged.
        if (field.name.compare(QLatin1String("FIO"), Qt::CaseInsensitive) == 0 || value.isNull())
            return value;
        // Trace: "7 " becomes 7, "" becomes NULL, and "x" is refused with a message naming the
        // field's label and the text.
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return makeRefusal(
                QStringLiteral(u"Значение поля %1 не целое число: %2").arg(field.label(), text));
        return QVariant(n);
    });
    // Edit failures reported by the model appear as error boxes.
    msg::showEditErrors(model);
    return model;
}

} // namespace

UsersPage::UsersPage(Dataset *users, QWidget *parent)
    : WorkPage(QStringLiteral("pnlUsers"), QStringLiteral(u"  Список пользователей"), parent)
    , m_users(users)
{
    auto *lay = new QVBoxLayout(body());
    lay->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    DBNavigator3 = new DBNavigator(QStringLiteral("DBNavigator3"), body());
    // Deleting a user asks for confirmation first.
    DBNavigator3->setConfirmDelete(true);
    bar->addWidget(DBNavigator3);
    bar->addSpacing(8);
    QStyle *st = style();
    SpeedButton17 = makeToolButton(QStringLiteral("SpeedButton17"),
                                   QStringLiteral(u"Сменить пароль"),
                                   st->standardIcon(QStyle::SP_DialogResetButton),
                                   body());
    SpeedButton18 = makeToolButton(QStringLiteral("SpeedButton18"),
                                   QStringLiteral(u"Ключи электронной подписи"),
                                   st->standardIcon(QStyle::SP_DialogApplyButton),
                                   body());
    SpeedButton12 = captionedButton(QStringLiteral("SpeedButton12"),
                                    QStringLiteral(u"Синхронизировать с ОИК:"),
                                    st->standardIcon(QStyle::SP_BrowserReload),
                                    body());
    edtOIKSrv = new QLineEdit(body());
    edtOIKSrv->setObjectName(QStringLiteral("edtOIKSrv"));
    edtOIKSrv->setMinimumWidth(120);
    edtOIKSrv->setMaximumWidth(220);
    // Order in the bar: password, keys, the sync caption, then the server name field, with the
    // stretch pushing them left.
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton17),
                       static_cast<QWidget *>(SpeedButton18),
                       static_cast<QWidget *>(SpeedButton12),
                       static_cast<QWidget *>(edtOIKSrv)})
        bar->addWidget(w);
    bar->addStretch(1);
    lay->addLayout(bar);

    dxDBGrid2 = new QTableView(body());
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing in a cell start editing it directly.
    dxDBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    dxDBGrid2->verticalHeader()->setDefaultSectionSize(18);
    dxDBGrid2->verticalHeader()->hide();
    dxDBGrid2->horizontalHeader()->setStretchLastSection(true);
    dxDBGrid2->horizontalHeader()->setSectionsMovable(true);
    lay->addWidget(dxDBGrid2, 1);

    usersModel = makeUsersModel(users, this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(usersModel);
    // Sorting by DisplayRole uses the qlonglong values the cell hook gives, so UID and GID sort as
    // numbers.
    m_sorted->setSortRole(Qt::DisplayRole);
    dxDBGrid2->setModel(m_sorted);
    dxDBGrid2->setSortingEnabled(true);
    // UID ascending is the default order; a saved header state restored next can replace it.
    dxDBGrid2->sortByColumn(0, Qt::AscendingOrder);
    DBNavigator3->setDataset(users);
    // Restored after the model and sorting are set, so the saved widths, column order and sort
    // indicator apply to these columns.
    restoreGridLayout();

    PasswordDlg = new TPasswordDlg(this);
    GenForm = new TGenForm(users, this);

    connect(SpeedButton17, &QToolButton::clicked, this, &UsersPage::SpeedButton17Click);
    connect(SpeedButton18, &QToolButton::clicked, this, &UsersPage::SpeedButton18Click);
    connect(SpeedButton12, &QToolButton::clicked, this, &UsersPage::SpeedButton12Click);
    connect(dxDBGrid2->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) {
                // The proxy row is mapped back to the dataset row; an invalid index passes -1,
                // which gridRowChanged ignores.
                gridRowChanged(current.isValid() ? m_sorted->mapToSource(current).row() : -1);
            });
    connect(users, &Dataset::currentChanged, this, &UsersPage::datasetRowChanged);
    // After a reset the grid re-selects the row the cursor is on.
    connect(users, &Dataset::rowsReset, this, [this] { datasetRowChanged(m_users->recNo()); });
}

UsersPage::~UsersPage()
{
    // The column layout is saved as the page is destroyed.
    saveGridLayout();
}

void UsersPage::saveGridLayout() const
{
    settings::setUsersListHeader(dxDBGrid2->horizontalHeader()->saveState());
}

void UsersPage::restoreGridLayout()
{
    const QByteArray state = settings::usersListHeader();
    // An empty state means nothing was saved, and the header keeps its defaults.
    if (!state.isEmpty())
        dxDBGrid2->horizontalHeader()->restoreState(state);
}

bool UsersPage::postPending()
{
    Dataset *users = m_users;
    const Dataset::State s = users->state();
    if (s != Dataset::State::Edit && s != Dataset::State::Insert)
        return true;
    if (Status st = users->post(); !st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

void UsersPage::SpeedButton17Click()
{
    Dataset *users = m_users;
    // A password needs an open dataset with a current row, and any pending edit must be posted so
    // the hash lands on a saved row.
    if (!postPending() || !users->isOpen() || users->recNo() < 0)
        return;
    QString password;
    // An empty old password makes the dialog ask only for the new one.
    if (!PasswordDlg->Execute(users->text(QStringLiteral("FIO")), QString(), &password))
        return;
    // The password is wiped right after hashing, whether or not storing the hash succeeded.
    const Status st = users::SetPasswordHash(*users, password);
    secure::wipe(password);
    if (!st)
        msg::error(st.error().text());
}

void UsersPage::SpeedButton18Click()
{
    Dataset *users = m_users;
    if (!postPending())
        return;
    // With no current row, the key generator opens with an empty MaskEdit1.
    const bool row = users->isOpen() && users->recNo() >= 0;
    GenForm->MaskEdit1->setText(row ? users->text(QStringLiteral("UID")) : QString());
    runDialog(GenForm);
}

void UsersPage::SpeedButton12Click()
{
    // The server name is checked before any pending edit is posted, so a missing name changes
    // nothing.
    if (edtOIKSrv->text().trimmed().isEmpty()) {
        msg::error(QStringLiteral(u"Укажите имя сервера БД ОИК"));
        return;
    }
    if (!postPending())
        return;
    auto link = std::make_unique<ComplexLink>(dispatch::complexLibrary());
    // Only a result of 1 counts as connected; on failure the previous m_link stays as it was.
    if (link->Connect(edtOIKSrv->text()) != 1) {
        msg::error(QStringLiteral(u"Не удалось соединиться с сервером БД ОИК"));
        return;
    }
    users::SyncUsers(*link, *m_users);
    // Kept after synchronising; assigning it destroys the connection of any earlier
    // synchronisation.
    m_link = std::move(link);
}

void UsersPage::gridRowChanged(int row)
{
    Dataset *users = m_users;
    // Ignored while datasetRowChanged moves the grid, and when the grid's row is already the
    // cursor's row.
    if (m_syncing || row < 0 || !users->isOpen() || row == users->recNo())
        return;
    // When the pending post fails, the grid is moved back to the cursor's row so grid and dataset
    // stay in step.
    if (!postPending()) {
        datasetRowChanged(users->recNo());
        return;
    }
    users->moveTo(row);
}

void UsersPage::datasetRowChanged(int row)
{
    if (m_syncing)
        return;
    // Set before setCurrentIndex so the currentRowChanged it emits does not call gridRowChanged
    // and move the cursor again.
    m_syncing = true;
    const QModelIndex current = dxDBGrid2->currentIndex();
    // The current cell's column is kept; for example, dataset row 3 shown first after sorting
    // becomes grid row 0, and only that row changes.
    if (row >= 0 && row < usersModel->rowCount()) {
        const QModelIndex target = m_sorted->mapFromSource(usersModel->index(
            row, current.isValid() ? m_sorted->mapToSource(current).column() : 0));
        if (target.isValid() && target != current)
            dxDBGrid2->setCurrentIndex(target);
    }
    m_syncing = false;
}

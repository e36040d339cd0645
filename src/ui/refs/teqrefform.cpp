/*
 * Shows an EquipmentTree owned by the dialog through an EquipmentTreeModel and a sorting proxy, so
 * every index the view hands out belongs to the proxy and must be mapped to the source before
 * nodeFromIndex. selectedNodes does this mapping and then puts the nodes back into the tree's own
 * visit order, replacing the alphabetical order shown on screen. OK and Cancel accept or reject. A
 * double click accepts only in drop-down mode, after emitting dropDownAccepted.
 */
#include "ui/refs/teqrefform.h"

#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "ui/refs/equipmenticons.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

TEQRefForm::TEQRefForm(QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , TreeView1(new QTreeView(this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
    , btnCancel(new QPushButton(QStringLiteral(u"Отмена"), this))
    , m_tree(std::make_unique<EquipmentTree>())
    , m_model(new EquipmentTreeModel(*m_tree, 1, false, this))
    , m_proxy(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("EQRefForm"));
    setWindowTitle(QStringLiteral(u"Справочник"));
    setMinimumWidth(205);
    m_model->setNodeIcons(equipmentIcons());
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);
    // One sort call is enough: the proxy keeps the first column sorted, case-insensitively and by
    // locale, as the source changes.
    m_proxy->sort(0);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setModel(m_proxy);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(buttons);
    resize(300, 400);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeView1, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_inDropDown && index.isValid()) {
            emit dropDownAccepted();
            accept();
        }
    });
}

TEQRefForm::~TEQRefForm()
{
    // The model detaches from the tree before the tree goes.
    delete m_proxy;
    delete m_model;
}

QList<EquipmentNode *> TEQRefForm::selectedNodes() const
{
    QList<EquipmentNode *> nodes;
    const QModelIndexList rows = TreeView1->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows) {
        if (EquipmentNode *n = m_model->nodeFromIndex(m_proxy->mapToSource(i)))
            nodes << n;
    }
    // Example: if forEach visits A, B, C and the user selected C and then A, the list comes back
    // as A, C.
    QHash<const EquipmentNode *, int> order;
    int i = 0;
    m_tree->forEach([&order, &i](EquipmentNode *n) { order.insert(n, i++); });
    std::sort(nodes.begin(), nodes.end(), [&order](EquipmentNode *a, EquipmentNode *b) {
        return order.value(a) < order.value(b);
    });
    return nodes;
}

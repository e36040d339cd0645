/*
 * Lets the user reorder one container's controls for Tab traversal. The constructor takes the
 * starting order from formdesign::tabOrder into m_order. The list widget only mirrors m_order:
 * move swaps two neighbours in m_order and then redraws the whole list from it, so order() returns
 * m_order, not the list's rows. The "Вверх" and "Вниз" buttons and Ctrl+Up or Ctrl+Down in the
 * list all go through move.
 */
#include "ui/designer/ttaborderform.h"

#include "core/dfm/component.h"
#include "core/formdesign/designrules.h"
#include "ui/widgets/buttoncolumn.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TTabOrderForm::TTabOrderForm(const dfm::Component &container, QWidget *parent)
    : QDialog(parent)
    , m_order(formdesign::tabOrder(container))
{
    setObjectName(QStringLiteral("TTabOrderForm"));
    setWindowTitle(QStringLiteral(u"Порядок обхода"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(
        QStringLiteral(u"Элементы «%1» в порядке перехода по клавише Tab:").arg(container.name()),
        this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto *row = new QHBoxLayout;
    OrderList = new QListWidget(this);
    OrderList->setObjectName(QStringLiteral("OrderList"));
    row->addWidget(OrderList, 1);
    row->addLayout(sideButtonColumn(this,
                                    {{&btnUp, "btnUp", QStringLiteral(u"Вверх")},
                                     {&btnDown, "btnDown", QStringLiteral(u"Вниз")}}));
    layout->addLayout(row, 1);
    layout->addLayout(okCancelRow(this, &btnOk, &btnCancel, "btnOk", "btnCancel"));
    // The filter catches Ctrl+Up and Ctrl+Down in the list before the list widget can use them to
    // change its current row.
    OrderList->installEventFilter(this);
    connect(btnUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { move(1); });
    // Selects the first row, or no row (-1) when the container has no controls.
    fill(m_order.isEmpty() ? -1 : 0);
    resize(360, 380);
}

void TTabOrderForm::fill(int select)
{
    // The list is cleared and refilled from m_order, so each row index always equals that
    // control's index in m_order; select may be -1.
    OrderList->clear();
    for (const dfm::Component *c : std::as_const(m_order))
        OrderList->addItem(c->name() + QStringLiteral(":  ") + c->className());
    OrderList->setCurrentRow(select);
}

void TTabOrderForm::move(int by)
{
    const int row = OrderList->currentRow();
    // Does nothing when no row is current or when the move would pass either end; e.g. with 3
    // items, row 2 and by 1 gives 3, which is out of range.
    if (row < 0 || row + by < 0 || row + by >= m_order.size())
        return;
    m_order.swapItemsAt(row, row + by);
    fill(row + by);
}

bool TTabOrderForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == OrderList && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::ControlModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            move(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#pragma once

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

namespace dfm {
class Component;
}

/// The tab-order editor ("Порядок обхода"): the focusable controls of one
/// container in the order the keyboard visits them, moved with "Вверх" and
/// "Вниз" (or Ctrl+Up and Ctrl+Down); "OK" hands the new order back.
class TTabOrderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTabOrderForm(const dfm::Component &container, QWidget *parent = nullptr);

    /// The controls in the order shown.
    const QList<dfm::Component *> &order() const { return m_order; }
    void move(int by);

    QListWidget *OrderList;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(int select);
    QList<dfm::Component *> m_order;
};

#pragma once

#include "db/dataset.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

/// A navigator over a dataset: first, prior, next, last, insert, delete,
/// edit, post, cancel, refresh. Errors of the dataset go to the message
/// service. The buttons follow the dataset's state.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Count };

    explicit DBNavigator(const QString &name, QWidget *parent = nullptr);

    /// The dataset navigated (null for none).
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    QToolButton *button(Button b) const { return m_buttons[b]; }
    /// Presses a button as a click would.
    void press(Button b);

private:
    void updateButtons();

    QPointer<Dataset> m_dataset;
    QToolButton *m_buttons[Count];
    QMetaObject::Connection m_state;
    QMetaObject::Connection m_current;
    QMetaObject::Connection m_reset;
};

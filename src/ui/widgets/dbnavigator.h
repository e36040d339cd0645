#pragma once

#include <QList>
#include <QWidget>

class Dataset;
class QToolButton;

/// A row of buttons that move through a Dataset and edit its rows: first,
/// prior, next, last, insert, delete, edit, post, cancel, refresh. Moving,
/// inserting and refreshing post a pending edit first. Errors go to an error
/// box. Shared by every data grid of the program.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DBNavigator(const QString &name, QWidget *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    /// Whether the rows may be changed (insert, delete, edit, post, cancel);
    /// on by default.
    void setEditable(bool editable);
    /// Whether "Удалить" asks "Удалить запись?" first; off by default.
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    QToolButton *button(Button which) const { return m_buttons.at(which); }
    /// Does what the button does (nothing when it is disabled).
    void press(Button which);

private:
    /// Posts a pending edit; false (after an error box) when that fails.
    bool checkBrowse();
    void updateButtons();

    Dataset *m_dataset = nullptr;
    bool m_editable = true;
    bool m_confirmDelete = false;
    QList<QToolButton *> m_buttons;
};

#pragma once

#include <QList>
#include <QWidget>

class Dataset;
class QToolButton;

/// A row of buttons that move through a Dataset and edit its rows: first,
/// prior, next, last, insert, delete (after a question), edit, post, cancel,
/// refresh. Moving posts a pending edit first. Errors go to an error box.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DBNavigator(const QString &name, QWidget *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    /// Whether the rows may be changed (insert, delete, edit, post, cancel).
    void setEditable(bool editable);

    QToolButton *button(Button which) const { return m_buttons.at(which); }
    /// Does what the button does.
    void click(Button which);

private:
    /// Posts a pending edit; false (after an error box) when that fails.
    bool checkBrowse();
    void updateButtons();

    Dataset *m_dataset = nullptr;
    bool m_editable = false;
    QList<QToolButton *> m_buttons;
};

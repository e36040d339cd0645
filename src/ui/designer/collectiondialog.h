#pragma once

#include "core/dfm/value.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QTableWidget;

/// The editor of a collection property of the extended inspector page (the
/// columns of a standard grid, the summary items of a summary group, any
/// other collection a stored form holds): the items in a list, the stored
/// properties of the chosen item beside it, each edited as text (a nested
/// collection in a dialog of its own), items added, deleted and moved.
/// Works on a copy; the caller stores `items()` when the dialog is accepted.
class CollectionDialog : public QDialog
{
    Q_OBJECT
public:
    CollectionDialog(const QString &property,
                     const QList<dfm::CollectionItem> &items,
                     QWidget *parent = nullptr);

    QList<dfm::CollectionItem> items() const { return m_items; }
    /// The chosen item (-1 when none).
    int currentItem() const;
    void setCurrentItem(int index);
    /// Sets a property of the chosen item from its text, read as a value of
    /// the kind it has; false, with the message shown, when the text does
    /// not fit it.
    bool setItemProperty(const QString &name, const QString &text);

    /// Button handlers.
    void addItem(); ///< a copy of the chosen item (an empty one when none) after it
    void deleteItem();
    void moveItem(int by);

    QListWidget *ItemList;
    QTableWidget *ItemProperties;
    QPushButton *btnAdd; ///< "Добавить"
    QPushButton *btnDelete; ///< "Удалить"
    QPushButton *btnUp; ///< "Вверх"
    QPushButton *btnDown; ///< "Вниз"

private:
    void fillList();
    void fillProperties();
    QString itemText(int index) const;

    QList<dfm::CollectionItem> m_items;
    bool m_filling = false;
};

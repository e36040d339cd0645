#pragma once

#include <QDialog>

class QLineEdit;

/// "Справочник": the description and table name of a reference. For a rename
/// the table name is shown read-only. It runs no SQL: the caller reads
/// values() after OK.
class TRefProps : public QDialog
{
    Q_OBJECT
public:
    struct Values
    {
        QString name; ///< "Описание"
        QString table; ///< "Таблица"
    };

    explicit TRefProps(QWidget *parent = nullptr);

    /// A new reference: both fields empty and editable.
    void prepareAdd();
    /// Renaming: the table read-only, the description editable.
    void prepareRename(const QString &table, const QString &name);
    Values values() const;

    QLineEdit *Edit1; ///< the description (at most 50 characters)
    QLineEdit *Edit3; ///< the table name (at most 9 characters)
};

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

/// "Свойства": the name, path and extension table of a journal, read-only.
class TProps : public QDialog
{
    Q_OBJECT
public:
    explicit TProps(QWidget *parent = nullptr);
    void setValues(const QString &name, const QString &path, const QString &extTable);

private:
    QLineEdit *m_name;
    QLineEdit *m_path;
    QLineEdit *m_table;
    QLabel *m_tableLabel;
};

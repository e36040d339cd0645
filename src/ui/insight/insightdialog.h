#pragma once

#include <QDialog>

#include <initializer_list>

class Connection;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

/// What the insight dialogs share: the connection they read, a column layout,
/// read-only result tables, named buttons, the journal scope field and the
/// closing row with "Закрыть".
class InsightDialog : public QDialog
{
    Q_OBJECT
public:
    QPushButton *btnClose = nullptr;

protected:
    InsightDialog(Connection &connection,
                  const char *name,
                  const QString &title,
                  QWidget *parent = nullptr);

    /// A push button named `name`.
    QPushButton *button(const char *name, const QString &text, QWidget *parent = nullptr);
    /// A read-only table of whole rows with the given column titles.
    static QTableWidget *table(const char *name, const QStringList &headers, QWidget *parent);
    /// The journal scope: its caption and the path field `edtPath` added to `row`.
    QLineEdit *addScope(QBoxLayout *row, const QString &caption, const QString &path);
    /// The last row: `actions` at the left, "Закрыть" (which closes the dialog) at the right.
    void addCloseRow(std::initializer_list<QPushButton *> actions = {});

    Connection &m_connection;
    QVBoxLayout *m_layout;
};

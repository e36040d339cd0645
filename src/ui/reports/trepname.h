#pragma once

#include <QDialog>

class Connection;
class QLineEdit;
class QPushButton;

/// The report name dialog ("Название отчета"): one edit field holding the
/// report's name. With a journal to check against (setJournal), "OK" refuses
/// an empty name and asks before a name the journal already has.
class TRepName : public QDialog
{
    Q_OBJECT
public:
    explicit TRepName(QWidget *parent = nullptr);

    QString reportName() const;
    void setReportName(const QString &name);
    /// The journal whose stored forms and reports a new name is checked against.
    void setJournal(Connection *connection, const QString &path);

    /// "OK": an empty name shows "Не указано название отчета" and keeps the
    /// dialog open; a name that a form or report of the journal already has
    /// asks "Отчет с таким именем уже существует. Заменить?" and closes
    /// with Cancel when declined; otherwise closes with OK.
    void BitBtn1Click();

    QLineEdit *Edit1;
    QPushButton *BitBtn1;

    /// The current report name, kept from one design to the next.
    static QString &currentName();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Connection *m_connection = nullptr;
    QString m_path;
};

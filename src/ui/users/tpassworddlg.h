#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/// "Смена пароля пользователя": the new password twice, and the old one
/// when the user has one. The dialog stays open until the texts agree or
/// it is cancelled; Execute empties the fields before and after, so no
/// password stays in it.
class TPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *parent = nullptr);

    /// Shows the dialog for a user; true, with the new password, when one
    /// was accepted. With a non-empty old password the dialog asks for it
    /// first. The caller wipes the password after use (secure::wipe).
    bool Execute(const QString &userName, const QString &oldPassword, QString *newPassword);

    QLabel *lbUserName;
    QLineEdit *OldPassword;
    QLineEdit *Password;
    QLineEdit *pwConfirm;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    void accept() override;

private:
    void clearFields();

    QLabel *m_oldLabel;
    QString m_oldPassword;
};

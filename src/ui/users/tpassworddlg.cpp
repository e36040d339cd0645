/*
 * Password change dialog. Execute shows the user name, clears the fields, keeps the old password,
 * shows the old-password row only when that password is not empty, runs the dialog and on OK hands
 * back the new password. The overridden accept keeps the dialog open until the old password
 * matches and the two new entries agree. Every Execute ends by clearing the fields and wiping the
 * kept old password, whatever the outcome.
 */
#include "ui/users/tpassworddlg.h"

#include "core/common/secure.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *passwordField(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

TPasswordDlg::TPasswordDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral(u"Смена пароля пользователя"));
    setModal(true);

    auto *lay = new QVBoxLayout(this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral(u"Имя пользователя: "), this));
    lbUserName = new QLabel(this);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    QFont bold = lbUserName->font();
    bold.setBold(true);
    lbUserName->setFont(bold);
    nameRow->addWidget(lbUserName, 1);
    lay->addLayout(nameRow);

    auto *grid = new QGridLayout;
    m_oldLabel = new QLabel(QStringLiteral(u"Старый пароль:"), this);
    OldPassword = passwordField("OldPassword", this);
    Password = passwordField("Password", this);
    pwConfirm = passwordField("pwConfirm", this);
    grid->addWidget(m_oldLabel, 0, 0);
    grid->addWidget(OldPassword, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral(u"Новый пароль:"), this), 1, 0);
    grid->addWidget(Password, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral(u"Подтверждение:"), this), 2, 0);
    grid->addWidget(pwConfirm, 2, 1);
    lay->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral(u"Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    lay->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::reject);
}

bool TPasswordDlg::Execute(const QString &userName,
                           const QString &oldPassword,
                           QString *newPassword)
{
    lbUserName->setText(userName);
    clearFields();
    m_oldPassword = oldPassword;
    // An empty old password hides its row; accept then compares the cleared, hidden field with an
    // empty value, so that check passes.
    const bool askOld = !oldPassword.isEmpty();
    m_oldLabel->setVisible(askOld);
    OldPassword->setVisible(askOld);
    // The size is recomputed after the row is shown or hidden; with the old-password row the
    // height is set to 220 and the width kept.
    adjustSize();
    if (askOld)
        resize(width(), 220);
    (askOld ? OldPassword : Password)->setFocus();
    const bool accepted = runDialog(this) == QDialog::Accepted;
    // `newPassword` may be null, in which case only the result is returned.
    if (accepted && newPassword)
        *newPassword = Password->text();
    // Fields are cleared on both OK and cancel, after the new password has been read.
    clearFields();
    secure::wipe(m_oldPassword);
    return accepted;
}

void TPasswordDlg::accept()
{
    // Exact comparisons; an empty old password equals an empty field.
    if (OldPassword->text() != m_oldPassword) {
        messages().show(MessageKind::Warning,
                        QStringLiteral(u"Смена пароля"),
                        QStringLiteral(u"Неверный пароль!"));
        return;
    }
    // Mismatched new entries warn and leave the dialog open for another try.
    if (Password->text() != pwConfirm->text()) {
        messages().show(MessageKind::Warning,
                        QStringLiteral(u"Смена пароля"),
                        QStringLiteral(u"Введённые пароли не совпадают!"));
        return;
    }
    // Closes with Accepted only after both checks pass.
    QDialog::accept();
}

void TPasswordDlg::clearFields()
{
    OldPassword->clear();
    Password->clear();
    pwConfirm->clear();
}

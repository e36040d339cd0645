#pragma once

#include "core/sign/tellipticcurve.h"

#include <QDialog>

class Dataset;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// "Генератор ключей": makes a user's signature key pair from a pass phrase
/// (the same phrase always gives the same pair), stores the public key with
/// the user in `UsersTable` and writes the private key to the key token.
/// Whenever the window closes, the pass phrase and both keys leave it and
/// "Сохранить" is disabled again, so a pair made for one user can never be
/// saved for the next one.
class TGenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGenForm(Dataset *users, QWidget *parent = nullptr);

    /// "Создать/восстановить".
    void BitBtn1Click();
    /// "Сохранить".
    void BitBtn2Click();

    QLineEdit *MaskEdit1;
    QLineEdit *edtPassPhrase;
    QPlainTextEdit *edtPrivateKey;
    QPlainTextEdit *edtPublicKey;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void clearKeys();

    Dataset *m_users;
    TEllipticCurve m_curve;
    bool m_placed = false;
};

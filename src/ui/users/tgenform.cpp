/*
 * Makes a signature key pair from a pass phrase, stores the public key with a user and writes the
 * private key to a hardware token. BitBtn1Click hands the phrase to m_curve, makes the keys, shows
 * both as Base64 text, wipes the phrase and the secret from the curve and enables "Сохранить".
 * BitBtn2Click finds the user by the typed number, asks before replacing a different stored public
 * key, stores it, then finds the token, asks again and writes the private key taken from its
 * editor. Each hide saves the window position and clears fields, curve keys and the save button;
 * the first show restores the position.
 */
#include "ui/users/tgenform.h"

#include "core/common/secure.h"
#include "core/common/settings.h"
#include "core/dispatch/dispatchconfig.h"
#include "core/sql/dataset.h"
#include "core/users/users.h"
#include "ui/widgets/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString kConfirm = QStringLiteral(u"Подтвердите");

QPlainTextEdit *keyField(const char *name, QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(QLatin1String(name));
    // No undo history is kept, so key text cleared from the editor cannot be brought back by undo.
    e->setUndoRedoEnabled(false);
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics fm(e->font());
    // Room for two lines of key text plus 12 pixels of frame and margin.
    e->setFixedHeight(2 * fm.lineSpacing() + 12);
    return e;
}

/// Empties the engine's text and overwrites it: once the engine has let go
/// of it, the copy taken here is its only holder.
void wipeText(QString (TEllipticCurve::*get)() const,
              void (TEllipticCurve::*set)(const QString &),
              TEllipticCurve &curve)
{
    // The engine's text is emptied before the copy is wiped, so the engine no longer shares the
    // buffer being overwritten.
    QString text = (curve.*get)();
    (curve.*set)(QString());
    secure::wipe(text);
}

} // namespace

TGenForm::TGenForm(Dataset *users, QWidget *parent)
    : QDialog(parent)
    , m_users(users)
{
    setObjectName(QStringLiteral("GenForm"));
    setWindowTitle(QStringLiteral(u"Генератор ключей"));
    setModal(true);
    // Base64 mode makes the keys read from the curve printable text for the editors.
    m_curve.setIOMode(TEllipticCurve::TMode::Base64);

    auto *lay = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral(u"    Создание ключа ЭЦП"), this);
    header->setObjectName(QStringLiteral("Label1"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    lay->addWidget(header);

    auto *grid = new QGridLayout;
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // Accepts an optional minus and up to ten digits, e.g. "-12" but not "12a"; an empty field
    // passes here and is refused later by the number check in BitBtn1's sibling BitBtn2Click.
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,10}")), this));
    MaskEdit1->setMaximumWidth(120);
    edtPassPhrase = new QLineEdit(this);
    edtPassPhrase->setObjectName(QStringLiteral("edtPassPhrase"));
    edtPassPhrase->setEchoMode(QLineEdit::Password);
    edtPrivateKey = keyField("edtPrivateKey", this);
    edtPublicKey = keyField("edtPublicKey", this);
    const std::pair<QString, QWidget *> rows[] = {
        {QStringLiteral(u"Номер\r\nпользователя"), MaskEdit1},
        {QStringLiteral(u"Ключевая\r\nфраза"), edtPassPhrase},
        {QStringLiteral(u"Приватный\r\nключ"), edtPrivateKey},
        {QStringLiteral(u"Публичный\r\nключ"), edtPublicKey},
    };
    int r = 0;
    for (const auto &[caption, field] : rows) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(field, r++, 1);
    }
    grid->setColumnStretch(1, 1);
    lay->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral(u"Создать/восстановить"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral(u"Сохранить"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Save stays disabled until a valid pair has been made.
    BitBtn2->setEnabled(false);
    BitBtn3 = new QPushButton(QStringLiteral(u"Выход"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // No button is auto-default, so Enter in a field presses none of them.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    resize(440, 260);

    connect(BitBtn1, &QPushButton::clicked, this, &TGenForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TGenForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TGenForm::reject);
}

void TGenForm::BitBtn1Click()
{
    // An empty phrase is refused before any key work starts.
    if (edtPassPhrase->text().isEmpty()) {
        // The pair of the empty phrase is anyone's to recompute.
        msg::warning(QStringLiteral(u"Введите ключевую фразу"));
        return;
    }
    m_curve.setPassPhrase(edtPassPhrase->text());
    m_curve.MakeKeys();
    // The phrase is wiped from the curve before the validity check, so a failed generation wipes
    // it too.
    wipeText(&TEllipticCurve::passPhrase, &TEllipticCurve::setPassPhrase, m_curve);
    // On an invalid result the editors and the save button keep their previous state.
    if (!m_curve.valid())
        return;
    edtPublicKey->setPlainText(m_curve.keyPublic());
    edtPrivateKey->setPlainText(m_curve.keySecret());
    // After copying, the secret is removed from the curve; the editor holds it until clearKeys
    // runs on hide.
    wipeText(&TEllipticCurve::keySecret, &TEllipticCurve::setKeySecret, m_curve);
    BitBtn2->setEnabled(true);
}

void TGenForm::BitBtn2Click()
{
    bool number = false;
    // A number that does not parse, a missing dataset or a user not found ends the save silently.
    const qint64 uid = MaskEdit1->text().trimmed().toLongLong(&number);
    if (!number || !m_users || !users::locateUser(*m_users, uid))
        return;
    const QString publicKey = edtPublicKey->toPlainText();
    const QString stored = m_users->text(QStringLiteral("PUBLICKEY"));
    // Asks only when a different key is already stored; an empty stored key or the same key goes
    // on without a question.
    if (!stored.isEmpty() && stored != publicKey
        && !msg::askYesNo(kConfirm,
                          QStringLiteral(u"ВНИМАНИЕ! Вновь созданный публичный ключ отличается от "
                                         u"сохраненного в базе. Подтвердите смену ключа")))
        return;
    // A refused row is cancelled and the user told; the token is written all
    // the same (the key pair is in hand now and would be lost otherwise).
    if (Status st = users::storePublicKey(*m_users, publicKey); !st)
        msg::show(st.error());

    const std::shared_ptr<KeyTokenLibrary> token = dispatch::keyTokenLibrary();
    TokenDescriptor found;
    // Without a token the error is shown and the private key is not written, although the public
    // key has already been stored.
    if (!findKeyToken(token.get(), &found)) {
        messages().show(MessageKind::Error,
                        msg::kError,
                        QStringLiteral(u"ОШИБКА: Аппаратный ключ не обнаружен"));
        return;
    }
    if (!msg::askYesNo(kConfirm,
                       QStringLiteral(u"Перезаписать ключ на порту ") + found.portText()
                           + QStringLiteral("?")))
        return;
    // The private text is copied out and wiped after the write, whether or not the write
    // succeeded.
    QString secret = edtPrivateKey->toPlainText();
    const bool written = writeSecretKey(token.get(), found, secret);
    secure::wipe(secret);
    if (written)
        messages().show(
            MessageKind::Information, msg::kInformation, QStringLiteral(u"Секретный ключ записан"));
    else
        messages().show(MessageKind::Error,
                        msg::kInformation,
                        QStringLiteral(u"ОШИБКА: Не удалось записать секретный ключ"));
}

void TGenForm::showEvent(QShowEvent *event)
{
    // The saved position is applied only on the first show; later shows keep the window where it
    // is.
    if (!m_placed) {
        m_placed = true;
        if (const auto pos = settings::windowPosition(QStringLiteral("TGenForm")))
            move(*pos);
    }
    QDialog::showEvent(event);
}

void TGenForm::hideEvent(QHideEvent *event)
{
    // The position is saved on every hide, including after "Выход".
    settings::setWindowPosition(QStringLiteral("TGenForm"), pos());
    clearKeys();
    QDialog::hideEvent(event);
}

void TGenForm::clearKeys()
{
    edtPassPhrase->clear();
    edtPrivateKey->clear();
    edtPublicKey->clear();
    // The curve's own keys are cleared as well as the editors, and save is disabled, so nothing
    // from this pair survives the hide.
    m_curve.ClearKeys();
    BitBtn2->setEnabled(false);
}

#include "ui/app/tconnect.h"

#include "core/common/log.h"
#include "core/common/settings.h"
#include "core/session/tdm.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/refs/referencespage.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kAddressKey = QStringLiteral("TConnect/editAddress");
const QString kAliasKey = QStringLiteral("TConnect/editAlias");
constexpr int kHistoryLimit = 20;

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QStringList withFront(QStringList list, const QString &text)
{
    if (text.isEmpty())
        return list;
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > kHistoryLimit)
        list.removeLast();
    return list;
}
} // namespace

TConnect::TConnect(TDM *dm, TfrmJournalMain *main)
    : QDialog(main, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_dm(dm)
    , m_main(main)
{
    setObjectName(QStringLiteral("Connect"));
    setWindowTitle(QStringLiteral(u"Параметры соединения"));
    setModal(false);

    auto *lay = new QVBoxLayout(this);
    auto *banner = new QHBoxLayout;
    auto *pic = new QLabel(this);
    pic->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    pic->setAlignment(Qt::AlignTop);
    banner->addWidget(pic);
    const QString bannerText
        = QStringLiteral(u"Укажите IP адрес компьютера,\r\nна котором запущен\r\nсервер БД, имя и "
                         u"пароль \r\nпользователя БД");
    auto *text = new QLabel(QString(bannerText).remove(QLatin1Char('\r')), this);
    text->setObjectName(QStringLiteral("Label5"));
    banner->addWidget(text, 1);
    lay->addLayout(banner);

    auto *form = new QFormLayout;
    editAddress = new QComboBox(this);
    editAddress->setObjectName(QStringLiteral("editAddress"));
    editAddress->setEditable(true);
    editAlias = new QComboBox(this);
    editAlias->setObjectName(QStringLiteral("editAlias"));
    editAlias->setEditable(true);
    editAlias->setMinimumWidth(300);
    editUserId = new QLineEdit(this);
    editUserId->setObjectName(QStringLiteral("editUserId"));
    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral(u"TCP сервера"), editAddress);
    form->addRow(QStringLiteral(u"Имя базы данных"), editAlias);
    form->addRow(QStringLiteral(u"Пользователь"), editUserId);
    form->addRow(QStringLiteral(u"Пароль"), editPassword);
    lay->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOpen = new QPushButton(QStringLiteral(u"Подкл."), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setDefault(true);
    btnClose = new QPushButton(QStringLiteral(u"Откл."), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setEnabled(false);
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOpen, &QPushButton::clicked, this, &TConnect::btnOpenClick);
    connect(btnClose, &QPushButton::clicked, this, &TConnect::btnCloseClick);
    loadHistory();
}

void TConnect::loadHistory()
{
    auto s = appSettings();
    editAddress->clear();
    editAddress->addItems(s->value(kAddressKey + QStringLiteral("/Items")).toStringList());
    editAddress->setEditText(s->value(kAddressKey + QStringLiteral(".Text")).toString());
    editAlias->clear();
    editAlias->addItems(s->value(kAliasKey + QStringLiteral("/Items")).toStringList());
    editAlias->setEditText(s->value(kAliasKey + QStringLiteral(".Text")).toString());
}

void TConnect::saveHistory()
{
    auto s = appSettings();
    const QString address = editAddress->currentText();
    const QString alias = editAlias->currentText();
    QStringList addresses;
    for (int i = 0; i < editAddress->count(); ++i)
        addresses << editAddress->itemText(i);
    QStringList aliases;
    for (int i = 0; i < editAlias->count(); ++i)
        aliases << editAlias->itemText(i);
    addresses = withFront(addresses, address);
    aliases = withFront(aliases, alias);
    s->setValue(kAddressKey + QStringLiteral("/Items"), addresses);
    s->setValue(kAliasKey + QStringLiteral("/Items"), aliases);
    s->setValue(kAddressKey + QStringLiteral(".Text"), address);
    s->setValue(kAliasKey + QStringLiteral(".Text"), alias);
    editAddress->blockSignals(true);
    editAlias->blockSignals(true);
    editAddress->clear();
    editAddress->addItems(addresses);
    editAddress->setEditText(address);
    editAlias->clear();
    editAlias->addItems(aliases);
    editAlias->setEditText(alias);
    editAddress->blockSignals(false);
    editAlias->blockSignals(false);
}

void TConnect::rememberAlias(const QString &alias)
{
    auto s = appSettings();
    QStringList items = s->value(kAliasKey + QStringLiteral("/Items")).toStringList();
    if (!items.contains(alias))
        s->setValue(kAliasKey + QStringLiteral("/Items"), withFront(items, alias));
    if (s->value(kAliasKey + QStringLiteral(".Text")).toString().isEmpty())
        s->setValue(kAliasKey + QStringLiteral(".Text"), alias);
}

void TConnect::showDialog()
{
    adjustSize();
    if (QWidget *p = parentWidget()) {
        QRect r = frameGeometry();
        r.moveCenter(p->frameGeometry().center());
        move(r.topLeft());
    }
    show();
    raise();
    activateWindow();
    editUserId->setFocus();
}

bool TConnect::OpenConnection()
{
    auto settings = ConnectionSettings::fromDialog(editAddress->currentText(),
                                                   editAlias->currentText(),
                                                   editUserId->text(),
                                                   editPassword->text());
    Status st = settings ? m_dm->OpenConnection(*settings) : Status(settings.error());
    if (!st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

void TConnect::btnOpenClick()
{
    QElapsedTimer elapsed;
    elapsed.start();
    {
        WaitCursor wait;
        if (!OpenConnection())
            return;
        saveHistory();
        m_main->setStatusText(0, QStringLiteral(u"Соединение установлено"));
        auto fail = [](const Error &e) { msg::error(e.text()); };
        if (Status st = m_dm->connection().exec(QStringLiteral("set charset latin1")); !st)
            return fail(st.error());
        auto correct = DBIsCorrect(m_dm->connection());
        if (!correct)
            return fail(correct.error());
        if (*correct) {
            if (Status st = m_dm->loadTokens(); !st)
                return fail(st.error());
            if (Status st = m_main->pnlReferences->CreateRefList(); !st)
                return fail(st.error());
            if (Status st = m_dm->openSessionTables(); !st)
                return fail(st.error());
            if (Status st = m_main->loadSessionTrees(); !st)
                return fail(st.error());
            EnabledButtons(true);
        } else {
            msg::warning(QStringLiteral(u"База данных не содержит таблиц или повреждена"));
        }
        btnOpen->setEnabled(false);
        btnClose->setEnabled(true);
    }
    hide();
    qCDebug(lcJadmin).noquote() << QStringLiteral(u"Общее время инициализации ")
                                       + QString::number(elapsed.elapsed())
                                       + QStringLiteral("ms\r\n");
}

void TConnect::btnCloseClick()
{
    m_dm->Query->close();
    m_dm->CloseConnection();
    m_main->pnlReferences->releaseRefList();
    m_main->clearSession();
    EnabledButtons(false);
    btnClose->setEnabled(false);
    btnOpen->setEnabled(true);
    m_main->setStatusText(0, QStringLiteral(u"Соединение разорвано"));
    close();
}

void TConnect::EnabledButtons(bool enabled)
{
    m_main->EnabledButtons(enabled);
}

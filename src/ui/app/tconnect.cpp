/*
 * Collects the server address, database name, user and password in a dialog that does not block
 * and stays on top, and opens the Session made from the TDM. After a successful open it saves the
 * field history, has the session prepare the database and, when tables are usable, tells the main
 * window to load its pages. The address and database-name fields keep a history in the settings,
 * most recent first, capped at kHistoryLimit, with passwords stripped from database names.
 * "Подкл." and "Откл." swap their enabled states as the session starts and ends. rememberAlias is
 * static so it can seed the history before any dialog exists.
 */
#include "ui/app/tconnect.h"

#include "core/common/log.h"
#include "core/common/settings.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "ui/app/tfrmjournalmain.h"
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
// The most entries kept in each history list; older ones fall off the end.
constexpr int kHistoryLimit = 20;

// Busy cursor for the life of the scope; the destructor restores it on every exit, including the
// early returns in btnOpenClick.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Moves text to the front without duplicates and trims the list to the limit; for example, [a, b,
// c] with b gives [b, a, c]. An empty text returns the list unchanged.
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
    , m_session(*dm)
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
    // The text is written with CRLF breaks. Removing the CR leaves plain LF breaks, which the
    // label shows as new lines.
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
    // SetFixedSize keeps the dialog at its layout's size hint, so it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOpen, &QPushButton::clicked, this, &TConnect::btnOpenClick);
    connect(btnClose, &QPushButton::clicked, this, &TConnect::btnCloseClick);
    loadHistory();
}

// Fills both drop-down lists from the stored history and puts the last used texts back in the edit
// lines.
void TConnect::loadHistory()
{
    const settings::ConnectionHistory h = settings::connectionHistory();
    editAddress->clear();
    editAddress->addItems(h.addresses);
    editAddress->setEditText(h.address);
    editAlias->clear();
    editAlias->addItems(h.aliases);
    editAlias->setEditText(h.alias);
}

void TConnect::saveHistory()
{
    settings::ConnectionHistory h;
    h.address = editAddress->currentText();
    // A password typed into the database name is used, never kept.
    h.alias = settings::stripPassword(editAlias->currentText());
    // Every item is collected, then withFront puts the text just used first and drops its
    // duplicates, so a newly typed text joins the list.
    for (int i = 0; i < editAddress->count(); ++i)
        h.addresses << editAddress->itemText(i);
    for (int i = 0; i < editAlias->count(); ++i)
        h.aliases << settings::stripPassword(editAlias->itemText(i));
    h.addresses = withFront(h.addresses, h.address);
    h.aliases = withFront(h.aliases, h.alias);
    settings::setConnectionHistory(h);
    // The fields show what is kept; the text typed stays in the edit line.
    const QString typedAlias = editAlias->currentText();
    // Signals are blocked while the lists are cleared and refilled, so those changes announce no
    // index or text changes.
    editAddress->blockSignals(true);
    editAlias->blockSignals(true);
    editAddress->clear();
    editAddress->addItems(h.addresses);
    editAddress->setEditText(h.address);
    editAlias->clear();
    editAlias->addItems(h.aliases);
    editAlias->setEditText(typedAlias);
    editAddress->blockSignals(false);
    editAlias->blockSignals(false);
}

void TConnect::rememberAlias(const QString &alias)
{
    settings::ConnectionHistory h = settings::connectionHistory();
    const QString clean = settings::stripPassword(alias);
    // An alias already in the history keeps its place; only a new one goes to the front. The
    // last-used alias is filled in only when none is stored, so a user's last choice is not
    // replaced.
    if (!h.aliases.contains(clean))
        h.aliases = withFront(h.aliases, clean);
    if (h.alias.isEmpty())
        h.alias = clean;
    settings::setConnectionHistory(h);
}

// Sizes the dialog to its contents, centres it over the main window, brings it to the front and
// puts the cursor in the user name.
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
    // Invalid dialog texts and a failed open both end in the same error message, and then false is
    // returned.
    Status st = settings ? m_session.open(*settings) : Status(settings.error());
    if (!st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

// The inner block limits the wait cursor, so it is restored before the dialog hides. Any failure
// returns inside the block and leaves the dialog shown.
void TConnect::btnOpenClick()
{
    QElapsedTimer elapsed;
    elapsed.start();
    {
        WaitCursor wait;
        if (!OpenConnection())
            return;
        // History is saved only after the connection opened, so texts that failed to connect are
        // not kept.
        saveHistory();
        m_main->setStatusText(0, QStringLiteral(u"Соединение установлено"));
        // The result's value tells whether the database holds usable tables. True loads the pages
        // and enables the session commands. False only warns, but the connection stays open and
        // "Откл." becomes available.
        auto ready = m_session.prepare();
        if (!ready) {
            msg::error(ready.error().text());
            return;
        }
        if (*ready) {
            if (Status st = m_main->sessionStarted(); !st) {
                msg::error(st.error().text());
                return;
            }
            EnabledButtons(true);
        } else {
            msg::warning(QStringLiteral(u"База данных не содержит таблиц или повреждена"));
        }
        btnOpen->setEnabled(false);
        btnClose->setEnabled(true);
    }
    hide();
    // Logs the milliseconds from the click to the end of the setup.
    qCDebug(lcJadmin).noquote() << QStringLiteral(u"Общее время инициализации ")
                                       + QString::number(elapsed.elapsed())
                                       + QStringLiteral("ms\r\n");
}

void TConnect::btnCloseClick()
{
    // The pages let go of the session's datasets before the session releases them.
    m_main->sessionEnding();
    m_session.end();
    // The connected-only commands are switched off along with the button swap, so none stay usable
    // without a session.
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

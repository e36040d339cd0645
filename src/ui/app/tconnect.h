#pragma once

#include "core/session/session.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDM;
class TfrmJournalMain;

/// "Параметры соединения": takes the connection parameters and has the
/// session (core/session/session.h) start ("Подкл.") and end ("Откл.");
/// the main window's pages follow it.
class TConnect : public QDialog
{
    Q_OBJECT
public:
    TConnect(TDM *dm, TfrmJournalMain *main);

    /// Shows the dialog without waiting, on top of the main window.
    void showDialog();
    /// Closes the server connection and opens it from the dialog's texts.
    bool OpenConnection();
    void btnOpenClick();
    void btnCloseClick();
    /// Switches the connected-only commands of the main window.
    void EnabledButtons(bool enabled);
    /// Adds a text to the history of the database-name field and makes it the
    /// last text (used for the embedded default database).
    static void rememberAlias(const QString &alias);

    QComboBox *editAddress;
    QComboBox *editAlias;
    QLineEdit *editUserId;
    QLineEdit *editPassword;
    QPushButton *btnOpen;
    QPushButton *btnClose;

private:
    void loadHistory();
    void saveHistory();

    TDM *m_dm;
    TfrmJournalMain *m_main;
    Session m_session;
};

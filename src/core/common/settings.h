#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// Every value the program keeps between runs lives here: the places that
/// keep something call the typed accessors below and never name a key.
///
/// The files are those of the current user ("Software\Velmora\jadmin",
/// "Software\Velmora\jdesk"); each is created readable and writable by its
/// owner only, and put back to that whenever it is written. No password is
/// ever stored: the connection histories keep texts without their
/// `password=` part (see stripPassword).
namespace settings {

/// Closes a settings file: writes it out and keeps it owner-only.
struct SettingsCloser
{
    void operator()(QSettings *settings) const;
};
using SettingsFile = std::unique_ptr<QSettings, SettingsCloser>;

/// The program's own file (organisation "Velmora", application "jadmin").
SettingsFile appFile();
/// The journal client's file ("Velmora", "jdesk"): the resolution templates
/// it shares with this program.
SettingsFile jdeskFile();
/// The file of the equipment-tree editor ("Velmora", "Kalvix"), where the
/// layout of its tree is shared.
SettingsFile equipmentLayoutFile();

/// Makes an existing settings file readable and writable by its owner only;
/// false when its permissions could not be set.
bool restrictToOwner(const QString &fileName);

/// A connection text without its password: every `password=` / `pwd=` item
/// of a connection string (any letter case, blanks around the name allowed,
/// a value in double quotes included) is removed, the other items are kept
/// as typed. A text that is not a connection string (no "=") is returned
/// unchanged.
QString stripPassword(const QString &connectionText);

// --- Connection dialog -------------------------------------------------------

/// The history and last texts of "TCP сервера" and "Имя базы данных".
struct ConnectionHistory
{
    QStringList addresses;
    QStringList aliases;
    QString address;
    QString alias;
};
/// Read back with every password stripped (older files may hold some).
ConnectionHistory connectionHistory();
/// Stored with every password stripped.
void setConnectionHistory(const ConnectionHistory &history);

// --- Window placement --------------------------------------------------------

/// The saved geometry of a window by its object name ("frmJournalMain",
/// "frmExp", "TEQNodeForm"); empty when none.
QByteArray windowGeometry(const QString &window);
void setWindowGeometry(const QString &window, const QByteArray &geometry);
/// The saved position of a dialog ("TGenForm"); none when never saved.
std::optional<QPoint> windowPosition(const QString &window);
void setWindowPosition(const QString &window, const QPoint &position);

/// Height of the forms list of the structure page; none when not kept.
std::optional<int> formsListHeight();
void setFormsListHeight(int height);

/// First column of the equipment tree: its visual index and width.
std::optional<int> equipmentColumnIndex();
std::optional<int> equipmentColumnWidth();
void setEquipmentColumn(int visualIndex, int width);
/// Header layout of the equipment tree, kept in the editor's file.
QByteArray equipmentTreeHeader();
void setEquipmentTreeHeader(const QByteArray &state);

/// Header layout of the users grid.
QByteArray usersListHeader();
void setUsersListHeader(const QByteArray &state);

/// "Автоподстановка идентификатора" of the journal dialog (on by default).
bool autoIdentifier();
void setAutoIdentifier(bool on);

// --- Dispatch complex --------------------------------------------------------

/// Folder of the dispatch complex's files; empty when not configured.
QString complexFolder();
/// Folder of the key token's files; empty when not configured.
QString tokenFolder();
/// The pass phrase of the token's secret-key subkey; `fallback` when none.
QByteArray tokenSubkeyPassword(const QByteArray &fallback);

} // namespace settings

/// The program's own settings file (settings::appFile).
inline settings::SettingsFile appSettings()
{
    return settings::appFile();
}
/// The journal client's settings file (settings::jdeskFile).
inline settings::SettingsFile jdeskSettings()
{
    return settings::jdeskFile();
}

/*
 * Reads and writes the program's stored settings in per-application QSettings files: connection
 * history, window and column layout, and a few dispatch options. Every accessor opens its own
 * QSettings through openFile, which makes sure the file exists and can be read and written by its
 * owner only. SettingsCloser syncs the object, restricts the file again and deletes the object.
 * Connection texts lose their password items both when read and when written, so a password stored
 * earlier is neither shown nor saved again.
 */
#include "core/common/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace settings {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const QString kAddressKey = QStringLiteral("TConnect/editAddress");
const QString kAliasKey = QStringLiteral("TConnect/editAlias");

SettingsFile openFile(const QString &application)
{
    SettingsFile file(new QSettings(QStringLiteral("Velmora"), application));
    const QString name = file->fileName();
    // A new file is created owner-only before anything is written to it;
    // the atomic save keeps the permissions of the file it replaces.
    if (!name.isEmpty() && !QFileInfo::exists(name)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile created(name);
        // NewOnly fails if the file appeared in the meantime; restrictToOwner below still tightens
        // it in that case.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            created.close();
    }
    restrictToOwner(name);
    return file;
}

QStringList stripped(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        const QString clean = stripPassword(text);
        // Drops texts that become empty and any repeats, keeping the first of each in order:
        // "a=1;pwd=x" and "a=1" both give "a=1", which is stored once.
        if (!clean.isEmpty() && !out.contains(clean))
            out << clean;
    }
    return out;
}

std::optional<int> storedInt(const QString &key)
{
    bool ok = false;
    const int value = appFile()->value(key).toInt(&ok);
    // A missing or non-numeric value gives nullopt, so callers can tell it apart from a stored 0.
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void SettingsCloser::operator()(QSettings *settings) const
{
    if (!settings)
        return;
    settings->sync();
    restrictToOwner(settings->fileName());
    delete settings;
}

SettingsFile appFile()
{
    return openFile(QStringLiteral("jadmin"));
}

SettingsFile jdeskFile()
{
    return openFile(QStringLiteral("jdesk"));
}

SettingsFile equipmentLayoutFile()
{
    return openFile(QStringLiteral("Kalvix"));
}

bool restrictToOwner(const QString &fileName)
{
    // Returns false when there is no file to change, and true when the nine mode bits already give
    // the owner read and write only. Otherwise it returns the result of setting them; a mode of
    // 0644 has group and other read bits, so it is reset.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    // Owner, group and others; the bits of the current user repeat one of them.
    constexpr QFileDevice::Permissions kModeBits
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((QFile::permissions(fileName) & kModeBits) == kOwnerOnly)
        return true;
    return QFile::setPermissions(fileName, kOwnerOnly);
}

QString stripPassword(const QString &connectionText)
{
    // A text with no '=' has no items and is returned unchanged.
    if (!connectionText.contains(QLatin1Char('=')))
        return connectionText;
    // The items are read the way the connection reads them: "name = value"
    // up to the next ';', a value in double quotes ("" for a quote inside)
    // running to its closing quote.
    QStringList kept;
    const qsizetype n = connectionText.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = connectionText.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            // Text after the last item that has no '=' is kept unless it is blank.
            const QString rest = connectionText.mid(i);
            if (!rest.trimmed().isEmpty())
                kept << rest;
            break;
        }
        qsizetype j = eq + 1;
        while (j < n && connectionText[j] == QLatin1Char(' '))
            ++j;
        // A quoted value is skipped to its closing quote, so a ';' inside it does not end the
        // item, and a doubled quote counts as part of the value. An unclosed quote runs to the
        // end, which makes the rest one item.
        if (j < n && connectionText[j] == QLatin1Char('"')) {
            for (++j; j < n; ++j) {
                if (connectionText[j] == QLatin1Char('"')) {
                    if (j + 1 < n && connectionText[j + 1] == QLatin1Char('"')) {
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
            }
        }
        const qsizetype semi = connectionText.indexOf(QLatin1Char(';'), j);
        const qsizetype end = semi < 0 ? n : semi;
        const QString key = connectionText.mid(i, eq - i).trimmed().toLower();
        // Keys are compared trimmed and case-insensitively. Example: User=a; Password="x;y";
        // Host=h keeps "User=a" and " Host=h" and gives "User=a; Host=h".
        if (key != QLatin1String("password") && key != QLatin1String("pwd"))
            kept << connectionText.mid(i, end - i);
        i = semi < 0 ? n : semi + 1;
    }
    QString text = kept.join(QLatin1Char(';'));
    // The split drops a trailing ';', so it is put back when the input had one: "a=1;pwd=x;" gives
    // "a=1;".
    if (connectionText.trimmed().endsWith(QLatin1Char(';')) && !text.isEmpty())
        text += QLatin1Char(';');
    return text;
}

ConnectionHistory connectionHistory()
{
    auto s = appFile();
    ConnectionHistory h;
    // Addresses are stored as they are; only the alias texts go through stripPassword.
    h.addresses = s->value(kAddressKey + QStringLiteral("/Items")).toStringList();
    h.aliases = stripped(s->value(kAliasKey + QStringLiteral("/Items")).toStringList());
    h.address = s->value(kAddressKey + QStringLiteral(".Text")).toString();
    h.alias = stripPassword(s->value(kAliasKey + QStringLiteral(".Text")).toString());
    return h;
}

void setConnectionHistory(const ConnectionHistory &history)
{
    auto s = appFile();
    s->setValue(kAddressKey + QStringLiteral("/Items"), history.addresses);
    // Stripped again on write, so a password typed into an alias is never saved.
    s->setValue(kAliasKey + QStringLiteral("/Items"), stripped(history.aliases));
    s->setValue(kAddressKey + QStringLiteral(".Text"), history.address);
    s->setValue(kAliasKey + QStringLiteral(".Text"), stripPassword(history.alias));
}

QByteArray windowGeometry(const QString &window)
{
    return appFile()->value(window + QStringLiteral("/Geometry")).toByteArray();
}

void setWindowGeometry(const QString &window, const QByteArray &geometry)
{
    appFile()->setValue(window + QStringLiteral("/Geometry"), geometry);
}

std::optional<QPoint> windowPosition(const QString &window)
{
    const QVariant pos = appFile()->value(window + QStringLiteral("/Pos"));
    // Gives nullopt when no position is stored.
    return pos.isValid() ? std::optional<QPoint>(pos.toPoint()) : std::nullopt;
}

void setWindowPosition(const QString &window, const QPoint &position)
{
    appFile()->setValue(window + QStringLiteral("/Pos"), position);
}

std::optional<int> formsListHeight()
{
    return storedInt(QStringLiteral("frmJournalMain/gbFormsList.Height"));
}

void setFormsListHeight(int height)
{
    appFile()->setValue(QStringLiteral("frmJournalMain/gbFormsList.Height"), height);
}

std::optional<int> equipmentColumnIndex()
{
    return storedInt(QStringLiteral("frmJournalMain/EquipTreeColumn1.ColIndex"));
}

std::optional<int> equipmentColumnWidth()
{
    return storedInt(QStringLiteral("frmJournalMain/EquipTreeColumn1.Width"));
}

void setEquipmentColumn(int visualIndex, int width)
{
    auto s = appFile();
    s->setValue(QStringLiteral("frmJournalMain/EquipTreeColumn1.ColIndex"), visualIndex);
    s->setValue(QStringLiteral("frmJournalMain/EquipTreeColumn1.Width"), width);
}

QByteArray equipmentTreeHeader()
{
    return equipmentLayoutFile()
        ->value(QStringLiteral("CurrentVersion/Lumbrel/EqTreeEdit/Header"))
        .toByteArray();
}

void setEquipmentTreeHeader(const QByteArray &state)
{
    equipmentLayoutFile()->setValue(QStringLiteral("CurrentVersion/Lumbrel/EqTreeEdit/Header"),
                                    state);
}

QByteArray usersListHeader()
{
    return appFile()->value(QStringLiteral("UsersList/Header")).toByteArray();
}

void setUsersListHeader(const QByteArray &state)
{
    appFile()->setValue(QStringLiteral("UsersList/Header"), state);
}

bool autoIdentifier()
{
    // Defaults to true when nothing is stored.
    return appFile()->value(QStringLiteral("TNodeForm/CheckBox1.Checked"), true).toBool();
}

void setAutoIdentifier(bool on)
{
    appFile()->setValue(QStringLiteral("TNodeForm/CheckBox1.Checked"), on);
}

QString complexFolder()
{
    return appFile()->value(QStringLiteral("Dispatch/ComplexFolder")).toString();
}

QString tokenFolder()
{
    return appFile()->value(QStringLiteral("Dispatch/TokenFolder")).toString();
}

QByteArray tokenSubkeyPassword(const QByteArray &fallback)
{
    // The fallback is returned only when the key is missing.
    return appFile()->value(QStringLiteral("Dispatch/TokenSubkeyPassword"), fallback).toByteArray();
}

} // namespace settings

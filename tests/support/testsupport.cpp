#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace testsupport {

QString dataDir()
{
    return QStringLiteral(JADMIN_SOURCE_DIR "/tests/data");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A fixture that cannot be read is a broken checkout: stop the whole
    // program rather than let a test go on with empty data.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s: %s", qPrintable(path), qPrintable(f.errorString()));
    return f.readAll();
}

QString mariadbConnectionString()
{
    return QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
}

void addServerRows()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    if (!mariadbConnectionString().isEmpty()) {
        QTest::newRow("mariadb") << QStringLiteral("mariadb");
    } else {
        static bool told = false;
        if (!told) {
            told = true;
            qInfo("MariaDB rows skipped: JADMIN_TEST_MARIADB is not set "
                  "(scripts/test.sh starts a server and sets it)");
        }
    }
}

TestDatabase::TestDatabase(const QString &server)
    : m_server(server)
{
    if (server == QLatin1String("sqlite")) {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_text = m_dir.filePath(QStringLiteral("journal.db"));
    } else {
        const QString base = mariadbConnectionString();
        if (base.isEmpty()) {
            m_error = QStringLiteral("JADMIN_TEST_MARIADB is not set");
            return;
        }
        auto admin = ConnectionSettings::fromText(base);
        if (!admin) {
            m_error = admin.error().text();
            return;
        }
        m_dbName = QStringLiteral("jt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        {
            Connection c;
            ConnectionSettings s = *admin;
            if (Status st = c.open(s); !st) {
                m_error
                    = QStringLiteral("MariaDB configured but unreachable: ") + st.error().text();
                return;
            }
            // latin1, as the legacy servers keep the journal databases.
            if (Status st
                = c.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(m_dbName));
                !st) {
                m_error = st.error().text();
                return;
            }
        }
        QString text = base;
        if (!text.endsWith(QLatin1Char(';')))
            text += QLatin1Char(';');
        m_text = text + QStringLiteral("database=") + m_dbName;
    }
    auto s = ConnectionSettings::fromText(m_text);
    if (!s) {
        m_error = s.error().text();
        return;
    }
    if (Status st = m_connection.open(*s); !st) {
        m_error = st.error().text();
        return;
    }
    m_ok = true;
}

ConnectionSettings TestDatabase::settings() const
{
    auto s = ConnectionSettings::fromText(m_text);
    return s ? *s : ConnectionSettings();
}

TestDatabase::~TestDatabase()
{
    m_connection.close();
    if (!m_dbName.isEmpty()) {
        auto admin = ConnectionSettings::fromText(mariadbConnectionString());
        Connection c;
        if (admin && c.open(*admin))
            c.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_dbName));
    }
}

void ScriptedMessages::expect(MessageKind kind,
                              const QString &title,
                              const QString &textFragment,
                              bool answer)
{
    m_expected.append(Expected {kind, title, textFragment, answer});
}

void ScriptedMessages::expectChoice(const QString &title,
                                    const QString &textFragment,
                                    Choice answer)
{
    Expected e {MessageKind::Question, title, textFragment, answer == Choice::Yes};
    e.choice = answer;
    e.threeWay = true;
    m_expected.append(e);
}

Choice ScriptedMessages::askYesNoCancel(const QString &title, const QString &text)
{
    Choice choice = Choice::Cancel;
    take(MessageKind::Question, title, text, &choice);
    return choice;
}

bool ScriptedMessages::take(MessageKind kind,
                            const QString &title,
                            const QString &text,
                            Choice *choice)
{
    seen.append(Box {kind, title, text});
    if (m_expected.isEmpty()) {
        failures << QStringLiteral("unexpected box [%1] %2").arg(title, text);
        return false;
    }
    const Expected e = m_expected.takeFirst();
    if (e.kind != kind || (!e.title.isEmpty() && e.title != title) || !text.contains(e.fragment))
        failures << QStringLiteral("expected box [%1] containing '%2', got [%3] '%4'")
                        .arg(e.title, e.fragment, title, text);
    if (choice) {
        if (!e.threeWay)
            failures
                << QStringLiteral("a Yes/No/Cancel question was asked: [%1] %2").arg(title, text);
        *choice = e.choice;
    } else if (e.threeWay) {
        failures
            << QStringLiteral("expected a Yes/No/Cancel question, got [%1] %2").arg(title, text);
    }
    return e.answer;
}

void ScriptedMessages::show(MessageKind kind, const QString &title, const QString &text)
{
    take(kind, title, text);
}

bool ScriptedMessages::ask(const QString &title, const QString &text)
{
    return take(MessageKind::Question, title, text);
}

MessageGuard::MessageGuard()
    : m_service(new ScriptedMessages)
{
    m_previous = installMessageService(std::unique_ptr<MessageService>(m_service));
}

MessageGuard::~MessageGuard()
{
    const QString r = report();
    installMessageService(std::move(m_previous));
    if (!r.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(r), __FILE__, __LINE__);
}

bool MessageGuard::clean() const
{
    return m_service->failures.isEmpty() && m_service->pending() == 0;
}

QString MessageGuard::report() const
{
    QStringList lines = m_service->failures;
    if (m_service->pending() > 0)
        lines << QStringLiteral("%1 expected box(es) never shown").arg(m_service->pending());
    return lines.join(QLatin1Char('\n'));
}

} // namespace testsupport

#include "core/common/settings.h"
#include "core/dbtools/embedded.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/schema.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "guitestsupport.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmdbcreate.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/app/translations.h"
#include "ui/refs/referencespage.h"
#include "ui/sql/sqlpage.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/users/userspage.h"
#include "ui/widgets/stringgrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

using namespace testsupport;

namespace {
const char *const kConnectedOnly[] = {"AddRefButton",
                                      "DelRefButton",
                                      "RenameRefButton",
                                      "SpeedButton4",
                                      "SpeedButton7",
                                      "SpeedButton8",
                                      "SpeedButton13",
                                      "SpeedButton3",
                                      "N4",
                                      "N5",
                                      "N6",
                                      "N26",
                                      "N11",
                                      "N12",
                                      "N10"};

/// Whether every connected-only command is in the given state; names the first that is not.
QString commandsNotIn(GuiFixture &f, bool enabled)
{
    for (const char *name : kConnectedOnly) {
        const QString n = QString::fromLatin1(name);
        bool state;
        if (auto *a = f.find<QAction>(n))
            state = a->isEnabled();
        else if (auto *w = f.find<QWidget>(n))
            state = w->isEnabled();
        else
            return n + QStringLiteral(" missing");
        if (state != enabled)
            return n;
    }
    return QString();
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void startsDisconnectedWithTheDialogOpen()
    {
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        QCOMPARE(m.windowTitle(), QStringLiteral(u"Настройка оперативных журналов"));
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlStructure));
        QCOMPARE(commandsNotIn(f, false), QString());
        for (const char *always : {"N14", "N13"})
            QVERIFY(f.find<QAction>(QString::fromLatin1(always)));
        QVERIFY(!f.find<QAction>(QStringLiteral("N13"))->isEnabled());
        QTRY_VERIFY(f.connectDialog().isVisible());
        QCOMPARE(f.connectDialog().windowTitle(), QStringLiteral(u"Параметры соединения"));
        QVERIFY(f.connectDialog().btnOpen->isEnabled());
        QVERIFY(!f.connectDialog().btnClose->isEnabled());
        QCOMPARE(m.itmConnect->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        QCOMPARE(m.N3->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
        // Grid titles are written when the window is first shown.
        QCOMPARE(m.pnlStructure->StringGrid3->cells(6, 0), QStringLiteral(u"Безопасность"));
        QCOMPARE(m.pnlStructure->StringGrid1->cells(0, 0), QStringLiteral(u"Поле"));
        QCOMPARE(m.pnlStructure->StringGrid1->columnWidth(0), 163);
        QCOMPARE(m.Panel1->width(), 84);
    }

    void modeButtonsAndAbout()
    {
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        const QList<QPair<QToolButton *, QWidget *>> modes = {{m.SpeedButton6, m.pnlReferences},
                                                              {m.SpeedButton11, m.pnlUsers},
                                                              {m.SpeedButton1, m.pnlSQLEditor},
                                                              {m.SpeedButton5, m.pnlStructure}};
        for (const auto &[button, page] : modes) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(m.currentPage(), page);
        }
        QTest::mouseClick(m.SpeedButton6, Qt::LeftButton);
        // "О программе..." says which program and version this is; the page stays.
        QVERIFY(m.N7->isEnabled());
        f.boxes().expect(MessageKind::Information, QString(), QStringLiteral("jadmin 0."));
        m.N7->trigger();
        QCOMPARE(f.boxes().pending(), 0);
        QVERIFY(f.boxes().seen.last().text.contains(QStringLiteral(u"оперативного журнала")));
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlReferences));

        m.N3->trigger(); // "Выход" closes the main window
        QVERIFY(!m.isVisible());
    }

    void sessionStartAndEnd_data() { addServerRows(); }
    void sessionStartAndEnd()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(CreateJournalTables(0, db.connection()));
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        QVERIFY(f.connectTo(db.connectionText()));
        QCOMPARE(m.statusText(0), QStringLiteral(u"Соединение установлено"));
        QCOMPARE(commandsNotIn(f, true), QString());
        TConnect &c = f.connectDialog();
        QVERIFY(!c.isVisible());
        QVERIFY(!c.btnOpen->isEnabled());
        QVERIFY(c.btnClose->isEnabled());
        QCOMPARE(f.dm().tokens().pairs.size(), 4);
        QVERIFY(f.dm().conformsTable()->isOpen());

        // Ctrl+L shows the dialog again while connected.
        // (The offscreen platform does not hand focus back when a window hides.)
        m.windowHandle()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), m.windowHandle());
        QTest::keySequence(&m, QKeySequence(QStringLiteral("Ctrl+L")));
        QTRY_VERIFY(c.isVisible());
        QVERIFY(!c.btnOpen->isEnabled());

        // Some leftovers the session end must clear.
        m.pnlStructure->StringGrid3->setGridRowCount(5);
        m.pnlStructure->StringGrid3->setCells(3, 1, QStringLiteral("x"));
        m.pnlStructure->StringGrid2->setCells(0, 3, QStringLiteral("form"));
        QTest::mouseClick(c.btnClose, Qt::LeftButton);
        QVERIFY(!f.dm().connected());
        QCOMPARE(m.statusText(0), QStringLiteral(u"Соединение разорвано"));
        QCOMPARE(commandsNotIn(f, false), QString());
        QVERIFY(c.btnOpen->isEnabled());
        QVERIFY(!c.btnClose->isEnabled());
        QVERIFY(!c.isVisible());
        QCOMPARE(m.pnlStructure->StringGrid3->gridRowCount(), 2);
        QCOMPARE(m.pnlStructure->StringGrid2->gridRowCount(), 2);
        for (int col = 0; col < 7; ++col)
            QCOMPARE(m.pnlStructure->StringGrid3->cells(col, 1), QString());
        QCOMPARE(m.pnlStructure->StringGrid3->cells(0, 0), QStringLiteral(u"Поле"));

        // A new session after the end works again.
        QVERIFY(f.connectTo(db.connectionText()));
        QCOMPARE(commandsNotIn(f, true), QString());
    }

    // The server in use goes away during a session on a cluster: the
    // connection moves to another node and the status bar says so.
    void serverMoveShownInTheStatusBar()
    {
        if (clusterConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_CLUSTER is not set (scripts/test.sh starts a cluster)");
        TestDatabase db(QStringLiteral("cluster"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(CreateJournalTables(0, db.connection()));
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        QVERIFY(f.connectTo(db.connectionText()));
        Connection &c = f.dm().connection();
        const QString first = c.currentServer();
        QVERIFY(!first.isEmpty());
        // The session's connection ends as when its node stops.
        auto id = c.select(QStringLiteral("SELECT CONNECTION_ID()"));
        QVERIFY(id && !id->isEmpty());
        QVERIFY(db.connection().exec(QStringLiteral("KILL CONNECTION ")
                                     + id->rows.first().first().toString()));
        QTRY_VERIFY(!c.select(QStringLiteral("SELECT 1")) || c.currentServer() != first);
        const QString now = c.currentServer();
        QVERIFY(now != first);
        QCOMPARE(
            m.statusText(0),
            QStringLiteral(u"Сервер %1 недоступен, работа продолжается через %2").arg(first, now));
        QVERIFY(f.dm().connected());
    }

    // The embedded database made on first start carries the demonstration
    // journals; the session shows them, the pop-up menu edits them, and the
    // session end empties the tree.
    void embeddedDatabaseSession()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        QVERIFY(ensureDefaultDatabase(path).valueOr(false));
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        QVERIFY(f.connectTo(path));
        QCOMPARE(commandsNotIn(f, true), QString());
        QAbstractItemModel *model = m.MagTree->model();
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex first = model->index(0, 0);
        QVERIFY(model->rowCount(first) > 0);
        QVERIFY(m.MagTree->isExpanded(first));
        QStringList families
            = {model->index(0, 0).data().toString(), model->index(1, 0).data().toString()};
        QVERIFY(families.contains(QStringLiteral(u"Оперативный журнал")));
        // The session also builds the reference datasets and the equipment list.
        QVERIFY(f.dm().dataset(QStringLiteral("RefDSZSTATE")));
        QCOMPARE(f.dm().dataset(QStringLiteral("RefDSZSTATE"))->recordCount(), 4);
        QVERIFY(f.dm().dataset(QStringLiteral("RefDSEQRef")));
        QCOMPARE(f.dm().dataset(QStringLiteral("RefDSEQRef"))->recordCount(), 10);

        // Clicking a journal makes it current.
        const QModelIndex child = model->index(0, 0, first);
        m.MagTree->scrollTo(child);
        QTest::mouseClick(
            m.MagTree->viewport(), Qt::LeftButton, {}, m.MagTree->visualRect(child).center());
        QCOMPARE(m.currentJournal().fullPath,
                 child.data(JournalTreeModel::FullPathRole).toString());

        // "Добавить" of the pop-up adds a journal below the selected one.
        f.onNextDialog([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Edit1"))
                ->setText(QStringLiteral(u"Ночная смена"));
            d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("NIGHT"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
            return d->result();
        });
        m.N4->trigger();
        const QString newPath = m.currentJournal().fullPath + QStringLiteral("NIGHT`");
        auto rows = f.dm().connection().select(
            QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = ?"), {newPath});
        QVERIFY(rows.ok());
        QCOMPARE(rows->text(0, QStringLiteral("DESCRIPTION")), QStringLiteral(u"Ночная смена"));
        QCOMPARE(model->rowCount(child), 1);

        QTest::mouseClick(f.connectDialog().btnClose, Qt::LeftButton);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!m.currentJournal().isValid());
    }

    // Nine of ten tables: warning, commands stay off, "Откл." on; creating the
    // database then adds the missing table only and switches the commands on.
    void incompleteDatabase_data() { addServerRows(); }
    void incompleteDatabase()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(CreateJournalTables(0, db.connection()));
        QVERIFY(
            db.connection().exec(QStringLiteral("INSERT INTO MAGS (FULLPATH) VALUES ('KEEP`')")));
        QVERIFY(db.connection().exec(QStringLiteral("DROP TABLE NEXTNUMS")));
        GuiFixture f;
        f.start();
        f.boxes().expect(MessageKind::Warning,
                         QStringLiteral(u"Внимание"),
                         QStringLiteral(u"База данных не содержит таблиц или повреждена"));
        f.connectTo(db.connectionText());
        QVERIFY(f.dm().connected());
        QCOMPARE(commandsNotIn(f, false), QString());
        QVERIFY(f.connectDialog().btnClose->isEnabled());
        QVERIFY(!f.connectDialog().btnOpen->isEnabled());

        // On MariaDB the dialog offers the invisible keys of a cluster; taken here.
        bool keysOffered = false;
        f.onNextDialog([&keysOffered](QDialog *d) {
            auto *dlg = qobject_cast<TfrmDBCreate *>(d);
            if (!dlg)
                return 0;
            dlg->setDialect(0);
            auto *keys = dlg->findChild<QCheckBox *>(QStringLiteral("cbInvisibleKeys"));
            keysOffered = keys && keys->isEnabled();
            if (keysOffered)
                keys->setChecked(true);
            QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("btnOK")),
                              Qt::LeftButton);
            return dlg->result();
        });
        f.boxes().expect(MessageKind::Information,
                         QStringLiteral(u"Информация"),
                         QStringLiteral(u"Создана новая база данных"));
        f.main().N8->trigger();
        QCOMPARE(commandsNotIn(f, true), QString());
        QCOMPARE(DBIsCorrect(f.dm().connection()).valueOr(false), true);
        QCOMPARE(f.dm().connection().select(QStringLiteral("SELECT * FROM MAGS"))->count(), 1);
        QCOMPARE(f.dm().tokens().pairs.size(), 4);
        QCOMPARE(keysOffered, db.isMariaDB());
        if (db.isMariaDB()) {
            // Every table got its key, the old ones and the one created now;
            // "SELECT *" still reads the journal's columns only.
            for (const QString &t : journalTableNames()) {
                auto keys = f.dm().connection().select(
                    QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name='PRIMARY'").arg(t));
                QVERIFY2(keys && keys->count() == 1, qPrintable(t));
            }
            QCOMPARE(
                f.dm().connection().select(QStringLiteral("SELECT * FROM MAGS"))->columns.size(),
                5);
        }
    }

    void failedConnectionKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("fragment");
        QTemporaryDir dir;
        QTest::addRow("missing folder") << QStringLiteral("/nonexistent-folder/x/journal.db")
                                        << QStringLiteral("nonexistent-folder");
        QTest::addRow("server down")
            << QStringLiteral("driver=mariadb;host=127.0.0.1;port=1;database=j")
            << QStringLiteral("127.0.0.1");
        if (!mariadbConnectionString().isEmpty()) {
            QTest::addRow("unknown database")
                << mariadbConnectionString() + QStringLiteral(";database=no_such_journals")
                << QStringLiteral("no_such_journals");
            QTest::addRow("wrong password")
                << mariadbConnectionString() + QStringLiteral("x;database=mysql")
                << QStringLiteral("Access denied");
        }
    }
    void failedConnectionKeepsTheDialog()
    {
        QFETCH(QString, alias);
        QFETCH(QString, fragment);
        GuiFixture f;
        f.start();
        f.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), fragment);
        QVERIFY(!f.connectTo(alias));
        TConnect &c = f.connectDialog();
        QVERIFY(c.isVisible());
        QVERIFY(c.btnOpen->isEnabled());
        QVERIFY(!c.btnClose->isEnabled());
        QCOMPARE(f.main().statusText(0), QString());
        QCOMPARE(commandsNotIn(f, false), QString());
    }

    // The structure page comes to the front when the focus comes back to the
    // main window from another window of the program, not from a message box
    // of the page in front, and not from another program. The focus moves
    // through the window system as it does for the user.
    void activationFromOwnWindowsOnly()
    {
        GuiFixture f;
        f.start();
        TfrmJournalMain &m = f.main();
        QTRY_VERIFY(f.connectDialog().isVisible());
        f.connectDialog().hide();
        auto focusMain = [&m] {
            m.windowHandle()->requestActivate();
            return QTest::qWaitFor(
                [&m] { return QGuiApplication::focusWindow() == m.windowHandle(); });
        };
        QVERIFY(focusMain());

        // A dialog of the program, closed: back to the structure page.
        QTest::mouseClick(m.SpeedButton6, Qt::LeftButton);
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlReferences));
        {
            QDialog dialog(&m);
            dialog.show();
            dialog.windowHandle()->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
            QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlReferences));
            QVERIFY(focusMain());
        }
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlStructure));

        // A message box over the users page: the users page stays, in step
        // with the mode the user chose.
        QTest::mouseClick(m.SpeedButton11, Qt::LeftButton);
        {
            QMessageBox box(QMessageBox::Critical,
                            QStringLiteral(u"Ошибка"),
                            QStringLiteral("x"),
                            QMessageBox::Ok,
                            &m);
            box.show();
            box.windowHandle()->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), box.windowHandle());
            QVERIFY(focusMain());
        }
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlUsers));

        // Another program had the focus between a window of the program and
        // the main window. The offscreen platform never takes the focus away
        // from the program, so its announcement that the focus left the
        // program is made here the way the window system makes it.
        QTest::mouseClick(m.SpeedButton1, Qt::LeftButton);
        {
            QDialog dialog(&m);
            dialog.show();
            dialog.windowHandle()->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
            emit qApp->focusWindowChanged(nullptr);
            QVERIFY(focusMain());
        }
        QCOMPARE(m.currentPage(), static_cast<QWidget *>(m.pnlSQLEditor));
    }

    // A password typed into "Имя базы данных" or "Пароль" is used for the
    // connection and never written to the settings file, which only its
    // owner can read.
    void passwordNeverStored_data() { addServerRows(); }
    void passwordNeverStored()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(CreateJournalTables(0, db.connection()));
        const QString secret = QStringLiteral("Sekret-4711");
        QString alias = db.connectionText();
        if (server == QLatin1String("sqlite"))
            alias = QStringLiteral("driver=sqlite;file=") + alias + QStringLiteral(";password=")
                    + secret;
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(alias, QString(), QString(), secret));
        const QString stored = settings::stripPassword(alias);
        QCOMPARE(settings::connectionHistory().alias, stored);
        QVERIFY(settings::connectionHistory().aliases.contains(stored));
        const QString file = settings::appFile()->fileName();
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(!bytes.contains(secret.toLatin1()), bytes.constData());
        // The password of the test server, when its connection text has one.
        const QString serverPassword = ConnectionSettings::fromText(alias)->password;
        if (!serverPassword.isEmpty())
            QVERIFY2(!bytes.contains(serverPassword.toUtf8()), bytes.constData());
        QCOMPARE(QFile::permissions(file)
                     & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Qt's own buttons and dialogs speak Russian once the program has loaded
    // Qt's translations.
    void qtTextsInRussian()
    {
        QVERIFY(installQtTranslations(*qApp));
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral(u"Отмена"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral(u"Сохранить"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

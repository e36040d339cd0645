/*
 * GUI tests of the export window, which is opened through the main window's N34 action against a
 * SQLite source filled by exportsample. Each test connects a GuiFixture to the source, registers a
 * handler with onNextDialog, then triggers the action. The handler drives the window's pages with
 * mouse clicks. Message boxes are declared beforehand through f.boxes().expect, together with the
 * answer to give. After the dialog closes, the test reads the target or source database directly
 * and compares table dumps.
 */
#include "core/common/settings.h"
#include "core/session/tdm.h"
#include "exportsample.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/export/tfrmexp.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

/// The names and check marks of the table list.
QStringList listed(TfrmExp &w, bool checkedOnly)
{
    // Column 0 of each row holds the table name and column 1 its check mark. Names are upper-cased
    // so the result can be compared with exportsample::tables() whatever case the window shows.
    // With checkedOnly false, every row is listed regardless of its mark.
    QStringList out;
    for (int row = 0; row < w.dxTablesList->rowCount(); ++row) {
        if (!checkedOnly || w.dxTablesList->item(row, 1)->checkState() == Qt::Checked)
            out << w.dxTablesList->item(row, 0)->text().toUpper();
    }
    return out;
}

} // namespace

// Every slot builds its own source and target TestDatabase and its own GuiFixture, so no state is
// shared between test functions or data rows.
class TestTfrmExp : public QObject
{
    Q_OBJECT
private slots:
    // "Экспорт " of the main menu: the two steps driven as an administrator
    // does, with REF1 unchecked; the target ends up with the checked tables
    // and their rows, the window is gone afterwards.
    void exportsThroughTheWizard_data() { addServerRows(); }
    // The server data row picks the target kind, while the source is always SQLite. Before the
    // copy, all tables start checked. After the copy, each copied table's mark is cleared and the
    // dialog is accepted.
    void exportsThroughTheWizard()
    {
        QFETCH(QString, server);
        TestDatabase source(QStringLiteral("sqlite"));
        QVERIFY(source.ok());
        QVERIFY(exportsample::fill(source.connection()));
        TestDatabase target(server);
        QVERIFY2(target.ok(), qPrintable(target.error()));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(source.connectionText()));

        bool handled = false;
        f.onNextDialog([&](QDialog *d) {
            // QVERIFY and QCOMPARE return from the enclosing function on failure. Wrapping them in
            // this void lambda lets a failure skip "handled = true" while the outer handler still
            // returns the dialog result.
            [&] {
                auto *w = qobject_cast<TfrmExp *>(d);
                QVERIFY(w);
                QCOMPARE(w->windowTitle(), QStringLiteral(u"   Экспорт данных"));
                QCOMPARE(w->pages->currentWidget(), w->Panel4);
                QCOMPARE(listed(*w, false), exportsample::tables());
                QCOMPARE(listed(*w, true), exportsample::tables());
                QCOMPARE(w->nxtButton->text(), QStringLiteral(u"Далее >>"));
                QVERIFY(!w->BitBtn2->isVisible());
                QCOMPARE(w->editPassword->echoMode(), QLineEdit::Password);
                w->dxTablesList->item(11, 1)->setCheckState(Qt::Unchecked); // REF1

                w->editAlias->setText(target.connectionText());
                QTest::mouseClick(w->nxtButton, Qt::LeftButton);
                QCOMPARE(w->pages->currentWidget(), w->Panel1);
                QVERIFY(w->BitBtn2->isVisible());
                QVERIFY(!w->nxtButton->isVisible());
                QVERIFY(
                    w->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item0"))->isChecked());
                QCOMPARE(w->dialect(), 0);

                // Registered before the click because the question appears while BitBtn2's click
                // is being handled. Answering true agrees to clear the target tables first.
                f.boxes().expect(MessageKind::Question,
                                 QStringLiteral(u"Внимание!"),
                                 QStringLiteral(u"Очистить предварительно таблицы, в которые "
                                                u"будут скопированы записи?"),
                                 true);
                QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
                QCOMPARE(w->ProgressLabel->text(), QStringLiteral(u"Готово!"));
                // After a finished copy the progress bar is back at 0 while the label reads the
                // completion text.
                QCOMPARE(w->ProgressBar1->value(), 0);
                QCOMPARE(listed(*w, true), QStringList()); // each copied table unchecked
                QCOMPARE(w->result(), int(QDialog::Accepted));
                handled = true;
            }();
            // The fixture receives the dialog's own result, so a failed check does not change how
            // the dialog ends.
            return d->result();
        });
        f.main().N34->trigger();
        QVERIFY(handled);
        // The window object no longer exists once the dialog has closed.
        QVERIFY(!f.find<TfrmExp>(QStringLiteral("frmExp")));

        Connection &dst = target.connection();
        for (const QString &t : exportsample::tables()) {
            // REF1 was unchecked, so it must not exist in the target. valueOr(true) makes a failed
            // existence query count as "exists", so such a failure fails the test instead of
            // passing it.
            if (t == QLatin1String("REF1"))
                QVERIFY(!dst.tableExists(t).valueOr(true));
            else
                QCOMPARE(exportsample::dump(dst, t), exportsample::dump(source.connection(), t));
        }
    }

    // "Прервать" stops a running copy: the window stays responsive to it (and
    // only to it), the tables copied before stay, and the message says which
    // tables were copied completely and which were not.
    void cancelsARunningExport_data() { addServerRows(); }
    // The expected message names MAGS as fully copied and SQLTOKENS and CORETABLE as not copied.
    // This relies on MAGS being row 0, the table whose mark the poll watches.
    void cancelsARunningExport()
    {
        QFETCH(QString, server);
        TestDatabase source(QStringLiteral("sqlite"));
        QVERIFY(source.ok());
        QVERIFY(exportsample::fill(source.connection()));
        TestDatabase target(server);
        QVERIFY2(target.ok(), qPrintable(target.error()));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(source.connectionText()));

        bool handled = false;
        bool clicked = false;
        bool exitDisabled = false;
        f.onNextDialog([&](QDialog *d) {
            [&] {
                auto *w = qobject_cast<TfrmExp *>(d);
                QVERIFY(w);
                // The cancel button is hidden until an export is running.
                QVERIFY(!w->btnCancelExport->isVisible());
                w->editAlias->setText(target.connectionText());
                QTest::mouseClick(w->nxtButton, Qt::LeftButton);
                QCOMPARE(w->pages->currentWidget(), w->Panel1);
                // Pressed as soon as the first table is done.
                QTimer poll;
                // With interval 0 the timer fires on every pass of the event loop. It can
                // therefore only act while the export, started by the blocking BitBtn2 click, lets
                // events be processed.
                poll.setInterval(0);
                QObject::connect(&poll, &QTimer::timeout, w, [&] {
                    // A cleared mark on row 0 means the first table has been copied. The clicked
                    // flag ensures the cancel button is pressed only once.
                    if (clicked || !w->isExporting()
                        || w->dxTablesList->item(0, 1)->checkState() != Qt::Unchecked)
                        return;
                    // This is sampled at the moment of cancelling, to prove that both navigation
                    // buttons are disabled during a running export.
                    exitDisabled = !w->BitBtn1->isEnabled() && !w->BitBtn2->isEnabled();
                    clicked = true;
                    QTest::mouseClick(w->btnCancelExport, Qt::LeftButton);
                });
                poll.start();
                f.boxes().expect(MessageKind::Question,
                                 QStringLiteral(u"Внимание!"),
                                 QStringLiteral(u"Очистить предварительно"),
                                 true);
                // Both boxes are queued in order: the clearing question first, then the error
                // reporting the interruption.
                f.boxes().expect(MessageKind::Error,
                                 QStringLiteral(u"Ошибка"),
                                 QStringLiteral(u"Экспорт прерван"));
                QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
                poll.stop();
                QVERIFY(clicked);
                QVERIFY(exitDisabled);
                QVERIFY(!w->isExporting());
                // The last box seen is the interruption error, whose text lists copied and
                // uncopied tables.
                const QString text = f.boxes().seen.last().text;
                QVERIFY2(text.contains(QStringLiteral(u"Скопированы полностью: MAGS.")),
                         qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral(u"Не копировались: SQLTOKENS, CORETABLE")),
                         qPrintable(text));
                handled = true;
            }();
            return d->result();
        });
        f.main().N34->trigger();
        QVERIFY(handled);
        Connection &dst = target.connection();
        QCOMPARE(exportsample::dump(dst, QStringLiteral("MAGS")),
                 exportsample::dump(source.connection(), QStringLiteral("MAGS")));
        // CORETABLE was not reached before cancelling, so its dump in the target is empty.
        QCOMPARE(exportsample::dump(dst, QStringLiteral("CORETABLE")), QStringList());
    }

    // Text the target cannot store is found before writing and the
    // administrator chooses: Cancel writes nothing, OK replaces each such
    // character by "?" and the final note counts them (a legacy latin1
    // target only; SQLite stores the text as it is and asks nothing).
    void asksBeforeReplacingText_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("replace");
        // Rows are added for both answers to the replacement question. MariaDB rows exist only
        // when a MariaDB connection string is configured.
        for (bool replace : {false, true})
            QTest::addRow("sqlite%s", replace ? ", OK" : "") << QStringLiteral("sqlite") << replace;
        if (!mariadbConnectionString().isEmpty())
            for (bool replace : {false, true})
                QTest::addRow("mariadb%s", replace ? ", OK" : "")
                    << QStringLiteral("mariadb") << replace;
    }
    void asksBeforeReplacingText()
    {
        QFETCH(QString, server);
        QFETCH(bool, replace);
        TestDatabase source(QStringLiteral("sqlite"));
        QVERIFY(source.ok());
        QVERIFY(exportsample::fill(source.connection()));
        // Puts a check mark character into one MAGS row. The MariaDB expectations report this row
        // as record 3.
        QVERIFY(source.connection().exec(
            QStringLiteral("UPDATE MAGS SET DESCRIPTION = ? WHERE FULLPATH = 'REM`'"),
            {QStringLiteral(u"Ремонты ✓")}));
        TestDatabase target(server);
        QVERIFY2(target.ok(), qPrintable(target.error()));
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(source.connectionText()));
        f.onNextDialog([&](QDialog *d) {
            auto *w = qobject_cast<TfrmExp *>(d);
            w->editAlias->setText(target.connectionText());
            QTest::mouseClick(w->nxtButton, Qt::LeftButton);
            f.boxes().expect(MessageKind::Question,
                             QStringLiteral(u"Внимание!"),
                             QStringLiteral(u"Очистить предварительно"),
                             true);
            // Only a MariaDB target gets the replacement question. A SQLite target stores the text
            // unchanged, so the only box expected there is the clearing question.
            if (target.isMariaDB()) {
                f.boxes().expect(MessageKind::Question,
                                 QStringLiteral(u"Внимание"),
                                 QStringLiteral(u"Таблица MAGS, столбец DESCRIPTION, запись 3: "
                                                u"символ \"✓\" (U+2713)"),
                                 replace);
                // Answering OK replaces the one character, and the final information box reports 1
                // in total and 1 for MAGS. Refusing ends with an error saying nothing was written.
                if (replace)
                    f.boxes().expect(
                        MessageKind::Information,
                        QStringLiteral(u"Информация"),
                        QStringLiteral(u"Символов, заменённых знаком \"?\": 1 (MAGS: 1)"));
                else
                    f.boxes().expect(MessageKind::Error,
                                     QStringLiteral(u"Ошибка"),
                                     QStringLiteral(u"Ничего не записано"));
            }
            QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
            return d->result();
        });
        f.main().N34->trigger();
        f.verifyClean();
        Connection &dst = target.connection();
        const QVariant stored = testschema::scalar(
            dst, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = 'REM`'"));
        if (!target.isMariaDB())
            QCOMPARE(stored.toString(), QStringLiteral(u"Ремонты ✓"));
        else if (replace)
            QCOMPARE(stored.toString(), QStringLiteral(u"Ремонты ?"));
        else
            QCOMPARE(dst.tables().valueOr({QStringLiteral("?")}), QStringList());
    }

    // A target that cannot be opened, or that is the source itself, keeps the
    // first step with an error; "Выйти" closes the window without a copy.
    void refusedTargets_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("message");
        // The expected text joins the connection error and the reason with a space.
        QTest::addRow("no such folder")
            << QStringLiteral("/nonexistent-folder/x.db")
            << QStringLiteral(u"Невозможно установить соединение с сервером Папка базы данных не "
                              u"существует");
        QTest::addRow("the source itself")
            << QStringLiteral("source")
            << QStringLiteral(
                   u"База данных, в которую экспортируются данные, совпадает с исходной");
    }
    void refusedTargets()
    {
        QFETCH(QString, alias);
        QFETCH(QString, message);
        TestDatabase source(QStringLiteral("sqlite"));
        QVERIFY(source.ok());
        QVERIFY(exportsample::fill(source.connection()));
        const QList<QStringList> before = exportsample::dumpAll(source.connection());
        // The "source" row stands for the source's own connection text, which is only known once
        // the source database exists.
        if (alias == QLatin1String("source"))
            alias = source.connectionText();
        GuiFixture f;
        f.start();
        QVERIFY(f.connectTo(source.connectionText()));
        f.onNextDialog([&](QDialog *d) {
            [&] {
                auto *w = qobject_cast<TfrmExp *>(d);
                QVERIFY(w);
                // Unchecking row 0 before the failed step lets the test check that the marks are
                // kept after the error box.
                w->dxTablesList->item(0, 1)->setCheckState(Qt::Unchecked);
                w->editAlias->setText(alias);
                f.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), message);
                QTest::mouseClick(w->nxtButton, Qt::LeftButton);
                // A refused target leaves the window on the first page, and no target connection
                // stays open.
                QCOMPARE(w->pages->currentWidget(), w->Panel4);
                QVERIFY(!w->target().isOpen());
                // The marks survive the message box.
                QCOMPARE(w->dxTablesList->item(0, 1)->checkState(), Qt::Unchecked);
                // BitBtn1 closes the window from the first page without copying.
                QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
            }();
            return d->result();
        });
        f.main().N34->trigger();
        // The source dump is taken before the window opens, so any change made by the refused
        // attempts would show here.
        QCOMPARE(exportsample::dumpAll(source.connection()), before);
        // Closing the window must have stored its geometry in the application settings under
        // frmExp/Geometry.
        QVERIFY(appSettings()->contains(QStringLiteral("frmExp/Geometry")));
    }
};

// Creates the application object and runs every private slot, each data row in turn.
QTEST_MAIN(TestTfrmExp)
#include "tst_tfrmexp.moc"

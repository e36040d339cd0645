/*
 * Tests the users page of the main window: its fixed controls, editing PERSONS through the grid
 * and the navigator, the password dialog, the key generator writing to an emulated token, copying
 * users from an emulated complex, and keeping the grid's header layout. The Fixture seeds three
 * users and writes a users.txt file under a temporary complex folder. It creates an emulated token
 * on COM3, stores both folders in QSettings, connects, and brings the users page forward. Message
 * boxes are scripted with expect before the action that shows them, and dialogs with onNextDialog.
 * Results are read back from PERSONS through stored.
 */
#include "core/common/settings.h"
#include "core/dispatch/emulatedtoken.h"
#include "core/session/tdm.h"
#include "core/sign/tellipticcurve.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/users/tgenform.h"
#include "ui/users/tpassworddlg.h"
#include "ui/users/userspage.h"
#include "ui/widgets/dbnavigator.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace testschema;

namespace {

// Title shared by the confirmation questions that the key generator asks.
const QString kConfirm = QStringLiteral(u"Подтвердите");
// Identifier given to the emulated token when it is created.
const KeyTokenLibrary::KeyId kTokenId {1, 2, 3, 4, 5, 6, 7, 8};

/// Three users, the main window connected with the users page in front, an
/// emulated complex (server OIK, users 7 and 9) and an emulated token on COM3,
/// both named in the settings.
struct Fixture
{
    explicit Fixture(const QString &server, bool withToken = true)
        : db(server)
    {
        // Both variables are cleared so that every fixture starts from the same environment,
        // whatever the shell running the tests has set.
        qunsetenv("JADMIN_COMPLEX_DIR");
        qunsetenv("JADMIN_TOKEN_DIR");
        // User -7 starts with PWDHASH 'H' and PUBLICKEY 'OLDKEY', so later checks can prove that
        // grid edits and synchronisation keep them.
        if (!db.ok() || !createJournalTables(c())
            || !run(c(),
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PWDHASH, PUBLICKEY) VALUES "
                                   "(3, 1, ?, NULL, NULL), (1, 0, ?, NULL, NULL), "
                                   "(-7, 0, ?, 'H', 'OLDKEY')"),
                    {u"Сидоров"_qs, u"Админ"_qs, u"Иванов"_qs}))
            return;
        // The complex folder is laid out as OIK/RB_SERVER/RBS. The sync test reaches it with both
        // "OIK" and "oik\RBS", and fails with "OIK\OTHER".
        const QString pipe = complex.path() + QStringLiteral("/OIK/RB_SERVER/RBS");
        QDir().mkpath(pipe);
        QFile users(pipe + QStringLiteral("/users.txt"));
        if (!users.open(QIODevice::WriteOnly))
            return;
        // Each line holds number;group;name;password. After synchronisation, line "7;2;Иванов
        // И.И.;pw7" shows up as UID -7, GID 2, FIO "Иванов И.И.", and the password is stored as
        // its hash.
        users.write(u"7;2;Иванов И.И.;pw7\n9;2;Петров П.П.;pw9\n"_qs.toUtf8());
        users.close();
        // Creates the token folder for COM3. If creation fails, ok stays false.
        if (withToken
            && !EmulatedKeyToken::createToken(tokens.path(), tokenport::kCom, 3, kTokenId))
            return;
        gui.start();
        QSettings settings;
        settings.setValue(QStringLiteral("Dispatch/ComplexFolder"), complex.path());
        settings.setValue(QStringLiteral("Dispatch/TokenFolder"), tokens.path());
        ok = gui.connectTo(db.connectionText());
        // SpeedButton11 brings the users page to the front, so its grid is the one shown.
        QTest::mouseClick(gui.main().SpeedButton11, Qt::LeftButton);
    }
    Connection &c() { return db.connection(); }
    UsersPage &page() { return *gui.main().pnlUsers; }
    QAbstractItemModel *grid() { return page().dxDBGrid2->model(); }
    Dataset &users() { return *gui.dm().usersTable(); }
    // The column name is inserted into the SQL text as given. Every call here passes a fixed
    // column literal.
    QVariant stored(qint64 uid, const char *column)
    {
        return scalar(
            c(),
            QStringLiteral("SELECT %1 FROM PERSONS WHERE UID = ?").arg(QLatin1String(column)),
            {uid});
    }
    // Column 0 holds the user number. A new row that has not been saved yet shows 0.
    QList<qlonglong> gridNumbers()
    {
        QList<qlonglong> numbers;
        for (int r = 0; r < grid()->rowCount(); ++r)
            numbers << grid()->index(r, 0).data().toLongLong();
        return numbers;
    }
    /// Makes the grid row of a user current, as a click does.
    bool selectUser(qlonglong uid)
    {
        // indexOf returns -1 when the number is missing, and the function then returns false.
        const int row = static_cast<int>(gridNumbers().indexOf(uid));
        if (row < 0)
            return false;
        // Any column of the row would do, because only the current row matters.
        page().dxDBGrid2->setCurrentIndex(grid()->index(row, 2));
        // Succeeds only if the dataset's current record followed the view to this user.
        return users().text(QStringLiteral("UID")) == QString::number(uid);
    }
    /// Edits a cell as the user does: the editor opens, takes the value and
    /// is closed with Enter.
    bool editCell(int row, int column, const QString &text)
    {
        QTableView *view = page().dxDBGrid2;
        const QModelIndex index = grid()->index(row, column);
        view->setCurrentIndex(index);
        view->edit(index);
        QWidget *editor = nullptr;
        // Numeric columns open a spin box and text columns a line edit. Only visible editors
        // count, and a spin box wins if both are found.
        for (QSpinBox *s : view->viewport()->findChildren<QSpinBox *>()) {
            if (s->isVisible()) {
                s->setValue(text.toInt());
                editor = s;
            }
        }
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>()) {
            if (!editor && e->isVisible()) {
                e->setText(text);
                editor = e;
            }
        }
        if (!editor)
            return false;
        // Return commits the value and closes the editor, which writes the cell to the dataset.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Closed editors are deleted later. Flushing those deletions keeps them out of the next
        // edit's search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

    TestDatabase db;
    QTemporaryDir complex;
    QTemporaryDir tokens;
    GuiFixture gui;
    bool ok = false;
};

// Finds a named child control. If none exists it records a test failure naming it and returns
// nullptr, since qFail does not leave the caller.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QLatin1String(name))),
                     __FILE__,
                     __LINE__);
    return w;
}

} // namespace

class TestUsersPage : public QObject
{
    Q_OBJECT
private slots:
    void controls();
    void gridEditsUsers_data() { addServerRows(); }
    void gridEditsUsers();
    void changesPassword_data() { addServerRows(); }
    void changesPassword();
    void passwordDialogAsksOldPassword();
    void generatesAndSavesKeys_data() { addServerRows(); }
    void generatesAndSavesKeys();
    void keySavingEdges_data() { addServerRows(); }
    void keySavingEdges();
    void synchronisesFromComplex_data() { addServerRows(); }
    void synchronisesFromComplex();
    void gridLayoutKept();
};

void TestUsersPage::controls()
{
    GuiFixture gui;
    gui.start();
    // Runs without any database connection, to check only the page's fixed layout.
    UsersPage &page = *gui.main().pnlUsers;
    QCOMPARE(page.objectName(), QStringLiteral("pnlUsers"));
    QCOMPARE(page.titleStrip()->text(), QStringLiteral(u"  Список пользователей"));
    QCOMPARE(gui.find<QTableView>(QStringLiteral("dxDBGrid2")), page.dxDBGrid2);
    QCOMPARE(gui.find<QLineEdit>(QStringLiteral("edtOIKSrv")), page.edtOIKSrv);
    QCOMPARE(page.SpeedButton17->toolTip(), QStringLiteral(u"Сменить пароль"));
    QCOMPARE(page.SpeedButton18->toolTip(), QStringLiteral(u"Ключи электронной подписи"));
    QCOMPARE(page.SpeedButton12->toolTip(), QStringLiteral(u"Синхронизировать с ОИК:"));
    // All three buttons are enabled even with no session open.
    for (QToolButton *b : {page.SpeedButton17, page.SpeedButton18, page.SpeedButton12})
        QVERIFY(b->isEnabled());
    QAbstractItemModel *grid = page.dxDBGrid2->model();
    // Only three columns are shown, so PWDHASH and PUBLICKEY never appear in the grid.
    QCOMPARE(grid->columnCount(), 3);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << grid->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({u"Номер"_qs, u"Группа"_qs, u"Имя пользователя"_qs}));
    QCOMPARE(page.PasswordDlg->windowTitle(), QStringLiteral(u"Смена пароля пользователя"));
    QCOMPARE(page.GenForm->windowTitle(), QStringLiteral(u"Генератор ключей"));
    QCOMPARE(page.GenForm->BitBtn1->text(), QStringLiteral(u"Создать/восстановить"));
    QCOMPARE(page.GenForm->BitBtn2->text(), QStringLiteral(u"Сохранить"));
    QCOMPARE(page.GenForm->BitBtn3->text(), QStringLiteral(u"Выход"));
    // "Сохранить" stays disabled until a key pair has been made.
    QVERIFY(!page.GenForm->BitBtn2->isEnabled());
    // The secrets are masked.
    QCOMPARE(page.PasswordDlg->Password->echoMode(), QLineEdit::Password);
    QCOMPARE(page.PasswordDlg->pwConfirm->echoMode(), QLineEdit::Password);
    QCOMPARE(page.GenForm->edtPassPhrase->echoMode(), QLineEdit::Password);
}

void TestUsersPage::gridEditsUsers()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    // Sorted by number; the hash and the key are not shown.
    QCOMPARE(f.gridNumbers(), QList<qlonglong>({-7, 1, 3}));
    // Row 2 holds user 3, the highest number in the sorted list.
    QCOMPARE(f.grid()->index(2, 2).data().toString().trimmed(), u"Сидоров"_qs);

    // Each committed cell is written to PERSONS straight away, with no separate Post, as the
    // stored checks below show.
    QVERIFY(f.editCell(2, 2, u"Сидоров С.С."_qs));
    QVERIFY(f.editCell(2, 1, QStringLiteral("4")));
    QCOMPARE(f.stored(3, "FIO").toString().trimmed(), u"Сидоров С.С."_qs);
    QCOMPARE(f.stored(3, "GID").toInt(), 4);
    QCOMPARE(f.stored(-7, "PUBLICKEY").toString(), QStringLiteral("OLDKEY"));

    // A new user through the navigator, posted by "Сохранить".
    DBNavigator *nav = f.page().DBNavigator3;
    QTest::mouseClick(nav->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(f.users().state(), Dataset::State::Insert);
    // The inserted row shows number 0 until the number is typed.
    const int newRow = static_cast<int>(f.gridNumbers().indexOf(0));
    QVERIFY(newRow >= 0);
    QVERIFY(f.editCell(newRow, 2, u"Новый"_qs));
    QVERIFY(f.editCell(newRow, 0, QStringLiteral("12")));
    // Before Post, no row for 12 exists in the database.
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS WHERE UID = 12")), 0);
    QTest::mouseClick(nav->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(f.stored(12, "FIO").toString().trimmed(), u"Новый"_qs);
    // After Post the new user takes its sorted place at the end.
    QCOMPARE(f.gridNumbers(), QList<qlonglong>({-7, 1, 3, 12}));

    // Deleting asks first.
    QVERIFY(f.selectUser(1));
    // The final true answers the question with yes, so the delete goes ahead.
    f.gui.boxes().expect(MessageKind::Question, u"Удаление"_qs, u"Удалить запись?"_qs, true);
    QTest::mouseClick(nav->button(DBNavigator::Delete), Qt::LeftButton);
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS WHERE UID = 1")), 0);
    QCOMPARE(f.gridNumbers(), QList<qlonglong>({-7, 3, 12}));

    // The list lives as long as the session.
    f.gui.connectDialog().btnCloseClick();
    QCOMPARE(f.grid()->rowCount(), 0);
    QVERIFY(f.gui.connectTo(f.db.connectionText()));
    QCOMPARE(f.gridNumbers(), QList<qlonglong>({-7, 3, 12}));
}

void TestUsersPage::changesPassword()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    QVERIFY(f.selectUser(3));
    TPasswordDlg *shared = f.page().PasswordDlg;
    f.gui.onNextDialog([&f](QDialog *d) {
        auto *dlg = static_cast<TPasswordDlg *>(d);
        // Changing another user's password from the page hides the old-password field. The wrong
        // user or a visible field fails the test through Rejected.
        if (dlg->lbUserName->text().trimmed() != u"Сидоров"_qs || dlg->OldPassword->isVisible())
            return int(QDialog::Rejected);
        QTest::keyClicks(dlg->Password, QStringLiteral("abc"));
        QTest::keyClicks(dlg->pwConfirm, QStringLiteral("abd"));
        f.gui.boxes().expect(MessageKind::Warning,
                             QStringLiteral(u"Смена пароля"),
                             QStringLiteral(u"Введённые пароли не совпадают!"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        // After the mismatch warning the dialog must stay open and keep the typed password.
        if (!dlg->isVisible() || dlg->Password->text() != QStringLiteral("abc"))
            return int(QDialog::Rejected); // it must stay open with the texts as they were
        dlg->pwConfirm->clear();
        QTest::keyClicks(dlg->pwConfirm, QStringLiteral("abc"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        return dlg->result();
    });
    QTest::mouseClick(f.page().SpeedButton17, Qt::LeftButton);
    QCOMPARE(f.gui.boxes().pending(), 0);
    // The hash stored for the accepted password is compared as fixed text.
    QCOMPARE(f.stored(3, "PWDHASH").toString(),
             QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // The page reuses one dialog, so it must be emptied after use. Otherwise the next opening
    // would show the old texts.
    QVERIFY(shared->Password->text().isEmpty() && shared->pwConfirm->text().isEmpty());

    // "Отмена" changes nothing.
    f.gui.onNextDialog([](QDialog *d) {
        auto *dlg = static_cast<TPasswordDlg *>(d);
        QTest::keyClicks(dlg->Password, QStringLiteral("xyz"));
        QTest::keyClicks(dlg->pwConfirm, QStringLiteral("xyz"));
        QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        return dlg->result();
    });
    QTest::mouseClick(f.page().SpeedButton17, Qt::LeftButton);
    QCOMPARE(f.stored(3, "PWDHASH").toString(),
             QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // User 1 was never edited, so its hash stays NULL.
    QVERIFY(f.stored(1, "PWDHASH").isNull());
}

void TestUsersPage::passwordDialogAsksOldPassword()
{
    GuiFixture gui;
    gui.start();
    TPasswordDlg *shared = gui.main().pnlUsers->PasswordDlg;
    gui.onNextDialog([&gui](QDialog *d) {
        auto *dlg = static_cast<TPasswordDlg *>(d);
        // With an old password passed to Execute, the dialog shows the old-password field, grows
        // to a height of 220 and puts focus in that field.
        if (!dlg->OldPassword->isVisible() || dlg->height() != 220 || !dlg->OldPassword->hasFocus())
            return int(QDialog::Rejected);
        QTest::keyClicks(dlg->OldPassword, QStringLiteral("wrong"));
        QTest::keyClicks(dlg->Password, QStringLiteral("n"));
        QTest::keyClicks(dlg->pwConfirm, QStringLiteral("n"));
        gui.boxes().expect(MessageKind::Warning,
                           QStringLiteral(u"Смена пароля"),
                           QStringLiteral(u"Неверный пароль!"));
        // A wrong old password gives a warning and leaves the dialog open for another try.
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        dlg->OldPassword->clear();
        QTest::keyClicks(dlg->OldPassword, QStringLiteral("old"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        return dlg->result();
    });
    QString password;
    // Execute returns true on acceptance and hands the new password back through the pointer.
    QVERIFY(shared->Execute(u"Кто-то"_qs, QStringLiteral("old"), &password));
    QCOMPARE(password, QStringLiteral("n"));
    QCOMPARE(gui.boxes().pending(), 0);
}

void TestUsersPage::generatesAndSavesKeys()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    QVERIFY(f.selectUser(-7));
    TGenForm *gen = f.page().GenForm;
    QString publicKey;
    QString privateKey;
    f.gui.onNextDialog([&](QDialog *) {
        // The generator opens with the selected user's number already filled in.
        if (gen->MaskEdit1->text() != QStringLiteral("-7"))
            return int(QDialog::Rejected);
        gen->edtPassPhrase->setText(u"ключевая фраза"_qs);
        QTest::mouseClick(gen->BitBtn1, Qt::LeftButton);
        publicKey = gen->edtPublicKey->toPlainText();
        privateKey = gen->edtPrivateKey->toPlainText();
        // The same phrase restores the same pair.
        QTest::mouseClick(gen->BitBtn1, Qt::LeftButton);
        if (!gen->BitBtn2->isEnabled() || publicKey.isEmpty()
            || gen->edtPublicKey->toPlainText() != publicKey
            || gen->edtPrivateKey->toPlainText() != privateKey)
            return int(QDialog::Rejected);
        // Three boxes are expected in order: the new key differs from the stored OLDKEY, a
        // question about overwriting COM3, and a confirmation that the secret was written.
        f.gui.boxes().expect(MessageKind::Question,
                             kConfirm,
                             QStringLiteral(u"ВНИМАНИЕ! Вновь созданный публичный ключ "
                                            u"отличается от сохраненного в базе. Подтвердите "
                                            u"смену ключа"));
        f.gui.boxes().expect(
            MessageKind::Question, kConfirm, QStringLiteral(u"Перезаписать ключ на порту COM3?"));
        f.gui.boxes().expect(MessageKind::Information,
                             QStringLiteral(u"Информация"),
                             QStringLiteral(u"Секретный ключ записан"));
        QTest::mouseClick(gen->BitBtn2, Qt::LeftButton);
        // BitBtn3 closes the generator, and its result becomes the dialog's result.
        QTest::mouseClick(gen->BitBtn3, Qt::LeftButton);
        return gen->result();
    });
    QTest::mouseClick(f.page().SpeedButton18, Qt::LeftButton);
    QCOMPARE(f.gui.boxes().pending(), 0);

    // An independent curve with the same phrase must reproduce both keys the form showed.
    TEllipticCurve expected;
    expected.setPassPhrase(u"ключевая фраза"_qs);
    expected.MakeKeys();
    QCOMPARE(publicKey, expected.keyPublic());
    QCOMPARE(privateKey, expected.keySecret());
    QCOMPARE(f.stored(-7, "PUBLICKEY").toString(), publicKey);
    EmulatedKeyToken token(f.tokens.path());
    // The token holds the secret key followed by \r\n.
    QCOMPARE(readSecretKey(&token), privateKey + QStringLiteral("\r\n"));

    // Closed, the generator keeps nothing, and "Сохранить" waits for a new pair.
    QVERIFY(gen->edtPassPhrase->text().isEmpty());
    QVERIFY(gen->edtPrivateKey->toPlainText().isEmpty());
    QVERIFY(gen->edtPublicKey->toPlainText().isEmpty());
    QVERIFY(!gen->BitBtn2->isEnabled());
}

void TestUsersPage::keySavingEdges()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    TGenForm *gen = f.page().GenForm;
    auto makePair = [gen](const QString &phrase) {
        gen->edtPassPhrase->setText(phrase);
        QTest::mouseClick(gen->BitBtn1, Qt::LeftButton);
    };
    TEllipticCurve pair;
    pair.setPassPhrase(QStringLiteral("same"));
    pair.MakeKeys();
    // User 3 is given the public key of the "same" phrase, and refresh makes the dataset see the
    // change.
    QVERIFY(run(f.c(),
                QStringLiteral("UPDATE PERSONS SET PUBLICKEY = ? WHERE UID = 3"),
                {pair.keyPublic()}));
    QVERIFY(f.users().refresh().ok());
    // The form is shown directly, so each box below is scripted without onNextDialog.
    gen->show();

    // The stored key equals the new one: only the token question, answered No.
    gen->MaskEdit1->setText(QStringLiteral("3"));
    makePair(QStringLiteral("same"));
    // Answering false leaves the token unwritten, as the empty readSecretKey shows.
    f.gui.boxes().expect(MessageKind::Question,
                         kConfirm,
                         QStringLiteral(u"Перезаписать ключ на порту COM3?"),
                         false);
    QTest::mouseClick(gen->BitBtn2, Qt::LeftButton);
    QCOMPARE(f.gui.boxes().pending(), 0);
    EmulatedKeyToken token(f.tokens.path());
    QCOMPARE(readSecretKey(&token), QString());

    // A number that matches no user: nothing saved, nothing shown.
    gen->MaskEdit1->setText(QStringLiteral("77"));
    QTest::mouseClick(gen->BitBtn2, Qt::LeftButton);
    // Number 77 matches no user, so no box is added and seen still holds only the one question.
    QCOMPARE(f.gui.boxes().seen.size(), 1);

    // The empty pass phrase makes no pair.
    gen->edtPassPhrase->clear();
    // The public key is cleared first, so an empty field afterwards proves that no pair was made.
    gen->edtPublicKey->clear();
    f.gui.boxes().expect(MessageKind::Warning,
                         QStringLiteral(u"Внимание"),
                         QStringLiteral(u"Введите ключевую фразу"));
    QTest::mouseClick(gen->BitBtn1, Qt::LeftButton);
    QVERIFY(gen->edtPublicKey->toPlainText().isEmpty());

    // No token: the key is stored with the user, the error is shown.
    QVERIFY(QDir(f.tokens.path() + QStringLiteral("/COM3")).removeRecursively());
    gen->MaskEdit1->setText(QStringLiteral("1"));
    // User 1 has no stored key, so no replacement question is asked before saving.
    makePair(QStringLiteral("other"));
    f.gui.boxes().expect(MessageKind::Error,
                         QStringLiteral(u"Ошибка"),
                         QStringLiteral(u"ОШИБКА: Аппаратный ключ не обнаружен"));
    QTest::mouseClick(gen->BitBtn2, Qt::LeftButton);
    QCOMPARE(f.gui.boxes().pending(), 0);
    // The public key is saved even though writing the token failed.
    QCOMPARE(f.stored(1, "PUBLICKEY").toString(), gen->edtPublicKey->toPlainText());
    gen->hide();
}

void TestUsersPage::synchronisesFromComplex()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    auto sync = [&f](const QString &serverText) {
        f.page().edtOIKSrv->setText(serverText);
        QTest::mouseClick(f.page().SpeedButton12, Qt::LeftButton);
    };
    f.gui.boxes().expect(MessageKind::Error,
                         QStringLiteral(u"Ошибка"),
                         QStringLiteral(u"Укажите имя сервера БД ОИК"));
    // Text of spaces only counts as no server name.
    sync(QStringLiteral("   "));
    f.gui.boxes().expect(MessageKind::Error,
                         QStringLiteral(u"Ошибка"),
                         QStringLiteral(u"Не удалось соединиться с сервером БД ОИК"));
    // The path matches no folder under the complex, so the connection fails.
    sync(QStringLiteral("OIK\\OTHER"));
    QCOMPARE(f.gui.boxes().pending(), 0);
    // The failed attempts add no users.
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS")), 3);

    // Twice: each complex user once, the key of -7 kept; nothing is reported.
    sync(QStringLiteral("OIK"));
    // "OIK" and "oik\RBS" reach the same folder, and the second run adds no duplicates.
    sync(QStringLiteral("oik\\RBS"));
    // The two boxes seen are the two errors above, so the runs that succeed report nothing.
    QCOMPARE(f.gui.boxes().seen.size(), 2);
    // User 9 becomes -9, and the existing -7 is updated in place.
    QCOMPARE(f.gridNumbers(), QList<qlonglong>({-9, -7, 1, 3}));
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS")), 4);
    QCOMPARE(f.stored(-7, "FIO").toString().trimmed(), u"Иванов И.И."_qs);
    QCOMPARE(f.stored(-7, "GID").toInt(), 2);
    QCOMPARE(f.stored(-7, "PUBLICKEY").toString(), QStringLiteral("OLDKEY"));
    // The complex password is stored through TSHA::textHash, so "pw9" appears only in hashed form.
    QCOMPARE(f.stored(-9, "PWDHASH").toString(), TSHA::textHash(QStringLiteral("pw9")));

    // Without a configured complex the connection fails.
    QSettings().remove(QStringLiteral("Dispatch/ComplexFolder"));
    f.gui.boxes().expect(MessageKind::Error,
                         QStringLiteral(u"Ошибка"),
                         QStringLiteral(u"Не удалось соединиться с сервером БД ОИК"));
    sync(QStringLiteral("OIK"));
}

void TestUsersPage::gridLayoutKept()
{
    GuiFixture gui;
    gui.start();
    UsersPage &page = *gui.main().pnlUsers;
    QHeaderView *header = page.dxDBGrid2->horizontalHeader();
    header->resizeSection(1, 173);
    header->moveSection(2, 0);
    // Saving the layout stores the header state where settings::usersListHeader reads it.
    page.saveGridLayout();
    QVERIFY(!settings::usersListHeader().isEmpty());
    header->resizeSection(1, 60);
    header->moveSection(0, 2);
    page.restoreGridLayout();
    // Restoring undoes the later changes: section 1 goes back from 60 to 173, and section 2
    // returns to visual position 0.
    QCOMPARE(header->sectionSize(1), 173);
    QCOMPARE(header->visualIndex(2), 0);
}

QTEST_MAIN(TestUsersPage)
#include "tst_userspage.moc"

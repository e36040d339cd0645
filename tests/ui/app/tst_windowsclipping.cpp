// Every window of the program, opened through the real main window on the
// default database a new administrator starts with, shows its texts whole:
// no label, button, group title or column header is cut.
//
// With JADMIN_SHOTS_DIR set, each window is also saved there as a PNG.

#include "core/dbtools/embedded.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/records/records.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "guitestsupport.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/designer/tdesignform.h"
#include "ui/formwizard/tcrtform.h"
#include "ui/insight/insightmenu.h"
#include "ui/refs/referencespage.h"
#include "ui/sign/tfrmsignature.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/users/userspage.h"
#include "ui/widgets/stringgrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;

namespace {

// Strips shortcut ampersands but keeps a doubled one as a literal '&'. The doubled pair is first
// parked as \x01 so the bare-'&' removal cannot eat it. For example, "&&Save &As" becomes
// "\x01Save &As", then "\x01Save As", then "&Save As".
QString plain(QString text)
{
    // A single '&' marks the shortcut letter and takes no room.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Builds a short label for a failure line: the widget's object name, or its class name when it has
// none. It is prefixed with the nearest named ancestor only, not the full chain. For example, an
// unnamed QLabel inside a widget named "pnlUsers" gives "pnlUsers/QLabel".
QString where(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return p->objectName() + QLatin1Char('/') + name;
    return name;
}

/// Texts of `top` and its visible descendants that do not fit their widget.
QStringList clippedTexts(QWidget *top)
{
    QStringList out;
    // findChildren returns descendants only, so the window itself is prepended to have its own
    // text checked too.
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *w : widgets) {
        // Widgets hidden relative to the window, such as pages of a tab widget that are not
        // current, and zero-sized widgets are skipped, so only what is on screen is judged.
        if (!w->isVisibleTo(top) || w->width() <= 0 || w->height() <= 0)
            continue;
        // Each widget is measured with its own font, so a bold or resized font changes the
        // required size.
        const QFontMetrics fm = w->fontMetrics();
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().isEmpty())
                continue;
            const QSize hint = l->sizeHint();
            // A word-wrapped label is cut only when the height it needs at its current width
            // exceeds its height. Any other label is cut when its size hint is wider than it, or
            // when one text line is taller than it. For example, a hint 120 wide in a label 100
            // wide is reported.
            const bool cut = l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                           : hint.width() > l->width() || fm.height() > l->height();
            if (cut)
                out << QStringLiteral("label %1 '%2' (%3x%4 in %5x%6)")
                           .arg(where(l), l->text())
                           .arg(hint.width())
                           .arg(hint.height())
                           .arg(l->width())
                           .arg(l->height());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (b->text().isEmpty())
                continue;
            // Icon-only tool buttons show no text, so their text cannot be cut.
            auto *tb = qobject_cast<QToolButton *>(b);
            if (tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            // Tab bar scroll buttons and the like carry no text of ours.
            if (b->parentWidget() && b->parentWidget()->inherits("QTabBar"))
                continue;
            // The size hint width covers the text plus the style's button padding, so any button
            // narrower than its hint is reported.
            const int need = b->sizeHint().width();
            if (need > b->width() || fm.height() > b->height())
                out << QStringLiteral("button %1 '%2' (%3 in %4x%5)")
                           .arg(where(b), plain(b->text()))
                           .arg(need)
                           .arg(b->width())
                           .arg(b->height());
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            if (g->title().isEmpty())
                continue;
            // A group box title needs its text width plus two average character widths of margin.
            // For example, an 80 px title with a 7 px average character needs 94, so a 90 px group
            // box is reported.
            const int need = fm.horizontalAdvance(plain(g->title())) + 2 * fm.averageCharWidth();
            if (need > g->width())
                out << QStringLiteral("group %1 '%2' (%3 in %4)")
                           .arg(where(g), g->title())
                           .arg(need)
                           .arg(g->width());
        } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
            // Only horizontal headers with a model have column titles to measure.
            if (h->orientation() != Qt::Horizontal || !h->model())
                continue;
            // The style's header margin is counted on both sides of each section's text.
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            const QFontMetrics hfm(h->font());
            for (int s = 0; s < h->count(); ++s) {
                if (h->isSectionHidden(s))
                    continue;
                const QString text = h->model()->headerData(s, Qt::Horizontal).toString();
                if (text.isEmpty())
                    continue;
                // For example, a 60 px title with a 4 px margin needs 68, so a 64 px section is
                // reported.
                const int need = hfm.horizontalAdvance(text) + 2 * margin;
                if (need > h->sectionSize(s))
                    out << QStringLiteral("header %1 column %2 '%3' (%4 in %5)")
                               .arg(where(h))
                               .arg(s)
                               .arg(text)
                               .arg(need)
                               .arg(h->sectionSize(s));
            }
        }
    }
    return out;
}

/// Runs the check on one window and, when asked, saves its picture.
struct Checker
{
    // problems collects every cut text across all windows, prefixed with the window name. seen
    // records each window name passed in, in order, so textsFit can prove exactly one window was
    // checked.
    QStringList problems;
    QStringList seen;
    void operator()(QWidget *w, const QString &name)
    {
        // Pending show and layout events are delivered first, so sizes are the final ones before
        // anything is measured or grabbed.
        QCoreApplication::processEvents();
        seen << name;
        // Pictures are written only when JADMIN_SHOTS_DIR is set. The folder is created if it is
        // missing, and each file is named after the window.
        const QString dir = qEnvironmentVariable("JADMIN_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
        for (const QString &p : clippedTexts(w))
            problems << name + QStringLiteral(": ") + p;
    }
};

struct Fixture
{
    Fixture()
    {
        // The database file lives in the temporary folder, so each Fixture starts from a fresh
        // default database.
        path = dir.filePath(QStringLiteral("journal.db"));
        // When the default database cannot be made, the constructor returns without starting the
        // GUI fixture.
        if (!ensureDefaultDatabase(path).valueOr(false))
            return;
        f.start();
    }
    // Connects the started GUI to the fixture's database file and returns whether that succeeded.
    bool connect() { return f.connectTo(path); }
    TfrmJournalMain &m() { return f.main(); }
    FormsTab &forms() { return *m().pnlStructure->formsTab; }
    void select(const QString &journal) { f.selectJournal(journal); }
    void pickForm(const QString &start)
    {
        // Selects the first row of the forms grid whose first cell starts with the given text. If
        // no row matches, the test fails with that text as the message; the opener then continues,
        // and textsFit stops on currentTestFailed.
        const StringGrid &g = *forms().StringGrid2;
        for (int r = 0; r < g.gridRowCount(); ++r)
            if (g.cells(0, r).startsWith(start)) {
                forms().StringGrid2->setCurrentCell(r, 0);
                return;
            }
        QFAIL(qPrintable(start));
    }
    /// The next modal dialog is checked and closed.
    void checkNextDialog(Checker &check, const QString &name)
    {
        // The handler is registered before the action that opens the modal dialog. It checks the
        // dialog while it is shown and answers Rejected, so the dialog closes and the opener
        // returns. check is captured by reference and must outlive the dialog, as textsFit's local
        // does.
        f.onNextDialog([&check, name](QDialog *d) {
            check(d, name);
            return int(QDialog::Rejected);
        });
    }

    // Members are built in declaration order, so the temporary folder exists before the
    // constructor uses it. They are destroyed in reverse, so the GUI fixture goes before the
    // folder is removed.
    QTemporaryDir dir;
    QString path;
    GuiFixture f;
};

using Opener = std::function<void(Fixture &, Checker &)>;

// Maps each window name to a step that reaches that window from a connected main window and calls
// the checker on it once. QMap keeps the names sorted, so the data rows come in alphabetical
// order.
QMap<QString, Opener> openers()
{
    QMap<QString, Opener> o;
    o[QStringLiteral("main-structure-fields")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        // The first page of PageControl2 is shown before the main window is measured.
        s.m().pnlStructure->PageControl2->setCurrentIndex(0);
        check(&s.m(), QStringLiteral("main-structure-fields"));
    };
    o[QStringLiteral("main-structure-forms")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        s.m().pnlStructure->PageControl2->setCurrentWidget(&s.forms());
        check(&s.m(), QStringLiteral("main-structure-forms"));
    };
    o[QStringLiteral("field-properties")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        s.m().pnlStructure->PageControl2->setCurrentWidget(&s.forms());
        // The second row of StringGrid3 is made current before the field properties button is
        // clicked.
        s.forms().StringGrid3->setCurrentCell(1, 0);
        s.checkNextDialog(check, QStringLiteral("field-properties"));
        QTest::mouseClick(s.forms().btnFieldProps, Qt::LeftButton);
    };
    o[QStringLiteral("rights")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        s.checkNextDialog(check, QStringLiteral("rights"));
        s.m().N14->trigger();
    };
    o[QStringLiteral("new-journal")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        s.checkNextDialog(check, QStringLiteral("new-journal"));
        s.m().N4->trigger();
    };
    o[QStringLiteral("main-references")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton6, Qt::LeftButton);
        s.m().pnlReferences->tabs->setCurrentIndex(0);
        check(&s.m(), QStringLiteral("main-references"));
    };
    o[QStringLiteral("main-equipment")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton6, Qt::LeftButton);
        s.m().pnlReferences->tabs->setCurrentIndex(1);
        check(&s.m(), QStringLiteral("main-equipment"));
    };
    o[QStringLiteral("main-users")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton11, Qt::LeftButton);
        check(&s.m(), QStringLiteral("main-users"));
    };
    o[QStringLiteral("password")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton11, Qt::LeftButton);
        s.checkNextDialog(check, QStringLiteral("password"));
        QTest::mouseClick(s.m().pnlUsers->SpeedButton17, Qt::LeftButton);
    };
    o[QStringLiteral("key-generator")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton11, Qt::LeftButton);
        s.checkNextDialog(check, QStringLiteral("key-generator"));
        QTest::mouseClick(s.m().pnlUsers->SpeedButton18, Qt::LeftButton);
    };
    o[QStringLiteral("main-sql")] = [](Fixture &s, Checker &check) {
        QTest::mouseClick(s.m().SpeedButton1, Qt::LeftButton);
        check(&s.m(), QStringLiteral("main-sql"));
    };
    o[QStringLiteral("schema")] = [](Fixture &s, Checker &check) {
        s.checkNextDialog(check, QStringLiteral("schema"));
        s.m().N8->trigger();
    };
    o[QStringLiteral("export")] = [](Fixture &s, Checker &check) {
        s.checkNextDialog(check, QStringLiteral("export"));
        s.m().N34->trigger();
    };
    o[QStringLiteral("signatures")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("OPER`"));
        // The journal to sign is the OPER` journal with its extension table taken from the main
        // window's current journal.
        const RecordJournal journal {QStringLiteral("OPER`"), s.m().currentJournal().extTable};
        Connection &c = s.f.dm().connection();
        // The lowest RecID of the extension table and the lowest UID of PERSONS give a real record
        // and user for the signature dialog.
        auto rec = c.select(QStringLiteral("SELECT MIN(RecID) FROM ")
                            + c.quoteIdentifier(journal.extTable));
        auto uid = c.select(QStringLiteral("SELECT MIN(UID) FROM PERSONS"));
        // Both queries must return a row; with an empty table there is nothing to open the dialog
        // on.
        QVERIFY(rec && !rec->isEmpty() && uid && !uid->isEmpty());
        s.checkNextDialog(check, QStringLiteral("signatures"));
        // The signature dialog is opened directly rather than through a menu, with the record and
        // user found above.
        openSignatureDialog(s.f.dm().connection(),
                            s.f.dm().records(),
                            journal,
                            rec->rows.first().value(0).toLongLong(),
                            uid->rows.first().value(0).toInt(),
                            &s.m());
    };
    // Each entry pairs a window name with a pointer to an InsightMenu action member. One opener is
    // built per entry, and it triggers that action on the main window's service menu.
    const QList<QPair<QString, QAction *InsightMenu::*>> insight
        = {{QStringLiteral("insight-sign-audit"), &InsightMenu::itmSignAudit},
           {QStringLiteral("insight-doctor"), &InsightMenu::itmDoctor},
           {QStringLiteral("insight-rights"), &InsightMenu::itmRights}};
    for (const auto &[name, item] : insight)
        o[name] = [name, item](Fixture &s, Checker &check) {
            s.select(QStringLiteral("ZAYAV`"));
            s.checkNextDialog(check, name);
            (s.m().mnuService->*item)->trigger();
        };
    o[QStringLiteral("report-preview")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("OPER`"));
        s.pickForm(QStringLiteral(u"Оперативный журнал - Отчет"));
        s.checkNextDialog(check, QStringLiteral("report-preview"));
        QTest::mouseClick(s.forms().LookFormBtn, Qt::LeftButton);
    };
    o[QStringLiteral("report-designer")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("OPER`"));
        s.pickForm(QStringLiteral(u"Оперативный журнал - Отчет"));
        s.checkNextDialog(check, QStringLiteral("report-designer"));
        QTest::mouseClick(s.forms().EditFormBtn, Qt::LeftButton);
    };
    o[QStringLiteral("form-wizard")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        // The form wizard is not modal, so it is checked directly once the click returns and is
        // then closed.
        QTest::mouseClick(s.forms().AddFormBtn, Qt::LeftButton);
        QWidget *wizard = s.forms().wizard();
        QVERIFY(wizard && wizard->isVisible());
        check(wizard, QStringLiteral("form-wizard"));
        wizard->close();
    };
    o[QStringLiteral("form-designer")] = [](Fixture &s, Checker &check) {
        s.select(QStringLiteral("ZAYAV`"));
        s.pickForm(QStringLiteral(u"Журнал заявок - Форма редактирования"));
        QTest::mouseClick(s.forms().EditFormBtn, Qt::LeftButton);
        // The designer is found among the visible top-level windows; if several match, the last
        // one wins.
        TDesignForm *designer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TDesignForm *>(top); d && d->isVisible())
                designer = d;
        QVERIFY(designer);
        check(designer, QStringLiteral("form-designer"));
        // The designer is marked unmodified so that closing it asks no question.
        designer->setModified(false);
        designer->close();
    };
    o[QStringLiteral("message-box")] = [](Fixture &s, Checker &check) {
        // The message box is built here and shown without exec, so it can be checked while open.
        // It is destroyed when the step returns.
        QMessageBox box(QMessageBox::Question,
                        QStringLiteral(u"Подтверждение"),
                        QStringLiteral(u"Таблица ZAYAVX не привязана к другим журналам. Удалить?"),
                        QMessageBox::Ok | QMessageBox::Cancel,
                        &s.m());
        box.show();
        check(&box, QStringLiteral("message-box"));
    };
    return o;
}

} // namespace

class TestWindowsClipping : public QObject
{
    Q_OBJECT
private slots:
    // Two rows need no connection; the others come one per opener name.
    void textsFit_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("connection") << QStringLiteral("connection");
        QTest::newRow("main-disconnected") << QStringLiteral("main-disconnected");
        for (const QString &name : openers().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void textsFit()
    {
        QFETCH(QString, window);
        // Each row gets its own Fixture, with a fresh database file and main window.
        Fixture s;
        QVERIFY(!s.path.isEmpty() && s.f.dm().connected() == false);
        Checker check;
        if (window == QStringLiteral("connection")) {
            // The connection dialog appears asynchronously, so QTRY_VERIFY waits for it.
            QTRY_VERIFY(s.f.connectDialog().isVisible());
            check(&s.f.connectDialog(), window);
        } else if (window == QStringLiteral("main-disconnected")) {
            check(&s.m(), window);
        } else {
            // Every opener needs a connected main window, so the connection is made first.
            QVERIFY(s.connect());
            openers().value(window)(s, check);
            // A failed step inside the opener skips the remaining checks of this row.
            if (QTest::currentTestFailed())
                return;
        }
        s.f.verifyClean();
        // Exactly one window, the one named by the row, must have been checked. This fails when a
        // dialog never opened or the checker ran twice.
        QCOMPARE(check.seen, QStringList {window});
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestWindowsClipping)
#include "tst_windowsclipping.moc"

/*
 * Runs a two-page export wizard. The first page takes the target server, database name, user and
 * password, plus a checkable table list. The second page takes the SQL dialect and shows progress.
 * nxtButtonClick opens ServerADO from the fields and refuses a target that is the source itself;
 * BitBtn2Click then calls exportDatabase with the rows from tables(), moving the bar and unticking
 * each finished table. While m_exporting is set, closing and Escape only set m_cancelRequested,
 * which the export polls through options.cancelled; done saves the geometry and closes the target
 * connection.
 */
#include "ui/export/tfrmexp.h"

#include "core/common/settings.h"
#include "core/journal/schema.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

/// Password fields show "*" for every character.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint,
                  const QStyleOption *option,
                  const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Only the password-character hint is answered here; every other hint goes to the base
        // style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QLabel *hint(const QString &text, QWidget *parent)
{
    // Word wrap lets long instructions break within the page width.
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfrmExp::TfrmExp(Connection &source, QWidget *parent)
    : QDialog(parent)
    , m_source(source)
{
    setObjectName(QStringLiteral("frmExp"));
    setWindowTitle(QStringLiteral(u"   Экспорт данных"));
    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(64, 64));
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    body->addWidget(image);

    // Panel4 is added first and Panel1 second, so the stack opens on the first step;
    // nxtButtonClick switches to Panel1.
    pages = new QStackedWidget(this);
    body->addWidget(pages, 1);

    // First step: where to, and which tables.
    Panel4 = new QWidget(pages);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *p4 = new QVBoxLayout(Panel4);
    p4->addWidget(hint(QStringLiteral(u"Укажите сервер, алиас и параметры пользователя БД, в "
                                      u"которую будут экспортированы данные"),
                       Panel4));
    auto *where = new QGroupBox(QStringLiteral(u"Куда экспортировать"), Panel4);
    where->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(where);
    auto edit = [where](const char *name) {
        auto *e = new QLineEdit(where);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    editAddress = edit("editAddress");
    editAlias = edit("editAlias");
    editUserId = edit("editUserId");
    editPassword = edit("editPassword");
    auto *stars = new StarPasswordStyle;
    // QWidget::setStyle does not take ownership, so parenting the style to the edit ties its
    // lifetime to that edit.
    stars->setParent(editPassword);
    editPassword->setStyle(stars);
    editPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral(u"TCP сервера"), editAddress);
    form->addRow(QStringLiteral(u"Имя базы данных"), editAlias);
    form->addRow(QStringLiteral(u"Пользователь"), editUserId);
    form->addRow(QStringLiteral(u"Пароль"), editPassword);
    p4->addWidget(where);
    p4->addWidget(
        hint(QStringLiteral(u"Укажите таблицы из которых нужно произвести экспорт"), Panel4));
    auto *tablesBox = new QGroupBox(QStringLiteral(u"Таблицы"), Panel4);
    tablesBox->setObjectName(QStringLiteral("GroupBox2"));
    auto *tl = new QVBoxLayout(tablesBox);
    // Column 0 holds the table name and column 1 the check box; setRowChecked and tables() read
    // the rows by this layout.
    dxTablesList = new QTableWidget(0, 2, tablesBox);
    dxTablesList->setObjectName(QStringLiteral("dxTablesList"));
    dxTablesList->horizontalHeader()->hide();
    dxTablesList->verticalHeader()->hide();
    dxTablesList->setShowGrid(false);
    dxTablesList->setSelectionMode(QAbstractItemView::SingleSelection);
    dxTablesList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    dxTablesList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tl->addWidget(dxTablesList);
    p4->addWidget(tablesBox, 1);
    pages->addWidget(Panel4);

    // Second step: the dialect, and the progress of the copy.
    Panel1 = new QWidget(pages);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = new QVBoxLayout(Panel1);
    p1->addWidget(hint(QStringLiteral(u"Укажите  диалект языка SQL для БД, в которую "
                                      u"экспортируются данные"),
                       Panel1));
    RadioGroup1 = new QGroupBox(Panel1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rl = new QVBoxLayout(RadioGroup1);
    m_dialects = new QButtonGroup(this);
    const QStringList names = dialectNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *rb = new QRadioButton(names[i], RadioGroup1);
        rb->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        // Each button's id is its index in dialectNames(), so checkedId() is the dialect number
        // passed to ExportOptions.
        m_dialects->addButton(rb, i);
        rl->addWidget(rb);
    }
    // dialectNames() must return at least one name, because button 0 is dereferenced here to make
    // it the default.
    m_dialects->button(0)->setChecked(true);
    p1->addWidget(RadioGroup1);
    ProgressPanel = new QWidget(Panel1);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    auto *pl = new QVBoxLayout(ProgressPanel);
    ProgressLabel = new QLabel(QStringLiteral(u"Подождите, идет копирование"), ProgressPanel);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressBar1 = new QProgressBar(ProgressPanel);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    pl->addWidget(ProgressLabel);
    pl->addWidget(ProgressBar1);
    ProgressPanel->hide();
    p1->addWidget(ProgressPanel);
    p1->addStretch(1);
    pages->addWidget(Panel1);

    // "OK" takes the place of "Далее >>" on the second step.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    nxtButton = new QPushButton(QStringLiteral(u"Далее >>"), this);
    nxtButton->setObjectName(QStringLiteral("nxtButton"));
    nxtButton->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // "OK" stays hidden until the second step, and "Прервать" until a copy runs.
    BitBtn2->hide();
    BitBtn1 = new QPushButton(QStringLiteral(u"Выйти"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnCancelExport = new QPushButton(QStringLiteral(u"Прервать"), this);
    btnCancelExport->setObjectName(QStringLiteral("btnCancelExport"));
    btnCancelExport->hide();
    buttons->addWidget(nxtButton);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(btnCancelExport);
    buttons->addWidget(BitBtn1);
    outer->addLayout(buttons);
    connect(nxtButton, &QPushButton::clicked, this, &TfrmExp::nxtButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmExp::BitBtn2Click);
    // reject goes through done(), so leaving with "Выйти" also saves the geometry and closes the
    // target.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // The button only raises the flag; the running export sees it through options.cancelled.
    connect(btnCancelExport, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });

    resize(520, 480);
    // A saved geometry replaces the default 520×480 size only when one exists.
    const QByteArray geometry = settings::windowGeometry(QStringLiteral("frmExp"));
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

TfrmExp::~TfrmExp() = default;

void TfrmExp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Called on every show, including when the window is shown again after a message box;
    // FormActivate guards itself.
    FormActivate();
}

void TfrmExp::FormActivate()
{
    // Built once: coming back from a message box keeps the administrator's marks.
    if (m_listBuilt)
        return;
    m_listBuilt = true;
    QList<ExportTable> list;
    // If the list cannot be read, every journal table is listed ticked and not marked for
    // re-creation.
    if (auto read = exportTableList(m_source))
        list = *read;
    else
        for (const QString &t : journalTableNames())
            list.append(ExportTable {t, false, true}); // the export itself reports the source
    fillTableList(list);
}

void TfrmExp::fillTableList(const QList<ExportTable> &list)
{
    dxTablesList->setRowCount(0);
    // m_systemCount counts the rows whose recreate is false. tables() treats every row from
    // m_systemCount on as one to re-create, so such rows must come after the others. E.g. 3
    // non-recreated tables and then 2 others gives m_systemCount 3, and rows 3 and 4 are
    // re-created.
    m_systemCount = 0;
    for (const ExportTable &t : list) {
        const int row = dxTablesList->rowCount();
        dxTablesList->insertRow(row);
        auto *name = new QTableWidgetItem(t.name);
        // Without ItemIsEditable the table names cannot be edited.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        dxTablesList->setItem(row, 0, name);
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        dxTablesList->setItem(row, 1, check);
        setRowChecked(row, t.checked);
        if (!t.recreate)
            ++m_systemCount;
    }
}

void TfrmExp::setRowChecked(int row, bool checked)
{
    // A row without a check cell is skipped.
    if (QTableWidgetItem *item = dxTablesList->item(row, 1))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QList<ExportTable> TfrmExp::tables() const
{
    QList<ExportTable> out;
    for (int row = 0; row < dxTablesList->rowCount(); ++row) {
        const QTableWidgetItem *check = dxTablesList->item(row, 1);
        // A missing check cell counts as unchecked.
        out.append(ExportTable {dxTablesList->item(row, 0)->text(),
                                row >= m_systemCount,
                                check && check->checkState() == Qt::Checked});
    }
    return out;
}

int TfrmExp::dialect() const
{
    // checkedId() is -1 when no button is checked, which qMax turns into dialect 0.
    return qMax(0, m_dialects->checkedId());
}

void TfrmExp::nxtButtonClick()
{
    // The connection is opened only once: after a failure it stays closed, so pressing again
    // retries with the edited fields.
    if (!ServerADO.isOpen()) {
        auto settings = ConnectionSettings::fromDialog(
            editAddress->text(), editAlias->text(), editUserId->text(), editPassword->text());
        // When the fields do not form valid settings, that error becomes the status shown below.
        Status st = settings ? ServerADO.open(*settings) : Status(settings.error());
        if (!st) {
            msg::error(QStringLiteral(u"Невозможно установить соединение с сервером ")
                       + st.error().text());
            return;
        }
        // Copying a database onto itself would drop its own extension tables.
        if (sameDatabase(m_source, ServerADO).valueOr(false)) {
            // Closed so that the next press reconnects instead of reusing this target.
            ServerADO.close();
            msg::error(QStringLiteral(u"База данных, в которую экспортируются данные, "
                                      u"совпадает с исходной"));
            return;
        }
    }
    pages->setCurrentWidget(Panel1);
    nxtButton->hide();
    BitBtn2->show();
    BitBtn2->setDefault(true);
}

void TfrmExp::BitBtn2Click()
{
    if (m_exporting)
        return;
    // Asked before anything is disabled; the answer goes to ExportOptions as the clear flag.
    const bool clear = msg::ask(QStringLiteral(u"Внимание!"),
                                QStringLiteral(u"Очистить предварительно таблицы, в которые будут "
                                               u"скопированы записи?"));
    const QList<ExportTable> list = tables();
    // The export reports progress by the index of a table among the checked ones. For example,
    // with rows 1 and 4 checked, rowOf is {1, 4}, so tableIndex 1 unticks row 4.
    QList<int> rowOf; // row of the list for each checked table, in order
    for (int row = 0; row < list.size(); ++row) {
        if (list[row].checked)
            rowOf.append(row);
    }
    ExportOptions options(dialect(), clear);
    // Called by the export when the target cannot store some characters. It restores the normal
    // cursor for the question, then sets the wait cursor again, and returns true to replace such
    // characters with "?".
    options.replaceUnstorable = [](const UnstorableText &u) {
        QApplication::restoreOverrideCursor();
        const bool replace = msg::ask(
            msg::kWarning,
            QStringLiteral(u"База данных, в которую экспортируются данные, хранит текст в "
                           u"кодировке Windows-1251 и не может сохранить некоторые символы.\n")
                + u.describe()
                + QStringLiteral(u"\nЗаменить все такие символы знаком \"?\" и продолжить "
                                 u"экспорт? (Отмена: ничего не записывать)"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return replace;
    };
    // Reset before each run so that an earlier cancel does not stop this one.
    m_cancelRequested = false;
    options.cancelled = [this] { return m_cancelRequested; };

    // While the copy runs only "Прервать" answers; the events are let through
    // so that it can be pressed.
    m_exporting = true;
    // nxtButton is already hidden, so only "Прервать" can start an action while the copy runs.
    for (QWidget *w : {static_cast<QWidget *>(BitBtn2),
                       static_cast<QWidget *>(BitBtn1),
                       static_cast<QWidget *>(RadioGroup1)})
        w->setEnabled(false);
    btnCancelExport->show();
    btnCancelExport->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressPanel->show();
    ProgressBar1->setValue(0);
    // The copy runs inside this call. rowOf is captured by reference and stays valid because
    // exportDatabase returns before the function ends.
    auto done = exportDatabase(
        m_source, ServerADO, list, options, [this, &rowOf](const ExportProgress &p) {
            ProgressBar1->setValue(p.percent());
            // The bounds check keeps an out-of-range tableIndex from indexing rowOf.
            if (p.tableFinished && p.tableIndex < rowOf.size())
                setRowChecked(rowOf[p.tableIndex], false);
            // Processing events here keeps the window painting and lets "Прервать", closing and
            // Escape reach their handlers during the copy.
            QCoreApplication::processEvents();
        });
    // The cursor and the controls are restored before any message is shown.
    QApplication::restoreOverrideCursor();
    m_exporting = false;
    btnCancelExport->hide();
    for (QWidget *w : {static_cast<QWidget *>(BitBtn2),
                       static_cast<QWidget *>(BitBtn1),
                       static_cast<QWidget *>(RadioGroup1)})
        w->setEnabled(true);
    if (done) {
        ProgressLabel->setText(QStringLiteral(u"Готово!"));
        ProgressBar1->setValue(0);
        // Each entry of done->replaced is listed as "first: second" after the total.
        if (done->totalReplaced() > 0) {
            QStringList perTable;
            for (const auto &t : std::as_const(done->replaced))
                perTable << QStringLiteral("%1: %2").arg(t.first).arg(t.second);
            msg::information(QStringLiteral(u"Символов, заменённых знаком \"?\": %1 (%2)")
                                 .arg(done->totalReplaced())
                                 .arg(perTable.join(QStringLiteral(", "))));
        }
    } else {
        msg::error(done.error().text());
    }
    // Closes after success and after failure alike. m_exporting is already false here, so done()
    // saves the geometry and closes the target.
    accept();
}

void TfrmExp::closeEvent(QCloseEvent *event)
{
    // The window stays while the copy runs: closing asks it to stop.
    if (m_exporting) {
        // Ignoring the event keeps the window open; the copy stops at its next check of cancelled,
        // and BitBtn2Click then closes the window.
        m_cancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmExp::done(int result)
{
    // Escape while the copy runs asks it to stop; the window closes after.
    if (m_exporting) {
        // Returns without closing; BitBtn2Click calls accept once the copy has ended.
        m_cancelRequested = true;
        return;
    }
    FormClose();
    QDialog::done(result);
}

void TfrmExp::FormClose()
{
    // Runs only through done(), so every finished close stores the geometry and closes the target
    // connection.
    settings::setWindowGeometry(QStringLiteral("frmExp"), saveGeometry());
    ServerADO.close();
}

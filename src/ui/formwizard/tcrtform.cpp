/*
 * Implements the form creation wizard as four pages in a stacked widget: the kind of form, the
 * fields to place, the grid options and the totals grid. The kind picked on the first page decides
 * the route. A report goes straight to the report designer, a single-record form ends after the
 * fields page, and a list form goes on to the options and, when totals are checked, to the totals
 * page. The fields page keeps FieldsList2 and the rows of TL_SummaryItems2 in step, one row per
 * chosen name. request() collects every page into a FormRequest, which generate() hands to formgen
 * and then to the openDesigner callback.
 */
#include "ui/formwizard/tcrtform.h"

#include "core/records/records.h"
#include "ui/reports/treps.h"
#include "ui/widgets/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kNext = QStringLiteral(u"Далее  >>");
const QString kNextShort = QStringLiteral(u"Далее>>");
const QString kDone = QStringLiteral(u"Готово");
const QString kBack = QStringLiteral(u"<<  Назад");

/// The pick lists of the summary grid: the fields, the formats (free text
/// allowed) and the types.
class SummaryDelegate : public QStyledItemDelegate
{
public:
    SummaryDelegate(std::function<QStringList()> fields, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_fields(std::move(fields))
    {}

    // The editor depends on the column. The field column gets the field names after an empty
    // entry, the format column gets an editable list of formats, and every other column gets the
    // fixed summary types.
    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        switch (index.column()) {
        case TCrtForm::colFieldName2:
            box->addItem(QString());
            // m_fields is called each time an editor opens, so the list shows the fields read most
            // recently.
            box->addItems(m_fields());
            break;
        case TCrtForm::colSummaryFormat2:
            box->setEditable(true);
            box->addItems(formgen::summaryFormats());
            break;
        default:
            box->addItems(formgen::summaryTypeTexts());
            break;
        }
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        const QString text = index.data().toString();
        if (box->isEditable())
            box->setEditText(text);
        else
            box->setCurrentIndex(qMax(0, box->findText(text)));
    }
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // currentText covers both the editable format box and the fixed lists.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList()> m_fields;
};

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    // palette(base) gives the heading the base colour of the current palette.
    l->setStyleSheet(QStringLiteral("background: palette(base); padding: 6px;"));
    return l;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // autoDefault is off so that Enter does not press whichever wizard button has focus.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *check(const char *name, const QString &caption, bool on, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    return c;
}

/// A page: its heading, its body, its hint and a row of buttons on the right.
QWidget *page(const char *name,
              const QString &title,
              QLayout *body,
              const QString &hint,
              const QList<QPushButton *> &buttons,
              QStackedWidget *stack)
{
    auto *w = new QWidget(stack);
    w->setObjectName(QLatin1String(name));
    auto *v = new QVBoxLayout(w);
    v->addWidget(heading(title, w));
    // An empty hint adds no label.
    if (!hint.isEmpty()) {
        auto *h = new QLabel(hint, w);
        h->setWordWrap(true);
        v->addWidget(h);
    }
    // The body takes all the stretch, so the heading, the hint and the button row keep their
    // natural height.
    v->addLayout(body, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) {
        // The buttons are reparented into the page, so each page owns its own row.
        b->setParent(w);
        row->addWidget(b);
    }
    v->addLayout(row);
    stack->addWidget(w);
    return w;
}

} // namespace

TCrtForm::TCrtForm(const ReportSources &sources, StructureOps &ops, QWidget *parent)
    : QDialog(parent)
    , m_sources(sources)
    , m_ops(ops)
{
    setObjectName(QStringLiteral("CrtForm"));
    setWindowTitle(QStringLiteral(u"Создание формы"));
    auto *layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    layout->addWidget(pages);

    // The kind of form.
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radios = new QVBoxLayout(RadioGroup1);
    m_kinds = new QButtonGroup(this);
    rbEdit = new QRadioButton(QStringLiteral(u"Одна запись"), RadioGroup1);
    rbList = new QRadioButton(QStringLiteral(u"Таблица"), RadioGroup1);
    rbReport = new QRadioButton(QStringLiteral(u"Отчет"), RadioGroup1);
    // The ids 0, 1 and 2 are what kindIndex returns: single-record form, list form and report.
    int id = 0;
    for (QRadioButton *r : {rbEdit, rbList, rbReport}) {
        radios->addWidget(r);
        m_kinds->addButton(r, id++);
    }
    // Single record is checked at the start, so kindIndex is 0 until the user picks another kind.
    rbEdit->setChecked(true);
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setWordWrap(true);
    auto *first = new QVBoxLayout;
    first->addWidget(RadioGroup1);
    first->addWidget(Label5);
    first->addStretch(1);
    nxtButton = button("nxtButton", kNext, this);
    cnlButton = button("cnlButton", QStringLiteral(u"Отменить"), this);
    FirstPanel = page("FirstPanel",
                      QStringLiteral(u"   Тип формы"),
                      first,
                      QString(),
                      {nxtButton, cnlButton},
                      pages);

    // The fields.
    FieldsList1 = new QListWidget(this);
    FieldsList1->setObjectName(QStringLiteral("FieldsList1"));
    FieldsList2 = new QListWidget(this);
    FieldsList2->setObjectName(QStringLiteral("FieldsList2"));
    Button5 = button("Button5", QStringLiteral(">>"), this);
    Button6 = button("Button6", QStringLiteral(">"), this);
    Button7 = button("Button7", QStringLiteral("<<"), this);
    Button8 = button("Button8", QStringLiteral("<"), this);
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral(u"Все доступные поля"), this));
    left->addWidget(FieldsList1);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton *b : {Button5, Button6, Button7, Button8})
        middle->addWidget(b);
    middle->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral(u"Поля в форме"), this));
    right->addWidget(FieldsList2);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    prButton = button("prButton", kBack, this);
    endButton = button("endButton", kDone, this);
    SecondPanel = page("SecondPanel",
                       QStringLiteral(u"   Поля"),
                       lists,
                       QStringLiteral(u"Выберите из списка доступных полей те, которые\r\n вы "
                                      u"хотите разместить в форме"),
                       {prButton, endButton},
                       pages);

    // The grid's options.
    CheckBox1 = check("CheckBox1", QStringLiteral(u"Автофильтр"), true, this);
    CheckBox2 = check("CheckBox2", QStringLiteral(u"Группировки"), true, this);
    CheckBox3 = check("CheckBox3", QStringLiteral(u"Автопоиск"), true, this);
    CheckBox5 = check("CheckBox5", QStringLiteral(u"Автоперенос в строках"), true, this);
    CheckBox4 = check("CheckBox4", QStringLiteral(u"Итоги"), false, this);
    auto *options = new QVBoxLayout;
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3, CheckBox5, CheckBox4})
        options->addWidget(c);
    options->addStretch(1);
    Button9 = button("Button9", kBack, this);
    Button10 = button("Button10", kDone, this);
    Panel7 = page("Panel7",
                  QStringLiteral(u"   Параметры  таблицы"),
                  options,
                  QStringLiteral(u"Выберите  дополнительные параметры для\r\nформы просмотра "
                                 u"списком"),
                  {Button9, Button10},
                  pages);

    // The totals.
    TL_SummaryItems2 = new QTableWidget(0, 4, this);
    TL_SummaryItems2->setObjectName(QStringLiteral("TL_SummaryItems2"));
    TL_SummaryItems2->setHorizontalHeaderLabels({QStringLiteral(u"Столбец"),
                                                 QStringLiteral(u"Имя поля"),
                                                 QStringLiteral(u"Формат "),
                                                 QStringLiteral(u"Тип итогов")});
    TL_SummaryItems2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    TL_SummaryItems2->verticalHeader()->hide();
    // The delegate reads m_fields.summable through the lambda, so its field list follows every new
    // read of the journal fields.
    TL_SummaryItems2->setItemDelegate(
        new SummaryDelegate([this] { return m_fields.summable; }, TL_SummaryItems2));
    auto *totals = new QVBoxLayout;
    totals->addWidget(TL_SummaryItems2);
    Button1 = button("Button1", kBack, this);
    Button2 = button("Button2", kDone, this);
    Panel11 = page("Panel11",
                   QStringLiteral(u"   Итоги"),
                   totals,
                   QStringLiteral(u"Укажите, под какими столбцами поместить итоги, \r\nполя, по "
                                  u"которым итоги будут вычислены, \r\nформат итогов  (например "
                                  u"'Сумма 0.00') и тип"),
                   {Button1, Button2},
                   pages);
    resize(520, 380);

    // Called once before the signals are connected, so Label5 and the button captions match the
    // kind checked at the start.
    RadioGroup1Click();
    connect(m_kinds, &QButtonGroup::idClicked, this, &TCrtForm::RadioGroup1Click);
    connect(nxtButton, &QPushButton::clicked, this, &TCrtForm::nxtButtonClick);
    // Cancel only hides the dialog; the lists and fields stay until start() or the next step
    // resets them.
    connect(cnlButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(endButton, &QPushButton::clicked, this, &TCrtForm::endButtonClick);
    // The back buttons only switch pages, so the lists and options stay as they were set.
    connect(prButton, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(FirstPanel); });
    connect(Button9, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(SecondPanel); });
    connect(Button1, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(Panel7); });
    connect(Button10, &QPushButton::clicked, this, &TCrtForm::Button10Click);
    connect(Button2, &QPushButton::clicked, this, &TCrtForm::Button2Click);
    connect(CheckBox4, &QCheckBox::clicked, this, &TCrtForm::CheckBox4Click);
    connect(Button5, &QPushButton::clicked, this, &TCrtForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TCrtForm::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TCrtForm::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TCrtForm::Button8Click);
    // The filter on both lists lets Ctrl+Up and Ctrl+Down reorder their entries, as eventFilter
    // handles.
    FieldsList1->installEventFilter(this);
    FieldsList2->installEventFilter(this);
}

void TCrtForm::start(const Journal &journal)
{
    // Empties both lists and the totals grid and always opens on the first page, so a reused
    // dialog carries nothing over from an earlier run.
    m_journal = journal;
    clearLists();
    pages->setCurrentWidget(FirstPanel);
    show();
    raise();
    activateWindow();
}

int TCrtForm::kindIndex() const
{
    return m_kinds->checkedId();
}

void TCrtForm::clearLists()
{
    FieldsList1->clear();
    FieldsList2->clear();
    TL_SummaryItems2->setRowCount(0);
}

void TCrtForm::RadioGroup1Click()
{
    // Only ids 0 and 1 have their own cases; any other id is treated as the report.
    switch (kindIndex()) {
    case 0:
        Label5->setText(QStringLiteral(u"Одна запись - форма редактирования (детализации)"));
        nxtButton->setText(kNext);
        break;
    case 1:
        Label5->setText(QStringLiteral(u"Таблица - форма просмотра записей списком"));
        nxtButton->setText(kNext);
        break;
    default:
        // The report kind finishes on the first page, so the Next button shows the Done caption.
        nxtButton->setText(kDone);
        Label5->setText(QStringLiteral(u"Отчет - шаблон печатного документа"));
        break;
    }
    // The caption follows the kind chosen now, not an earlier pass.
    endButton->setText(kindIndex() == 1 ? kNextShort : kDone);
}

void TCrtForm::nxtButtonClick()
{
    // Without a records source the button does nothing.
    if (!m_sources.records)
        return;
    if (kindIndex() == 2) {
        openReport();
        return;
    }
    // Every pass through Next reads the fields again and empties the chosen ones, so going back
    // and forward again starts the field choice afresh.
    clearLists();
    Result<formgen::JournalFields> fields
        = formgen::readJournalFields(*m_sources.records, m_ops, m_journal.path, m_journal.extTable);
    if (!fields) {
        msg::show(fields.error());
        return;
    }
    m_fields = std::move(*fields);
    FieldsList1->addItems(m_fields.available);
    // The first available field is selected so that ">" adds a field without a click first.
    if (FieldsList1->count() > 0)
        FieldsList1->setCurrentRow(0);
    // On the fields page a list form shows Next, because the options follow; the other kinds show
    // Done.
    endButton->setText(kindIndex() == 1 ? kNextShort : kDone);
    pages->setCurrentWidget(SecondPanel);
}

void TCrtForm::openReport()
{
    // The journal's user query is opened before the designer; if that fails, the error is shown
    // and the designer does not open.
    if (Status st
        = m_sources.records->OpenUserQuery(RecordJournal {m_journal.path, m_journal.extTable});
        !st) {
        msg::show(st.error());
        return;
    }
    {
        // The block ends the TReps object's life before reportDesignerClosed runs.
        TReps reps(m_sources);
        reps.setJournal(m_journal.path, m_journal.extTable);
        reps.fileName = QStringLiteral("FastReport");
        reps.RestrictDatasets();
        // storedReport() is reached through the class rather than this object and is cleared
        // before each design run.
        TReps::storedReport() = false;
        reps.Design(this);
        hide();
    }
    if (reportDesignerClosed)
        reportDesignerClosed();
}

formgen::FormRequest TCrtForm::request() const
{
    formgen::FormRequest r;
    // Only the list kind gives ListForm; any other kind gives EditForm.
    r.kind = kindIndex() == 1 ? FormKind::ListForm : FormKind::EditForm;
    // The names go in the order of FieldsList2, which Ctrl+Up and Ctrl+Down may have changed.
    for (int i = 0; i < FieldsList2->count(); ++i)
        r.names << FieldsList2->item(i)->text();
    r.options.autoFilter = CheckBox1->isChecked();
    r.options.grouping = CheckBox2->isChecked();
    r.options.autoSearch = CheckBox3->isChecked();
    r.options.rowAutoHeight = CheckBox5->isChecked();
    r.options.summaries = CheckBox4->isChecked();
    // A missing cell reads as empty text.
    auto text = [this](int row, int col) {
        const QTableWidgetItem *item = TL_SummaryItems2->item(row, col);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < TL_SummaryItems2->rowCount(); ++row) {
        formgen::SummaryRow s;
        s.column = text(row, colColumnName2);
        // The field is trimmed, so the empty picker entry or a blank cell gives an empty field.
        s.field = text(row, colFieldName2).trimmed();
        s.format = text(row, colSummaryFormat2);
        // The type is the position of the text in summaryTypeTexts; a text not in that list leaves
        // the row's default type.
        const int type = formgen::summaryTypeTexts().indexOf(text(row, colSummaryType2));
        if (type >= 0)
            s.type = type;
        r.summaries << s;
    }
    return r;
}

void TCrtForm::endButtonClick()
{
    // Single-record forms are generated straight from the fields page; list forms are checked
    // first and then go on to the options.
    if (kindIndex() != 1) {
        generate();
        return;
    }
    if (Status st = formgen::checkRequest(m_fields, request()); !st) {
        msg::show(st.error());
        return;
    }
    // Whether the options page shows Done or Next depends on whether totals are checked;
    // CheckBox4Click keeps the caption in step after that.
    Button10->setText(CheckBox4->isChecked() ? kNextShort : kDone);
    pages->setCurrentWidget(Panel7);
}

void TCrtForm::CheckBox4Click()
{
    Button10->setText(CheckBox4->isChecked() ? kNextShort : kDone);
}

void TCrtForm::Button10Click()
{
    // With totals checked, the options page leads to the totals page; otherwise it generates the
    // form.
    if (CheckBox4->isChecked())
        pages->setCurrentWidget(Panel11);
    else
        generate();
}

void TCrtForm::Button2Click()
{
    generate();
}

void TCrtForm::generate()
{
    if (!m_sources.records)
        return;
    const formgen::FormRequest r = request();
    Result<std::unique_ptr<dfm::Component>> root
        = formgen::generateForm(*m_sources.records, m_ops, m_journal.path, m_journal.extTable, r);
    if (!root) {
        msg::show(root.error());
        return;
    }
    // The wizard hides and returns to the first page only after the form was generated; on an
    // error it stays on the current page so the choice can be corrected.
    hide();
    pages->setCurrentWidget(FirstPanel);
    // The generated tree is moved to the designer callback; with no callback set it is discarded.
    if (openDesigner)
        openDesigner(m_journal, r.kind, std::move(*root));
}

void TCrtForm::appendName(const QString &name)
{
    FieldsList2->addItem(name);
    // Each name appended gets a totals row at the same index, with a read-only column cell and
    // three empty cells.
    const int row = TL_SummaryItems2->rowCount();
    TL_SummaryItems2->insertRow(row);
    auto *column = new QTableWidgetItem(name);
    column->setFlags(column->flags() & ~Qt::ItemIsEditable);
    TL_SummaryItems2->setItem(row, colColumnName2, column);
    for (int c : {colFieldName2, colSummaryFormat2, colSummaryType2})
        TL_SummaryItems2->setItem(row, c, new QTableWidgetItem());
}

void TCrtForm::Button5Click()
{
    // ">>" appends every available name, including names already in the form, which are then added
    // again.
    for (int i = 0; i < FieldsList1->count(); ++i)
        appendName(FieldsList1->item(i)->text());
}

void TCrtForm::Button6Click()
{
    // Nothing selected: nothing to add.
    if (QListWidgetItem *item = FieldsList1->currentItem())
        appendName(item->text());
}

void TCrtForm::Button7Click()
{
    // "<<" empties both the chosen names and the totals rows.
    FieldsList2->clear();
    TL_SummaryItems2->setRowCount(0);
}

void TCrtForm::Button8Click()
{
    const int row = FieldsList2->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item to the caller, so it is deleted here; the totals row at the same
    // index is removed as well.
    delete FieldsList2->takeItem(row);
    // The totals row is removed only when a row at that index exists.
    if (row < TL_SummaryItems2->rowCount())
        TL_SummaryItems2->removeRow(row);
}

void TCrtForm::moveRow(QListWidget *list, int step)
{
    const int row = list->currentRow();
    // eventFilter passes a step of -1 or 1; for example, row 0 with step -1 gives -1, and nothing
    // moves.
    const int to = row + step;
    // At either end the list stays as it is.
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // The item is taken out and inserted again, so the same object moves and the moved row stays
    // current.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentRow(to);
    // A name of the form carries its summary row along.
    if (list == FieldsList2 && to < TL_SummaryItems2->rowCount()
        && row < TL_SummaryItems2->rowCount()) {
        // For FieldsList2 the totals cells of the two rows are swapped column by column. Both
        // items are taken before either is set, so setItem never deletes a cell it replaces.
        for (int c = 0; c < TL_SummaryItems2->columnCount(); ++c) {
            QTableWidgetItem *a = TL_SummaryItems2->takeItem(row, c);
            QTableWidgetItem *b = TL_SummaryItems2->takeItem(to, c);
            TL_SummaryItems2->setItem(row, c, b);
            TL_SummaryItems2->setItem(to, c, a);
        }
    }
}

bool TCrtForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == FieldsList1 || watched == FieldsList2) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out, so Ctrl with the number-pad arrows counts too; any other
        // modifier, such as Shift, stops the move.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (ctrlOnly && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveRow(static_cast<QListWidget *>(watched), key->key() == Qt::Key_Up ? -1 : 1);
            // Returning true consumes the key, so the list does not also move its current row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

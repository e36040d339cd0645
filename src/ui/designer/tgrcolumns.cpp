#include "ui/designer/tgrcolumns.h"

#include "core/formdesign/autocolumns.h"
#include "core/formdesign/designrules.h"
#include "core/formdesign/formdocument.h"
#include "core/forms/controlclasses.h"
#include "ui/widgets/widgetmessages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using dfm::Component;

namespace {

bool isColumn(const Component *c)
{
    const forms::ControlClass *cls = forms::controlClass(c->className());
    return cls && cls->kind == forms::ControlKind::GridColumn;
}

const QStringList &columnTypes()
{
    static const QStringList k {QStringLiteral(u"Простой текст"),
                                QStringLiteral(u"Дата"),
                                QStringLiteral(u"Время"),
                                QStringLiteral(u"Оборудование")};
    return k;
}

} // namespace

TColTypeForm::TColTypeForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TColTypeForm"));
    setWindowTitle(QStringLiteral(u"Выберите тип столбца"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral(u"Тип"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems(columnTypes());
    ComboBox1->setCurrentIndex(0);
    row->addWidget(ComboBox1, 1);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TColTypeForm::typeIndex() const
{
    return qMax(0, int(columnTypes().indexOf(ComboBox1->currentText())));
}

TGrColumns::TGrColumns(formdesign::FormDocument &document, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_doc(&document)
{
    setObjectName(QStringLiteral("TGrColumns"));
    setWindowTitle(QStringLiteral(u"Столбцы/секции/итоги"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    auto *columnsPage = new QWidget;
    auto *cl = new QHBoxLayout(columnsPage);
    ColumnsList = new QListWidget(columnsPage);
    ColumnsList->setObjectName(QStringLiteral("ColumnsList"));
    cl->addWidget(ColumnsList, 1);
    auto *side = new QVBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, columnsPage);
        b->setObjectName(QLatin1String(name));
        side->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral(u"Добавить"));
    btnDelete = button("btnDelete", QStringLiteral(u"Удалить"));
    btnUp = button("btnUp", QStringLiteral(u"Вверх"));
    btnDown = button("btnDown", QStringLiteral(u"Вниз"));
    btnClear = button("btnClear", QStringLiteral(u"Очистить"));
    btnAuto = button("btnAuto", QStringLiteral(u"Создать авт."));
    side->addStretch(1);
    cl->addLayout(side);
    PageControl1->addTab(columnsPage, QStringLiteral(u"Столбцы"));
    for (const QString &title : {QStringLiteral(u"Секции"), QStringLiteral(u"Группы итогов")}) {
        auto *page = new QWidget;
        auto *pl = new QVBoxLayout(page);
        auto *note = new QLabel(
            QStringLiteral(u"Эта страница ещё не готова; секции и группы итогов "
                           u"можно изменить на странице «Расширенный» редактора свойств"),
            page);
        note->setWordWrap(true);
        pl->addWidget(note);
        pl->addStretch(1);
        PageControl1->addTab(page, title);
    }
    btnDelete->setEnabled(false);
    ColumnsList->installEventFilter(this);
    connect(btnAdd, &QPushButton::clicked, this, &TGrColumns::addColumn);
    connect(btnDelete, &QPushButton::clicked, this, &TGrColumns::deleteColumn);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveColumn(1); });
    connect(btnClear, &QPushButton::clicked, this, &TGrColumns::clearColumns);
    connect(btnAuto, &QPushButton::clicked, this, &TGrColumns::createAutomatically);
    connect(ColumnsList, &QListWidget::currentRowChanged, this, [this](int row) {
        btnDelete->setEnabled(row >= 0);
        const QList<Component *> cols = columns();
        emit columnChosen(row >= 0 && row < cols.size() ? cols.at(row) : nullptr);
    });
    resize(420, 320);
}

QList<Component *> TGrColumns::columns() const
{
    QList<Component *> out;
    if (!m_grid)
        return out;
    for (int i = 0; i < m_grid->childCount(); ++i) {
        if (isColumn(m_grid->childAt(i)))
            out << m_grid->childAt(i);
    }
    return out;
}

void TGrColumns::openFor(Component *grid, int page)
{
    m_grid = grid;
    PageControl1->setCurrentIndex(qBound(0, page, 2));
    fillList();
    show();
    raise();
}

void TGrColumns::detach()
{
    m_grid = nullptr;
    fillList();
    hide();
}

void TGrColumns::fillList(Component *select)
{
    const QSignalBlocker block(ColumnsList);
    ColumnsList->clear();
    const QList<Component *> cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        ColumnsList->addItem(
            QStringLiteral("%1  %2").arg(i).arg(cols[i]->properties().string(u"Caption")));
    const int row = select ? int(cols.indexOf(select)) : -1;
    ColumnsList->setCurrentRow(row);
    btnDelete->setEnabled(row >= 0);
}

void TGrColumns::addColumn()
{
    if (!m_grid)
        return;
    TColTypeForm dlg(this);
    if (runDialog(&dlg) != QDialog::Accepted)
        return;
    static const char *const kClasses[]
        = {"TdxDBTreeListColumn", "TdxDateColumnEx", "TdxTimeColumnEx", "TdxEQColumn"};
    const QString cls = QLatin1String(kClasses[dlg.typeIndex()]);
    auto column = std::make_unique<Component>(
        cls, formdesign::uniqueName(m_doc->root(), m_grid->name() + QStringLiteral("Column")));
    column->setProperty(QStringLiteral("Caption"),
                        dfm::Value::string(QStringLiteral(u"Столбец %1").arg(columns().size())));
    Component *made = m_doc->insert(*m_grid, std::move(column));
    fillList(made);
    emit columnChosen(made);
}

void TGrColumns::deleteColumn()
{
    const QList<Component *> cols = columns();
    const int row = ColumnsList->currentRow();
    if (row < 0 || row >= cols.size())
        return;
    emit columnChosen(nullptr);
    m_doc->remove(*cols.at(row));
    fillList();
}

void TGrColumns::moveColumn(int by)
{
    const QList<Component *> cols = columns();
    const int row = ColumnsList->currentRow();
    if (row < 0 || row + by < 0 || row + by >= cols.size())
        return;
    Component *c = cols.at(row);
    m_doc->move(*c, *m_grid, m_grid->indexOf(cols.at(row + by)));
    fillList(c);
}

void TGrColumns::clearColumns()
{
    emit columnChosen(nullptr);
    const QList<Component *> cols = columns();
    m_doc->beginStep();
    for (auto it = cols.crbegin(); it != cols.crend(); ++it)
        m_doc->remove(**it);
    m_doc->endStep();
    fillList();
}

void TGrColumns::createAutomatically()
{
    if (!m_grid)
        return;
    emit columnChosen(nullptr);
    const QList<formdesign::RecordField> fields
        = recordFields ? recordFields() : QList<formdesign::RecordField> {};
    auto made = formdesign::autoColumns(
        fields, [this](const QString &key) { return displayName ? displayName(key) : key; });
    const QList<Component *> cols = columns();
    m_doc->beginStep();
    for (auto it = cols.crbegin(); it != cols.crend(); ++it)
        m_doc->remove(**it);
    QStringList taken;
    for (auto &c : made) {
        taken += formdesign::makeNamesUnique(m_doc->root(), *c, taken);
        m_doc->insert(*m_grid, std::move(c));
    }
    m_doc->endStep();
    fillList();
}

bool TGrColumns::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ColumnsList && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::ControlModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveColumn(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

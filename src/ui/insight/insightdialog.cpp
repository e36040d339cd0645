/*
 * Base class for the insight dialogs. The constructor names and titles the dialog and creates
 * m_layout, the top-level vertical layout that subclasses fill row by row. The helpers create
 * named buttons, read-only tables with single whole-row selection, the journal path field and the
 * closing row. addCloseRow appends to m_layout at the point it is called, so the subclasses call
 * it after their other rows.
 */
#include "ui/insight/insightdialog.h"

#include "ui/widgets/headertitles.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

InsightDialog::InsightDialog(Connection &connection,
                             const char *name,
                             const QString &title,
                             QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QLatin1String(name));
    setWindowTitle(title);
}

QPushButton *InsightDialog::button(const char *name, const QString &text, QWidget *parent)
{
    // Without an explicit parent, the dialog owns the button even before the button is placed in a
    // layout.
    auto *b = new QPushButton(text, parent ? parent : this);
    b->setObjectName(QLatin1String(name));
    return b;
}

// This helper is static, so the caller must pass the parent. The table starts with zero rows.
QTableWidget *InsightDialog::table(const char *name, const QStringList &headers, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    widenToTitles(t->horizontalHeader());
    return t;
}

QLineEdit *InsightDialog::addScope(QBoxLayout *row, const QString &caption, const QString &path)
{
    row->addWidget(new QLabel(caption, this));
    auto *edit = new QLineEdit(path, this);
    // The object name is fixed, so a dialog that called this twice would have two fields with the
    // same name.
    edit->setObjectName(QStringLiteral("edtPath"));
    row->addWidget(edit, 1);
    return edit;
}

void InsightDialog::addCloseRow(std::initializer_list<QPushButton *> actions)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : actions)
        row->addWidget(b);
    row->addStretch(1);
    // btnClose stays null until this runs. The close button accepts the dialog.
    btnClose = button("btnClose", QStringLiteral(u"Закрыть"));
    row->addWidget(btnClose);
    m_layout->addLayout(row);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

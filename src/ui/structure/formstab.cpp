#include "structure/formstab.h"

#include "app/pages.h"
#include "app/stringgrid.h"
#include "app/widgetmessages.h"
#include "common/messages.h"
#include "db/fieldproperties.h"
#include "db/fieldtypes.h"
#include "db/journaltree.h"
#include "db/tdm.h"
#include "structure/fieldgrid.h"
#include "structure/journaltreepanel.h"
#include "structure/tconformdlg.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

FormsTab::FormsTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet4"));
    QStyle *st = style();
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);

    auto *fieldsBox = new QGroupBox(QStringLiteral(u"Доступные поля"), split);
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    StringGrid3 = new StringGrid(QStringLiteral("StringGrid3"), 7, 1, fieldsBox);
    StringGrid3->setColWidths({89, 89, 49, 126, 165, 78, 45});
    StringGrid3->setContextMenuPolicy(Qt::CustomContextMenu);
    fieldsLayout->addWidget(StringGrid3, 1);
    auto *fieldButtons = new QHBoxLayout;
    btnFieldProps = makeToolButton(QStringLiteral("btnFieldProps"),
                                   QStringLiteral(u"Свойства поля"),
                                   st->standardIcon(QStyle::SP_FileDialogContentsView),
                                   fieldsBox);
    fieldButtons->addWidget(btnFieldProps);
    fieldButtons->addStretch(1);
    fieldsLayout->addLayout(fieldButtons);

    FieldsMenu = new QMenu(this);
    FieldsMenu->setObjectName(QStringLiteral("FieldsMenu"));
    actFieldProps = FieldsMenu->addAction(QStringLiteral(u"Свойства"));
    actFieldProps->setObjectName(QStringLiteral("actFieldProps"));
    actFieldPermissions = FieldsMenu->addAction(QStringLiteral(u"Безопасность"));
    actFieldPermissions->setObjectName(QStringLiteral("actFieldPermissions"));

    // The forms list; its commands belong to the forms-list part of the page.
    gbFormsList = new QGroupBox(QStringLiteral(u"Список"), split);
    gbFormsList->setObjectName(QStringLiteral("gbFormsList"));
    auto *listLayout = new QVBoxLayout(gbFormsList);
    StringGrid2 = new StringGrid(QStringLiteral("StringGrid2"), 1, 0, gbFormsList);
    StringGrid2->setColWidths({319});
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    listLayout->addWidget(StringGrid2, 1);
    auto *formButtons = new QHBoxLayout;
    formButtons->addWidget(makeToolButton(QStringLiteral("AddFormBtn"),
                                          QStringLiteral(u"Добавить форму"),
                                          st->standardIcon(QStyle::SP_FileIcon),
                                          gbFormsList));
    formButtons->addWidget(makeToolButton(QStringLiteral("DelFormBtn"),
                                          QStringLiteral(u"Удалить форму"),
                                          st->standardIcon(QStyle::SP_TrashIcon),
                                          gbFormsList));
    formButtons->addWidget(makeToolButton(QStringLiteral("btnRenameForm"),
                                          QStringLiteral(u"Переименовать"),
                                          st->standardIcon(QStyle::SP_FileDialogInfoView),
                                          gbFormsList));
    formButtons->addWidget(makeToolButton(QStringLiteral("EditFormBtn"),
                                          QStringLiteral(u"Изменить форму"),
                                          st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                          gbFormsList));
    formButtons->addWidget(makeToolButton(QStringLiteral("LookFormBtn"),
                                          QStringLiteral(u"Тест"),
                                          st->standardIcon(QStyle::SP_MediaPlay),
                                          gbFormsList));
    formButtons->addStretch(1);
    listLayout->addLayout(formButtons);
    layout->addWidget(split);

    connect(btnFieldProps, &QToolButton::clicked, this, &FormsTab::btnFieldPropsClick);
    connect(actFieldProps, &QAction::triggered, this, &FormsTab::btnFieldPropsClick);
    connect(actFieldPermissions, &QAction::triggered, this, &FormsTab::fieldPermissionsRequested);
    connect(StringGrid3, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The row under the pointer becomes the selected row first.
        const int row = StringGrid3->rowAt(pos.y());
        if (row >= 0)
            StringGrid3->setCurrentCell(row, 0);
        FieldsMenu->popup(StringGrid3->viewport()->mapToGlobal(pos));
    });
}

void FormsTab::attach(TDM *dm, JournalTreePanel *tree)
{
    m_dm = dm;
    m_tree = tree;
}

void FormsTab::UpdateFormsPage(JournalNode *node)
{
    if (m_fillFormsList)
        m_fillFormsList(node);
    if (!node || !m_dm)
        return;
    const FieldPropertyColumns properties {
        RootPath(node), node->info.FullPath, m_dm->ConformsTable};
    const Status st = FillGrid(
        *StringGrid3, m_dm->ops(), node->info.ExtTable, QStringLiteral("CoreTable"), &properties);
    // A bound table that cannot be read leaves the core fields listed, silently.
    if (!st && node->info.ExtTable.isEmpty())
        msg::error(st.error().text());
}

void FormsTab::btnFieldPropsClick()
{
    JournalNode *node = m_tree ? m_tree->currentNode() : nullptr;
    if (!m_dm || !node || StringGrid3->currentRow() < 0)
        return;
    const int row = StringGrid3->currentRow() + StringGrid3->fixedRows();
    const QString field = StringGrid3->cells(0, row);
    if (field.isEmpty())
        return;
    const QString typeText = StringGrid3->cells(1, row);
    QStringList references;
    if (IsIntegerTypeText(typeText)) {
        const Result<QStringList> refs = ReferenceBindings(m_dm->connection());
        if (!refs) {
            msg::error(refs.error().text());
            return;
        }
        references = *refs;
    }
    const QString rootPath = RootPath(node);
    TConformDlg dialog(window());
    dialog.prepare(rootPath,
                   field,
                   typeText,
                   StringGrid3->cells(3, row),
                   StringGrid3->cells(4, row),
                   StringGrid3->cells(5, row),
                   references);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    const TConformDlg::Values v = dialog.values();
    const Status st = SaveFieldProperties(m_dm->connection(),
                                          {rootPath, field, v.rusName, v.refName, v.nextNum});
    m_dm->refreshConforms();
    if (!st) {
        msg::error(st.error().text());
        return;
    }
    StringGrid3->setCells(3, row, v.rusName);
    StringGrid3->setCells(4, row, v.refName);
    StringGrid3->setCells(5, row, v.nextNum > 0 ? QString::number(v.nextNum) : QString());
}

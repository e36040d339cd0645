/*
 * Provides the tab that binds an extension table to a journal node of the tree and edits that
 * table's columns. The handlers and UpdateFieldsPage do no work until attach has supplied
 * StructureOps. UpdateFieldsPage refreshes the tab for a given node. Creating binds a name to a
 * top-level node and its subtree, and creates the table if it is missing. Deleting removes the
 * binding and may drop a table that no journal names any more. The field buttons add a column
 * through TAddField or drop any column except RecID. Results go out through the extTableChanged,
 * statusMessage and fieldsChanged signals.
 */
#include "ui/structure/exttabletab.h"

#include "core/common/log.h"
#include "core/fields/journalfields.h"
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"
#include "ui/structure/fieldgrid.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/structure/taddfield.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/stringgrid.h"
#include "ui/widgets/widgetmessages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A new field's name is also checked against the columns of this table.
const QString kCoreTable = QStringLiteral("CoreTable");
}

ExtensionTableTab::ExtensionTableTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    QStyle *st = style();
    auto *layout = new QVBoxLayout(this);
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral(u"Таблица"), this));
    tblEdit = new QLineEdit(this);
    tblEdit->setObjectName(QStringLiteral("tblEdit"));
    tableRow->addWidget(tblEdit, 1);
    // Buttons with their captions beside the icons.
    auto captioned
        = [this, st](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
              auto *b = new QToolButton(this);
              b->setObjectName(QString::fromLatin1(name));
              b->setText(caption);
              b->setIcon(st->standardIcon(icon));
              b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
              b->setAutoRaise(true);
              return b;
          };
    bitbtn1 = captioned("bitbtn1", QStringLiteral(u"Создать"), QStyle::SP_FileDialogNewFolder);
    bitbtn3 = captioned("bitbtn3", QStringLiteral(u"Удалить"), QStyle::SP_TrashIcon);
    tableRow->addWidget(bitbtn1);
    tableRow->addWidget(bitbtn3);
    layout->addLayout(tableRow);

    auto *fieldsBox = new QGroupBox(QStringLiteral(u"Поля"), this);
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    StringGrid1 = new StringGrid(QStringLiteral("StringGrid1"), 3, 1, fieldsBox);
    StringGrid1->setColWidths({163, 140, 81});
    fieldsLayout->addWidget(StringGrid1, 1);
    auto *fieldButtons = new QHBoxLayout;
    AddFldBtn = makeToolButton(QStringLiteral("AddFldBtn"),
                               QStringLiteral(u"Добавит поле"),
                               st->standardIcon(QStyle::SP_FileIcon),
                               fieldsBox);
    delFldBtn = makeToolButton(QStringLiteral("delFldBtn"),
                               QStringLiteral(u"Удалить поле"),
                               st->standardIcon(QStyle::SP_DialogDiscardButton),
                               fieldsBox);
    fieldButtons->addWidget(AddFldBtn);
    fieldButtons->addWidget(delFldBtn);
    fieldButtons->addStretch(1);
    fieldsLayout->addLayout(fieldButtons);
    layout->addWidget(fieldsBox, 1);

    connect(bitbtn1, &QToolButton::clicked, this, &ExtensionTableTab::BitBtn1Click);
    connect(bitbtn3, &QToolButton::clicked, this, &ExtensionTableTab::BitBtn3Click);
    connect(AddFldBtn, &QToolButton::clicked, this, &ExtensionTableTab::AddFldBtnClick);
    connect(delFldBtn, &QToolButton::clicked, this, &ExtensionTableTab::DelFldBtnClick);

    // Nothing is selected at first: the tab is switched off.
    EnableFields(false);
    // Creating needs a top-level node, so the button stays off until showNoTable finds one.
    bitbtn1->setEnabled(false);
}

void ExtensionTableTab::attach(Connection &connection,
                               StructureOps &ops,
                               const TSQLWords &tokens,
                               JournalTreePanel *tree)
{
    // Kept as plain pointers; nothing in this tab deletes them.
    m_connection = &connection;
    m_ops = &ops;
    m_tokens = &tokens;
    m_tree = tree;
}

JournalNode *ExtensionTableTab::node() const
{
    // Null while no tree panel is attached.
    return m_tree ? m_tree->currentNode() : nullptr;
}

void ExtensionTableTab::EnableFields(bool on)
{
    // bitbtn3 is switched together with the field controls; showTable then narrows it to top-level
    // nodes.
    for (QWidget *w : {static_cast<QWidget *>(StringGrid1),
                       static_cast<QWidget *>(AddFldBtn),
                       static_cast<QWidget *>(delFldBtn),
                       static_cast<QWidget *>(bitbtn3)})
        w->setEnabled(on);
    setWindowColour(StringGrid1, on);
}

void ExtensionTableTab::showNoTable(JournalNode *node)
{
    EnableFields(false);
    clearGrid(*StringGrid1);
    // Only a top-level node may get a table, so only for such a node is the name editable and
    // creating allowed.
    const bool top = node && node->isTopLevel();
    bitbtn1->setEnabled(top);
    tblEdit->setReadOnly(!top);
}

void ExtensionTableTab::showTable(JournalNode *node, const QString &table)
{
    tblEdit->setText(table);
    // The shown table is the one the field commands alter: its name is not
    // edited while it is shown.
    tblEdit->setReadOnly(true);
    bitbtn1->setEnabled(false);
    EnableFields(true);
    bitbtn3->setEnabled(node && node->isTopLevel());
}

void ExtensionTableTab::UpdateFieldsPage(JournalNode *node)
{
    tblEdit->clear();
    clearGrid(*StringGrid1);
    if (!node || !m_ops) {
        showNoTable(nullptr);
        return;
    }
    const QString table = node->info.ExtTable;
    if (!table.isEmpty()) {
        Status st;
        const Result<bool> exists = TableExist(table, *m_connection);
        if (!exists)
            st = exists.error();
        else if (*exists)
            st = FillGrid(*StringGrid1, *m_ops, table, QString());
        // All three must hold: the existence check ran, the table exists, and its fields were
        // loaded into the grid.
        if (st && exists && *exists) {
            showTable(node, table);
            return;
        }
        // Only an error clears the node's ExtTable and tells the tree and listeners. A table
        // reported as absent with no error leaves st set, skips this and keeps the name on the
        // node.
        if (!st) {
            qCDebug(lcJadmin) << "extension table" << table << st.error().text();
            node->info.ExtTable.clear();
            if (m_tree)
                m_tree->tree().notifyChanged(node);
            emit extTableChanged(QString());
        }
    }
    // Reached when there is no table name, when the table is absent, or after an error.
    showNoTable(node);
}

void ExtensionTableTab::BitBtn1Click()
{
    JournalNode *n = node();
    if (!n || !m_ops || !n->isTopLevel())
        return;
    const QString name = tblEdit->text();
    if (name.isEmpty())
        return;
    // The name is checked before anything touches the database.
    if (Status st = checkExtTableName(name); !st) {
        msg::show(st.error());
        return;
    }
    StructureOps &ops = *m_ops;
    Status st;
    // An existing table is reused, and only the binding is written.
    if (!ops.UTExist(name))
        st = ops.CreateUT(name);
    if (st)
        st = ops.UpdateMags(n->info.FullPath, n->text, name);
    if (st) {
        // The tree is changed only after the binding was written, so an earlier failure leaves it
        // as it was.
        setExtTableOfSubtree(m_tree->tree(), n, name);
        st = FillGrid(*StringGrid1, ops, name, QString());
    }
    if (!st) {
        qCDebug(lcJadmin) << "binding" << name << st.error().text();
        // Whichever of the steps failed, the user sees this same message; the actual error text
        // goes only to the debug log.
        msg::error(QStringLiteral(u"Таблица с таким именем существует"));
        emit statusMessage(QStringLiteral(u"Таблица не добавлена"));
        return;
    }
    showTable(n, name);
    emit extTableChanged(name);
    emit statusMessage(QStringLiteral(u"Таблица  добавлена"));
    emit fieldsChanged();
}

namespace {

/// Drops an extension table no journal names any more, after asking:
/// " Таблица T не привязана к другим журналам. Удалить?" ("Внимание", OK and
/// Cancel). Nothing is asked while a journal still names it.
Status UTclear(StructureOps &ops, const QString &table)
{
    const Result<bool> unbound = ops.UTUnbound(table);
    if (!unbound)
        return unbound.error();
    // An error from the check is returned. A table that is still bound, or an answer of Cancel,
    // returns success and keeps the table.
    if (!*unbound
        || !msg::ask(msg::kWarning,
                     QStringLiteral(u" Таблица ") + table
                         + QStringLiteral(u" не привязана к другим журналам. Удалить?")))
        return {};
    return ops.DeleteUT(table);
}

} // namespace

void ExtensionTableTab::BitBtn3Click()
{
    // The question comes before the node and the table name are checked, so it is asked even when
    // nothing will happen.
    if (!msg::ask(msg::kWarning, QStringLiteral(u" Удалить привязку таблицы к журналу?")))
        return;
    JournalNode *n = node();
    const QString table = tblEdit->text();
    if (!n || !m_ops || table.isEmpty())
        return;
    StructureOps &ops = *m_ops;
    // An empty table name removes the node's binding.
    Status st = ops.UpdateMags(n->info.FullPath, n->text, QString());
    if (st) {
        setExtTableOfSubtree(m_tree->tree(), n, QString());
        emit extTableChanged(QString());
        // The tree and listeners already see the table as unbound at this point. If dropping the
        // table then fails, the error box appears, but the binding stays removed.
        st = UTclear(ops, table);
    }
    if (!st) {
        qCDebug(lcJadmin) << "unbinding" << table << st.error().text();
        msg::error(QStringLiteral(u"Таблица  не найдена"));
        emit statusMessage(QStringLiteral(u"Невозможно удалить таблицу"));
        return;
    }
    tblEdit->clear();
    showNoTable(n);
    emit statusMessage(QStringLiteral(u"Таблица  удалена"));
    emit fieldsChanged();
}

void ExtensionTableTab::AddFldBtnClick()
{
    if (!m_ops)
        return;
    StructureOps &ops = *m_ops;
    const QString table = tblEdit->text().trimmed();
    // The dialog's name check looks in the shown table first, and an error or a match there ends
    // it. Otherwise it looks in kCoreTable. With no table shown, only kCoreTable is checked.
    TAddField dialog(
        [&ops, table](const QString &name) -> Result<bool> {
            if (!table.isEmpty()) {
                const Result<bool> inTable = FieldExistsInTable(ops, table, name);
                if (!inTable || *inTable)
                    return inTable;
            }
            return FieldExistsInTable(ops, kCoreTable, name);
        },
        window());
    // Nothing is altered when no table is shown, even after OK.
    if (runDialog(&dialog) != QDialog::Accepted || table.isEmpty())
        return;
    const TAddField::Values v = dialog.values();
    // The column's type comes from the dialog's type index and size, with the SQL words passed to
    // attach.
    if (Status st
        = ops.AlterUT(addFieldAlteration(table, v.name, v.typeIndex, v.size, *m_tokens), {}, {});
        !st) {
        msg::error(st.error().text());
        return;
    }
    // The fields are read again, and the last one in the list is appended to the grid instead of
    // refilling the whole grid.
    const Result<QList<TableField>> fields = tableFields(ops, table);
    if (!fields) {
        msg::error(fields.error().text());
    } else if (!fields->isEmpty()) {
        const TableField &f = fields->last();
        // The grid keeps one blank row at its end. The field goes into that row when it is empty,
        // or into a new row otherwise, and the count leaves a blank row again. Example: with 1
        // fixed row and 3 rows whose row 2 is blank, the field lands in row 2 and the count
        // becomes 4.
        int row = StringGrid1->gridRowCount() - 1;
        if (row < StringGrid1->fixedRows() || !StringGrid1->cells(0, row).isEmpty())
            row = StringGrid1->gridRowCount();
        StringGrid1->setCells(0, row, f.name);
        StringGrid1->setCells(1, row, f.typeText());
        StringGrid1->setCells(2, row, f.sizeText());
        StringGrid1->setGridRowCount(row + 2);
    }
    // Emitted even when reading the fields back failed, since the column was already added.
    emit fieldsChanged();
}

void ExtensionTableTab::DelFldBtnClick()
{
    // Asked before checking that a row is selected or that attach has run.
    if (!msg::ask(msg::kDeletion, QStringLiteral(u"Поле будет удалено")))
        return;
    if (!m_ops || StringGrid1->currentRow() < 0)
        return;
    // The fixed rows are added to currentRow() to get the row index that cells() takes.
    const QString field
        = StringGrid1->cells(0, StringGrid1->currentRow() + StringGrid1->fixedRows());
    if (field.isEmpty())
        return;
    // The key that ties the table to the records stays, in any spelling.
    if (field.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0) {
        msg::error(QStringLiteral(u"Поле RecID  удалять нельзя"));
        return;
    }
    StructureOps &ops = *m_ops;
    const QString table = tblEdit->text().trimmed();
    JournalNode *n = node();
    const QString path = n ? n->info.FullPath : QString();
    // With no current node the path is empty. The drop then runs without a path, and no property
    // rows are removed afterwards.
    Status st = ops.AlterUT(TableAlteration::dropColumn(table, field), field, path);
    if (st) {
        // The column is gone by now: a property row of the family left behind
        // only keeps a caption nobody shows, so it does not fail the command.
        if (!path.isEmpty())
            ignoreResult(ops.DeleteConforms(RootPath(path), field),
                         "the column is dropped; a leftover property row is inert");
        // The grid is refilled from the table, so it shows what the drop left.
        st = FillGrid(*StringGrid1, ops, table, QString());
    }
    if (st)
        emit statusMessage(QStringLiteral(u"Поле удалено "));
    else
        msg::error(QStringLiteral(u"Невозможно удалить поле ") + field + QLatin1Char('\n')
                   + st.error().text());
    // Emitted whether or not the drop succeeded.
    emit fieldsChanged();
}

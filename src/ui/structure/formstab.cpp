/*
 * Builds and runs the forms tab of the structure page: a grid of the journal's available fields
 * with their stored properties, and a list of the journal's stored edit forms, list forms and
 * reports with commands to add, edit, test, rename and delete them. attach must run first, because
 * every command returns early while m_ops is null. UpdateFormsPage refills both parts for a
 * journal. m_rowNodes and m_rowForms run parallel to the list's rows, and commands look up the
 * selected row's journal and form there. One designer window at a time is kept in m_designer. The
 * list's height is saved, then restored once the splitter has its real size.
 */
#include "ui/structure/formstab.h"

#include "core/common/settings.h"
#include "core/fields/fieldproperties.h"
#include "core/journal/journaltree.h"
#include "core/journal/structureops.h"
#include "core/records/records.h"
#include "core/sql/dataset.h"
#include "core/sql/fieldtypes.h"
#include "core/storedforms/formslist.h"
#include "core/storedforms/tdbstream.h"
#include "ui/designer/tdesignform.h"
#include "ui/forms/formhost.h"
#include "ui/formwizard/tcrtform.h"
#include "ui/reports/trepname.h"
#include "ui/reports/treps.h"
#include "ui/structure/fieldgrid.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/structure/tconformdlg.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/stringgrid.h"
#include "ui/widgets/widgetmessages.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

FormsTab::FormsTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet4"));
    QStyle *st = style();
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    m_split = split;
    // The filter lets applyListHeight run on the splitter's resize and show events.
    split->installEventFilter(this);

    auto *fieldsBox = new QGroupBox(QStringLiteral(u"Доступные поля"), split);
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    // Seven columns, matching what FillGrid writes: name, type, size, Russian name, reference,
    // next number and the rights mark.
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
    btnPermissionsField = makeToolButton(QStringLiteral("btnPermissionsField"),
                                         QStringLiteral(u"Права доступа"),
                                         st->standardIcon(QStyle::SP_DialogApplyButton),
                                         fieldsBox);
    fieldButtons->addWidget(btnPermissionsField);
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
    // Rows of this grid are indexed the same way as m_rowNodes and m_rowForms, which FillFormsList
    // keeps in step with it.
    StringGrid2 = new StringGrid(QStringLiteral("StringGrid2"), 1, 0, gbFormsList);
    StringGrid2->setColWidths({319});
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont listFont = StringGrid2->font();
    listFont.setPixelSize(12);
    StringGrid2->setFont(listFont);
    listLayout->addWidget(StringGrid2, 1);
    auto *formButtons = new QHBoxLayout;
    AddFormBtn = makeToolButton(QStringLiteral("AddFormBtn"),
                                QStringLiteral(u"Добавить форму"),
                                st->standardIcon(QStyle::SP_FileIcon),
                                gbFormsList);
    DelFormBtn = makeToolButton(QStringLiteral("DelFormBtn"),
                                QStringLiteral(u"Удалить форму"),
                                st->standardIcon(QStyle::SP_TrashIcon),
                                gbFormsList);
    btnRenameForm = makeToolButton(QStringLiteral("btnRenameForm"),
                                   QStringLiteral(u"Переименовать"),
                                   st->standardIcon(QStyle::SP_FileDialogInfoView),
                                   gbFormsList);
    EditFormBtn = makeToolButton(QStringLiteral("EditFormBtn"),
                                 QStringLiteral(u"Изменить форму"),
                                 st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                 gbFormsList);
    LookFormBtn = makeToolButton(QStringLiteral("LookFormBtn"),
                                 QStringLiteral(u"Тест"),
                                 st->standardIcon(QStyle::SP_MediaPlay),
                                 gbFormsList);
    for (QToolButton *b : {AddFormBtn, DelFormBtn, btnRenameForm, EditFormBtn, LookFormBtn})
        formButtons->addWidget(b);
    formButtons->addStretch(1);
    listLayout->addLayout(formButtons);
    layout->addWidget(split);
    // The list keeps its height when the window grows.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);

    connect(AddFormBtn, &QToolButton::clicked, this, &FormsTab::AddFormBtnClick);
    connect(EditFormBtn, &QToolButton::clicked, this, &FormsTab::EditFormBtnClick);
    connect(LookFormBtn, &QToolButton::clicked, this, &FormsTab::LookFormBtnClick);
    connect(DelFormBtn, &QToolButton::clicked, this, &FormsTab::DelFormBtnClick);
    connect(btnRenameForm, &QToolButton::clicked, this, &FormsTab::btnRenameFormClick);
    // Called only after all list buttons exist, because it switches them; with no journal it
    // leaves one empty row and the buttons other than Add disabled.
    FillFormsList(nullptr);
    connect(btnFieldProps, &QToolButton::clicked, this, &FormsTab::btnFieldPropsClick);
    connect(actFieldProps, &QAction::triggered, this, &FormsTab::btnFieldPropsClick);
    // The permission menu item and button only emit fieldPermissionsRequested; this tab does not
    // act on them itself.
    connect(actFieldPermissions, &QAction::triggered, this, &FormsTab::fieldPermissionsRequested);
    connect(btnPermissionsField, &QToolButton::clicked, this, &FormsTab::fieldPermissionsRequested);
    connect(StringGrid3, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The row under the pointer becomes the selected row first.
        const int row = StringGrid3->rowAt(pos.y());
        if (row >= 0)
            StringGrid3->setCurrentCell(row, 0);
        FieldsMenu->popup(StringGrid3->viewport()->mapToGlobal(pos));
    });
}

// Keeps pointers to ops, the CONFORMS dataset and the tree panel, so these must outlive the tab;
// reports and forms are stored by assignment.
void FormsTab::attach(StructureOps &ops,
                      Dataset *conforms,
                      const ReportSources &reports,
                      const forms::JournalData &forms,
                      JournalTreePanel *tree)
{
    m_ops = &ops;
    m_conforms = conforms;
    m_reports = reports;
    m_forms = forms;
    m_tree = tree;
}

void FormsTab::UpdateFormsPage(JournalNode *node)
{
    // The forms list is refilled even for a null journal, which empties it; the field grid is
    // refilled only when there is a journal and attach has run.
    FillFormsList(node);
    if (!node || !m_ops)
        return;
    // The root path selects the family's CONFORMS and NEXTNUMS rows; the journal's own path is
    // used for the rights mark.
    const FieldPropertyColumns properties {RootPath(node), node->info.FullPath, m_conforms};
    const Status st = FillGrid(
        *StringGrid3, *m_ops, node->info.ExtTable, QStringLiteral("CoreTable"), &properties);
    // A bound table that cannot be read leaves the core fields listed, silently.
    if (!st && node->info.ExtTable.isEmpty())
        msg::error(st.error().text());
}

// Opens TConformDlg for the selected field with its type and current property cells. The answer is
// saved under the family's root path, and the grid cells are updated only when the save succeeds.
void FormsTab::btnFieldPropsClick()
{
    JournalNode *node = m_tree ? m_tree->currentNode() : nullptr;
    if (!m_ops || !node || StringGrid3->currentRow() < 0)
        return;
    const int row = StringGrid3->currentRow() + StringGrid3->fixedRows();
    const QString field = StringGrid3->cells(0, row);
    if (field.isEmpty())
        return;
    const QString typeText = StringGrid3->cells(1, row);
    QStringList references;
    // The reference bindings are read only for an integer type text; for other types the dialog
    // gets an empty list, and a failed read stops the command before the dialog opens.
    if (isIntegerTypeText(typeText)) {
        const Result<QStringList> refs = ReferenceBindings(m_ops->connection());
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
    const Status st = saveFieldProperties(m_ops->connection(),
                                          {rootPath, field, v.rusName, v.refName, v.nextNum});
    // The data module's CONFORMS copy is refreshed whether or not the save succeeded, and before
    // the error is shown.
    m_ops->hooks().refreshConforms();
    if (!st) {
        msg::error(st.error().text());
        return;
    }
    StringGrid3->setCells(3, row, v.rusName);
    StringGrid3->setCells(4, row, v.refName);
    // A next number of 0 or less leaves the cell empty; 15 is shown as "15".
    StringGrid3->setCells(5, row, v.nextNum > 0 ? QString::number(v.nextNum) : QString());
}

// --- The forms list ---

void FormsTab::FillFormsList(JournalNode *node)
{
    // Saved before the reset so the same row can be selected again afterwards.
    const int selected = StringGrid2->currentRow();
    StringGrid2->setGridRowCount(1);
    StringGrid2->setCells(0, 0, QString());
    // One null entry for the one empty row: both vectors always hold one entry per grid row, and
    // the last row is the empty spare row.
    m_rowNodes = {nullptr};
    m_rowForms = {std::nullopt};
    AddFormBtn->setEnabled(true);
    for (QToolButton *b : {DelFormBtn, btnRenameForm, EditFormBtn, LookFormBtn})
        b->setEnabled(false);
    if (node && m_ops) {
        // Kinds are queried in this order, so edit forms come first and reports last. A failed
        // query shows its error and stops, leaving the kinds read so far in the list.
        for (FormKind kind : {FormKind::EditForm, FormKind::ListForm, FormKind::Report}) {
            const Result<Rows> rows
                = m_ops->OpenUFormQuery(node->info.FullPath, static_cast<int>(kind));
            if (!rows) {
                msg::error(rows.error().text());
                break;
            }
            for (qsizetype i = 0; i < rows->count(); ++i) {
                // The spare row is filled and a new spare row with null entries is appended.
                // Starting from a count of 1, the first form fills row 0 and the count becomes 2;
                // the second fills row 1 and the count becomes 3.
                const int last = StringGrid2->gridRowCount() - 1;
                const QString name = rows->text(i, QStringLiteral("FormName"));
                StringGrid2->setCells(0, last, formsListRowText(node->text, kind, name));
                m_rowNodes[last] = node;
                // Edit and list forms go by the name of one blank (which a
                // CHAR column may hand back as ""); a report by its own name,
                // NULL kept as the empty name.
                m_rowForms[last]
                    = FormsListEntry {kind, kind == FormKind::Report ? name : QStringLiteral(" ")};
                StringGrid2->setGridRowCount(last + 2);
                StringGrid2->setCells(0, last + 1, QString());
                m_rowNodes.append(nullptr);
                m_rowForms.append(std::nullopt);
            }
        }
    }
    // True when at least one form is listed besides the spare row; an empty list is switched off
    // and greyed.
    const bool filled = StringGrid2->gridRowCount() > 1;
    StringGrid2->setEnabled(filled);
    setWindowColour(StringGrid2, filled);
    for (QToolButton *b : {DelFormBtn, btnRenameForm, EditFormBtn, LookFormBtn})
        b->setEnabled(filled);
    if (selected >= 0 && selected < StringGrid2->rowCount())
        StringGrid2->setCurrentCell(selected, 0);
}

// Null when the tree has no selected journal or the current row is out of range; the spare row's
// entry is null too, so commands on it do nothing.
JournalNode *FormsTab::selectedFormNode() const
{
    const int row = StringGrid2->currentRow();
    if (!m_tree || !m_tree->selectedNode() || row < 0 || row >= m_rowNodes.size())
        return nullptr;
    return m_rowNodes.at(row);
}

// Goes through selectedFormNode first, so it is empty whenever that is null.
std::optional<FormsListEntry> FormsTab::selectedForm() const
{
    if (!selectedFormNode())
        return std::nullopt;
    const int row = StringGrid2->currentRow();
    return row < m_rowForms.size() ? m_rowForms.at(row) : std::nullopt;
}

void FormsTab::AddFormBtnClick()
{
    JournalNode *node = m_tree ? m_tree->selectedNode() : nullptr;
    if (!node || !m_ops)
        return;
    // The wizard is created once and reused. Its callbacks open the designer marked modified,
    // since a new form is not stored yet, and refill the list when the report designer closes.
    if (!m_wizard) {
        m_wizard = new TCrtForm(m_reports, *m_ops, window());
        m_wizard->setWindowFlag(Qt::Window);
        m_wizard->openDesigner = [this](const TCrtForm::Journal &journal,
                                        FormKind kind,
                                        std::unique_ptr<dfm::Component> root) {
            openDesigner(journal.path, journal.extTable, kind, std::move(root), true);
        };
        m_wizard->reportDesignerClosed
            = [this] { FillFormsList(m_tree ? m_tree->selectedNode() : nullptr); };
    }
    m_wizard->start({node->info.FullPath, node->info.ExtTable});
}

TDesignForm *FormsTab::designer() const
{
    return m_designer.data();
}

void FormsTab::EditFormBtnClick()
{
    JournalNode *node = selectedFormNode();
    const std::optional<FormsListEntry> form = selectedForm();
    if (!node || !form || !m_ops)
        return;
    // A report opens in the report designer over a user query of the journal's fields. Any other
    // form is read from the database and parsed before it reaches the form designer.
    if (form->kind == FormKind::Report) {
        // The designer needs the journal's fields, not its rows.
        UserQueryOptions options;
        options.objectFilter = QStringLiteral("CORETEBLE.RECID=0");
        if (Status st = m_forms.records->OpenUserQuery(RecordJournal::of(node->info), options);
            !st) {
            msg::error(st.error().text());
            return;
        }
        TReps reps(m_reports);
        reps.setJournal(node->info.FullPath, node->info.ExtTable);
        // A report that cannot be loaded ends the command without a message here.
        if (!reps.loadStored(form->name))
            return;
        reps.RestrictDatasets();
        // The static storedReport flag is raised only for the length of the Design call.
        TReps::storedReport() = true;
        reps.Design(window());
        TReps::storedReport() = false;
        // Refilled because designing may have stored changes to the report.
        FillFormsList(m_tree->selectedNode());
        return;
    }
    TDBStream stream;
    if (Status st
        = stream.LoadForm(m_ops->connection(), node->info.FullPath, form->name, form->kind);
        !st) {
        msg::error(st.error().text());
        return;
    }
    Result<std::unique_ptr<dfm::Component>> root = readStoredForm(stream.data());
    if (!root) {
        msg::error(root.error().text());
        return;
    }
    openDesigner(node->info.FullPath, node->info.ExtTable, form->kind, std::move(*root), false);
}

// Builds the designer's target: the database, the path, the kind, and callbacks for the record
// fields, the column captions and the preview. The main window is hidden while the designer is
// open; on close it is shown again and the list is refilled.
void FormsTab::openDesigner(const QString &path,
                            const QString &extTable,
                            FormKind kind,
                            std::unique_ptr<dfm::Component> root,
                            bool modified)
{
    // One designer at a time: while one is open, a request only brings it forward, and the new
    // root is dropped when this returns.
    if (m_designer) {
        m_designer->raise();
        m_designer->activateWindow();
        return;
    }
    TDesignForm::Target target;
    target.db = &m_ops->connection();
    target.path = path;
    target.kind = kind;
    // The fields of the journal's records, read without rows.
    target.recordFields = [records = m_forms.records, path, ext = extTable]() {
        QList<formdesign::RecordFieldInfo> fields;
        UserQueryOptions options;
        options.structureOnly = true;
        if (!records->OpenUserQuery(RecordJournal {path, ext}, options))
            return fields;
        for (const DatasetField &f : records->recordDataset()->fields()) {
            // Short, int, long long, double, date and time fields get true, false in the second
            // and third members; date-time gets true, true; any other type gets false, false.
            switch (f.type.id()) {
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Double:
            case QMetaType::QDate:
            case QMetaType::QTime:
                fields.append({f.name, true, false});
                break;
            case QMetaType::QDateTime:
                fields.append({f.name, true, true});
                break;
            default:
                fields.append({f.name, false, false});
            }
        }
        // The structure-only dataset is closed again once its fields have been read.
        records->recordDataset()->close();
        return fields;
    };
    // Captions of new columns: the field's RUSNAME in the family's top journal.
    const QString top = path.section(QLatin1Char('`'), 0, 0) + QLatin1Char('`');
    target.rusName = [ops = m_ops, top](const QString &field) {
        const Result<Rows> r = ops->connection().select(
            QStringLiteral("SELECT RUSNAME FROM CONFORMS WHERE FULLPATH=? AND FIELDNAME=?"),
            {top, field});
        // A failed query or a field with no row gives an empty caption.
        return r && r->count() > 0 ? r->text(0, QStringLiteral("RUSNAME")).trimmed() : QString();
    };
    // The designed form on the journal's records, read-only.
    target.preview = [data = m_forms, panel = QPointer<JournalTreePanel>(m_tree), path](
                         std::unique_ptr<dfm::Component> form, QWidget *parent) -> TUForm * {
        const JournalTree *tree = panel ? &panel->tree() : nullptr;
        const JournalNode *node = tree ? FindNodeByPath(tree->firstNode(), path) : nullptr;
        if (!node) {
            msg::error(QStringLiteral(u"Журнал %1 не найден").arg(path));
            return nullptr;
        }
        return forms::previewJournalForm(data, tree, *node, std::move(form), parent);
    };
    auto *designer = new TDesignForm(target);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    // A root the designer cannot attach deletes the designer again, and m_designer stays as it
    // was.
    if (!designer->Attach(std::move(root))) {
        delete designer;
        return;
    }
    m_designer = designer;
    // A new form is not stored yet: closing the designer asks first.
    if (modified)
        designer->setModified(true);
    QWidget *main = window();
    connect(designer, &TDesignForm::closed, this, [this, main] {
        if (main)
            main->show();
        FillFormsList(m_tree ? m_tree->selectedNode() : nullptr);
    });
    designer->showMaximized();
    if (main)
        main->hide();
}

// Test runs a report as a preview; any other form runs read-only on the journal of the selected
// row.
void FormsTab::LookFormBtnClick()
{
    JournalNode *node = selectedFormNode();
    const std::optional<FormsListEntry> form = selectedForm();
    if (!node || !form || !m_ops)
        return;
    if (form->kind == FormKind::Report) {
        // The report of the current journal, over its records and those below it.
        JournalNode *current = m_tree->selectedNode();
        TReps reps(m_reports);
        reps.setJournal(current->info.FullPath, current->info.ExtTable);
        if (reps.loadStored(form->name))
            reps.Preview(window());
        return;
    }
    // Edit and list forms run through forms::runJournalForm with the tab's stored form data and
    // the panel's tree.
    forms::runJournalForm(m_forms, &m_tree->tree(), *node, form->kind, form->name, window());
}

void FormsTab::DelFormBtnClick()
{
    JournalNode *node = selectedFormNode();
    if (!node || !m_ops)
        return;
    // The question comes before the form is read, so a cancelled question touches nothing.
    if (!msg::ask(QStringLiteral(u"Удаление"), QStringLiteral(u"Удалить форму ? ")))
        return;
    const std::optional<FormsListEntry> form = selectedForm();
    if (!form)
        return;
    if (Status st
        = deleteStoredForm(m_ops->connection(), node->info.FullPath, form->kind, form->name);
        !st) {
        msg::error(st.error().text());
        return;
    }
    // UpdateFormsPage refills both the list and the field grid, not only the list.
    UpdateFormsPage(node);
}

void FormsTab::btnRenameFormClick()
{
    JournalNode *node = selectedFormNode();
    const std::optional<FormsListEntry> form = selectedForm();
    // Only a report can be renamed; for any other kind the command does nothing.
    if (!node || !form || form->kind != FormKind::Report || !m_ops)
        return;
    TRepName dialog(window());
    dialog.setReportName(form->name);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    const QString newName = dialog.reportName().trimmed();
    // An empty name or the unchanged name stores nothing.
    if (newName.isEmpty() || newName == form->name)
        return;
    if (Status st = RenameReport(m_ops->connection(), node->info.FullPath, form->name, newName);
        !st) {
        msg::error(st.error().text());
        return;
    }
    FillFormsList(node);
}

void FormsTab::restoreListHeight()
{
    // A missing or non-positive stored height becomes 0, meaning no height is pending.
    const int height = settings::formsListHeight().value_or(0);
    m_pendingListHeight = height > 0 ? height : 0;
    applyListHeight();
}

void FormsTab::applyListHeight()
{
    // A pending height is used only once the splitter is visible, and the wait continues until it
    // has room.
    if (m_pendingListHeight <= 0 || !m_split->isVisible())
        return;
    const QList<int> sizes = m_split->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    // Wait until the splitter has room for the list and the fields above it.
    if (total <= m_pendingListHeight)
        return;
    const int height = m_pendingListHeight;
    // Cleared before use, so later resizes keep the sizes the user sets. With a total of 600 and a
    // pending height of 200, the sizes become {400, 200}; with a total of 180, the height stays
    // pending.
    m_pendingListHeight = 0;
    m_split->setSizes({total - height, height});
}

bool FormsTab::eventFilter(QObject *watched, QEvent *event)
{
    // The stored height applies once the splitter has its real size.
    if (watched == m_split && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        applyListHeight();
    // The event is always passed on after the check.
    return QWidget::eventFilter(watched, event);
}

void FormsTab::saveListHeight() const
{
    // A list never shown keeps the height it was given.
    const int height = m_pendingListHeight > 0 ? m_pendingListHeight : gbFormsList->height();
    settings::setFormsListHeight(height);
}

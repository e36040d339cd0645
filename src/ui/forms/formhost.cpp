/*
 * Builds and runs the forms of journal records. It finds a form tree for a record's journal path
 * and builds it with a set of services: the record dataset, dataset lookup, save, sign, the
 * equipment picker and lookups. It then binds the dataset to the form's controls, with the
 * journal's field rights and the fields' visibility. SetUDataSet does the binding and EditRecord,
 * runJournalForm and previewJournalForm all call it after the form is built. EditRecord also adds
 * the session button panel, takes the edit lock, runs the modal dialog and releases the lock.
 * previewJournalForm shows a read-only copy of the rows that lives as long as the form.
 */
#include "ui/forms/formhost.h"

#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/forms/controlclasses.h"
#include "core/forms/formbinding.h"
#include "core/journal/journaltree.h"
#include "core/records/records.h"
#include "core/records/recordsign.h"
#include "core/sql/dataset.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/formbuttons.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/tpicdialog.h"
#include "ui/forms/tuform.h"
#include "ui/refs/teqrefform.h"
#include "ui/sign/tfrmsignature.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QApplication>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeView>

namespace forms {

namespace {

// Fields of the record dataset: the path of the journal a record belongs to, and the record's id.
const QString kFullPath = QStringLiteral("FULLPATH");
const QString kRecId = QStringLiteral("RECID");
constexpr int kPanelHeight = 41;

/// The node of a path, or null.
const JournalNode *nodeOf(const JournalTree *tree, const QString &path)
{
    // A null tree or an empty path gives null without searching the tree.
    if (!tree || path.isEmpty())
        return nullptr;
    return FindNodeByPath(tree->firstNode(), path);
}

// An unknown path still yields a journal carrying that path, with default info, so callers can
// save or sign against it.
RecordJournal journalOf(const JournalTree *tree, const QString &path)
{
    if (const JournalNode *node = nodeOf(tree, path))
        return RecordJournal::of(node->info);
    return RecordJournal {path, {}};
}

// Gives false for a closed or empty dataset, a missing or null RECID, and also when the RecSigned
// query fails, so a query error counts as unsigned.
bool recordSigned(Connection &connection, const Dataset &dataset)
{
    if (!dataset.isOpen() || dataset.isEmpty() || !dataset.hasField(kRecId))
        return false;
    const QVariant recId = dataset.value(kRecId);
    if (recId.isNull())
        return false;
    const Result<bool> isSigned = RecSigned(connection, recId.toLongLong());
    return isSigned && *isSigned;
}

/// An integer property as the control of the component has it.
qint64 intOf(const dfm::Component &component, QStringView name, qint64 fallback)
{
    // A missing property or a value that is not an integer gives the fallback.
    const dfm::Value *v = effectiveProperty(component, name);
    const std::optional<qint64> i = v ? v->toInteger() : std::nullopt;
    return i ? *i : fallback;
}

/// The client size a form's tree gives (ClientWidth/Height, else the outer
/// size less the frame).
QSize clientSizeOf(const dfm::Component &root)
{
    // A stored client value wins; only an outer value without a client one has the frame taken
    // off, e.g. Width 500 with frame f gives 500 − f; neither gives 0.
    auto side = [&root](QStringView client, QStringView outer, int frame) {
        if (!root.hasProperty(client) && root.hasProperty(outer))
            return intOf(root, outer, 0) - frame;
        return intOf(root, client, 0);
    };
    return QSize(static_cast<int>(side(u"ClientWidth", u"Width", TUForm::kFrameWidth)),
                 static_cast<int>(side(u"ClientHeight", u"Height", TUForm::kFrameHeight)));
}

/// `base`, or `base` with a number when the tree already has that name.
QString freeName(const dfm::Component &root, const QString &base)
{
    // Tries base, base1, base2 … until no component has the name, e.g. "CancelButton" and
    // "CancelButton1" taken gives "CancelButton2".
    QString name = base;
    for (int i = 1; root.findChild(name); ++i)
        name = base + QString::number(i);
    return name;
}

/// True when the tree has a component of the class.
bool hasClass(const dfm::Component &root, QStringView className)
{
    // Visits the whole tree without stopping early; class names compare case-insensitively.
    bool found = false;
    root.forEach([&](const dfm::Component &c, int) {
        if (c.className().compare(className, Qt::CaseInsensitive) == 0)
            found = true;
    });
    return found;
}

/// Adds the session's button panel to an edit form's tree before the form is
/// built: a bottom panel 41 high without bevels (the form made that much
/// taller) holding "Запись", "Отмена" and "ЭЦП".
void addSessionButtons(dfm::Component &root)
{
    // The size is read before Height is removed, since clientSizeOf falls back to the outer size;
    // the form is then sized by client values, e.g. client 400×300 becomes ClientHeight 341 with
    // the panel's Top at 300.
    const QSize client = clientSizeOf(root);
    setStoredProperty(root, QStringLiteral("AutoScroll"), dfm::Value::boolean(false));
    root.removeProperty(u"Height");
    root.setProperty(QStringLiteral("ClientWidth"), dfm::Value::integer(client.width()));
    root.setProperty(QStringLiteral("ClientHeight"),
                     dfm::Value::integer(client.height() + kPanelHeight));
    root.setName(QStringLiteral("frmEditRec"));
    root.setProperty(QStringLiteral("BorderStyle"), dfm::Value::ident(QStringLiteral("bsDialog")));
    root.setProperty(QStringLiteral("FormStyle"), dfm::Value::ident(QStringLiteral("fsNormal")));

    // Names are made unique against the whole tree, not just the panel, so a form's own
    // "pnlEditRec" stays untouched.
    dfm::Component *panel
        = root.addChild(QStringLiteral("TPanel"), freeName(root, QStringLiteral("pnlEditRec")));
    panel->setProperty(QStringLiteral("Left"), dfm::Value::integer(0));
    panel->setProperty(QStringLiteral("Top"), dfm::Value::integer(client.height()));
    panel->setProperty(QStringLiteral("Width"), dfm::Value::integer(client.width()));
    panel->setProperty(QStringLiteral("Height"), dfm::Value::integer(kPanelHeight));
    panel->setProperty(QStringLiteral("Align"), dfm::Value::ident(QStringLiteral("alBottom")));
    panel->setProperty(QStringLiteral("BevelOuter"), dfm::Value::ident(QStringLiteral("bvNone")));
    panel->setProperty(QStringLiteral("BevelInner"), dfm::Value::ident(QStringLiteral("bvNone")));
    panel->setProperty(QStringLiteral("Caption"), dfm::Value::string(QString()));

    // A form that has its own "Запись" or "Отмена" keeps it: the session adds
    // only the buttons the form lacks, so that no button appears twice.
    if (!hasClass(root, u"TCancelButton")) {
        const QString cancelName = freeName(root, QStringLiteral("CancelButton"));
        dfm::Component *cancel = panel->addChild(QStringLiteral("TCancelButton"), cancelName);
        // The new button's Width, or 80 when it has none; Cancel sits 4 from the right edge, e.g.
        // width 400 gives Left 316.
        const qint64 cancelWidth = intOf(*cancel, u"Width", 80);
        cancel->setProperty(QStringLiteral("Left"),
                            dfm::Value::integer(client.width() - cancelWidth - 4));
        cancel->setProperty(QStringLiteral("Top"), dfm::Value::integer(8));
    }
    if (!hasClass(root, u"TOKButton")) {
        dfm::Component *ok = panel->addChild(QStringLiteral("TOKButton"),
                                             freeName(root, QStringLiteral("OKButton")));
        const qint64 okWidth = intOf(*ok, u"Width", 80);
        // OK is placed left of Cancel using its own width twice, e.g. 400 − 160 − 8 = 232, so OK
        // spans 232..312 with a 4-pixel gap before Cancel at 316.
        ok->setProperty(QStringLiteral("Left"),
                        dfm::Value::integer(client.width() - 2 * okWidth - 8));
        ok->setProperty(QStringLiteral("Top"), dfm::Value::integer(8));
    }
    // The sign button gets no position here; it keeps whatever the button class gives it.
    if (!hasClass(root, u"TSignButton"))
        panel->addChild(QStringLiteral("TSignButton"),
                        freeName(root, QStringLiteral("SignButton")));
}

} // namespace

std::optional<QString>
equipmentDropDown(TEQRefForm &picker, QWidget *anchor, int minWidth, const QString &currentPath)
{
    // Without an anchor the picker keeps its position and size; with one it drops below the
    // anchor's bottom-left, at least minWidth wide.
    if (anchor) {
        picker.move(anchor->mapToGlobal(QPoint(0, anchor->height())));
        picker.resize(qMax(minWidth, picker.width()), picker.height());
    }
    // Clearing first keeps an earlier pick from showing when the path is empty or not found.
    picker.TreeView1->clearSelection();
    if (EquipmentNode *node = currentPath.isEmpty()
                                  ? nullptr
                                  : FindNodeByPath(picker.tree().firstNode(), currentPath)) {
        QModelIndex index = picker.model()->indexFromNode(node);
        // The view may show a sort/filter proxy, whose rows differ from the source model's, so the
        // index must be mapped before use.
        if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(picker.TreeView1->model()))
            index = proxy->mapFromSource(index);
        picker.TreeView1->setCurrentIndex(index);
        picker.TreeView1->scrollTo(index);
    }
    // The drop-down flag is set only while the dialog runs and is reset whether or not it was
    // accepted.
    picker.setInDropDown(true);
    const int result = runDialog(&picker);
    picker.setInDropDown(false);
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QList<EquipmentNode *> chosen = picker.selectedNodes();
    // Cancel gives nullopt, while accepting with nothing selected gives an empty path, which
    // callers can tell apart.
    return chosen.isEmpty() ? QString() : chosen.first()->info.FullPath;
}

QString JournalRights(const JournalTree *tree, const QString &path)
{
    // An unknown path gives empty rights.
    const JournalNode *node = nodeOf(tree, path);
    return node ? node->info.Permissions : QString();
}

void SetUDataSet(TUForm &form, Dataset *dataset, const QString &effectiveRights, bool isSigned)
{
    FormDataSource *source = form.formDataSource();
    // A null dataset unbinds the source and the form's controls.
    if (!dataset) {
        source->setDataset(nullptr);
        bindDataSource(form, nullptr);
        return;
    }
    // The source is disabled while the rights are applied and the dataset is swapped, then
    // enabled. A closed dataset stays bound, but no control is set up.
    source->setEnabled(false);
    applyFieldRights(*dataset, effectiveRights);
    source->setDataset(dataset);
    source->setEnabled(true);
    if (!dataset->isOpen())
        return;

    const bool designing = form.formServices().designing;
    // Each control is handled by kind: grids get the source, column components take field
    // visibility, and data-aware controls are bound to their field.
    for (FormControl *c : form.controls()) {
        const ControlKind kind = c->controlClass().kind;
        if (kind == ControlKind::Grid || kind == ControlKind::ListGrid) {
            c->setDataSource(source);
            // Items of a Columns collection have no component of their own:
            // their view columns take the field's visibility.
            if (auto *grid = dynamic_cast<FormGrid *>(c)) {
                const QList<GridColumnDef> &columns = grid->columns();
                for (int i = 0; i < columns.size(); ++i) {
                    // Columns with a component are set in the GridColumn branch below, and columns
                    // without a field are left as they are; a column is hidden only outside design
                    // mode.
                    const DatasetField *f = columns[i].column || columns[i].field.isEmpty()
                                                ? nullptr
                                                : dataset->field(columns[i].field);
                    if (f)
                        grid->view()->setColumnHidden(i, !designing && !f->visible);
                }
            }
            continue;
        }
        if (kind == ControlKind::GridColumn) {
            auto *column = static_cast<GridColumn *>(c);
            const DatasetField *f = dataset->field(column->fieldName());
            // Unlike the other branches, the column takes the field's visibility even in design
            // mode.
            if (f && !column->fieldName().isEmpty())
                column->setShown(f->visible);
            continue;
        }
        if (!c->isDataAware() || !c->widget())
            continue;
        const QString name = c->dataField();
        DatasetField *f = name.isEmpty() ? nullptr : dataset->field(name);
        // A field found under a differently spelled name counts as missing: the control loses its
        // field and its widget is disabled.
        if (!f || f->name != name) {
            c->setDataField(QString());
            c->widget()->setEnabled(false);
            continue;
        }
        c->setDataSource(source);
        // On a signed record, the fields that freezesWhenSigned picks become read-only on the
        // dataset field itself, not just in the widget.
        if (isSigned && freezesWhenSigned(f->name, dataset->value(f->name)))
            f->readOnly = true;
        if (!designing)
            c->widget()->setVisible(f->visible);
    }
}

void SetUDataSet(const JournalData &data, const JournalTree *tree, TUForm &form, Dataset *dataset)
{
    if (!dataset) {
        SetUDataSet(form, nullptr, QString(), false);
        return;
    }
    QString path;
    // The path comes from the current record's FULLPATH, so an empty dataset gets empty rights.
    if (dataset->isOpen() && !dataset->isEmpty() && dataset->hasField(kFullPath))
        path = dataset->value(kFullPath).toString();
    SetUDataSet(form, dataset, JournalRights(tree, path), recordSigned(*data.connection, *dataset));
}

FormServices journalFormServices(const JournalData &data,
                                 const JournalTree *tree,
                                 const RecordJournal &journal,
                                 QWidget *parent)
{
    // The callbacks copy data and keep tree as a raw pointer, so the tree must outlive the form
    // that holds these services.
    FormServices services;
    services.records = data.records->recordDataset();
    services.findDataset = [data](const QString &reference) -> Dataset * {
        // Only the part after the last dot names the dataset, e.g. "Module.qryX" looks up "qryX";
        // with no dataset callback it gives null.
        const qsizetype dot = reference.lastIndexOf(QLatin1Char('.'));
        return data.dataset ? data.dataset(dot >= 0 ? reference.mid(dot + 1) : reference) : nullptr;
    };
    // The guarded pointer becomes null once the parent is destroyed, so the callbacks never pass a
    // dangling parent.
    QPointer<QWidget> owner(parent);
    services.editRecord
        = [data, tree, owner](Dataset &dataset) { EditRecord(data, tree, dataset, owner); };
    services.saveRecord = [data, tree, journal]() {
        // A record keeps the journal it belongs to: save it for its own one.
        const Dataset &records = *data.records->recordDataset();
        const QString path = records.isOpen() && records.hasField(kFullPath)
                                 ? records.value(kFullPath).toString()
                                 : QString();
        // An empty FULLPATH or one equal to the session's journal saves under that journal; any
        // other path is resolved through the tree.
        return data.records->UsrModify(
            path.isEmpty() || path == journal.path ? journal : journalOf(tree, path));
    };
    // A null record id does nothing; the journal comes from the record dataset's current FULLPATH.
    services.signRecord = [data, tree, owner](const QVariant &recId, int uid) {
        if (recId.isNull())
            return;
        const QString path = data.records->recordDataset()->value(kFullPath).toString();
        openSignatureDialog(
            *data.connection, *data.records, journalOf(tree, path), recId.toLongLong(), uid, owner);
    };
    // The picker of the references page, loaded at session start.
    if (TEQRefForm *picker = parent ? parent->window()->findChild<TEQRefForm *>() : nullptr) {
        QPointer<TEQRefForm> guarded(picker);
        services.pickEquipment = [guarded](QWidget *anchor,
                                           int minWidth,
                                           const QString &current) -> std::optional<QString> {
            // Once the picker is destroyed the callback gives nullopt, just as a cancelled pick
            // does.
            if (!guarded)
                return std::nullopt;
            return equipmentDropDown(*guarded, anchor, minWidth, current);
        };
    }
    services.lookupItems
        = [](const Dataset &dataset, const QString &field) { return LookupItems(dataset, field); };
    services.choosePicture = [owner]() { return choosePicture(owner); };
    services.uid = kCurrentUser;
    return services;
}

void EditRecord(const JournalData &data, const JournalTree *tree, Dataset &dataset, QWidget *parent)
{
    // A closed or empty dataset opens nothing.
    if (!dataset.isOpen() || dataset.isEmpty())
        return;
    const QString path = dataset.value(kFullPath).toString();
    auto found = FindJournalForm(*data.connection, path, QString(), FormKind::EditForm);
    if (!found) {
        msg::show(found.error());
        return;
    }
    std::unique_ptr<dfm::Component> root = std::move(*found);
    // The buttons are added to the tree before building, so they become controls of the built
    // form.
    addSessionButtons(*root);
    FormServices services = journalFormServices(data, tree, journalOf(tree, path), parent);
    // The form's own controls act on the record being edited.
    services.records = &dataset;
    auto built = buildForm(std::move(root), services, parent);
    if (!built) {
        msg::error(built.error().text());
        return;
    }
    std::unique_ptr<TUForm> form = std::move(*built);
    form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    SetUDataSet(data, tree, *form, &dataset);

    const QVariant recId = dataset.hasField(kRecId) ? dataset.value(kRecId) : QVariant();
    // The mode follows the dataset's writability and the record id, and sets the window title.
    const EditMode mode = chooseEditMode(!dataset.isReadOnly(), recId);
    form->setWindowTitle(editModeCaption(mode));
    bool locked = false;
    if (mode == EditMode::Edit) {
        const qint64 id = recId.toLongLong();
        // A failed lookup or a lock already held stops the session before the dialog, with nothing
        // to release.
        const auto lock = findEditLock(*data.connection, id);
        if (!lock) {
            msg::error(lock.error().text());
            return;
        }
        if (*lock) {
            msg::error(editLockMessage(**lock));
            return;
        }
        // The history entry takes the lock; locked is set only after it succeeds, so only a lock
        // this session took is released.
        if (const auto taken = data.records->InsertHistory(id, historykind::kLocked); !taken) {
            msg::error(taken.error().text());
            return;
        }
        locked = true;
    }
    // In view mode every OK button is hidden; otherwise the dataset enters edit, and a failure
    // there is reported but the dialog still runs.
    if (mode == EditMode::View) {
        // Every "Запись" goes, the form's own as well as the session's.
        for (FormControl *c : form->controls()) {
            if (dynamic_cast<TOKButton *>(c))
                c->widget()->hide();
        }
    } else if (Status st = dataset.edit(); !st) {
        msg::error(st.error().text());
    }

    const int result = runDialog(form.get());
    // A dialog that is not accepted cancels the dataset's edit; an accepted one leaves it as the
    // form's buttons left it.
    if (result != QDialog::Accepted)
        dataset.cancel();
    if (locked) {
        // The lock is released whatever the result; a failure here is only reported.
        if (Status st = releaseEditLock(*data.connection, recId.toLongLong()); !st)
            msg::error(st.error().text());
    }
}

void installRecordViewer(const JournalData &data,
                         std::function<const JournalTree *()> tree,
                         QWidget *owner)
{
    // The viewer does nothing once the owner is gone; the tree getter is called at each open, so
    // the current tree is used.
    QPointer<QWidget> guard(owner);
    TfrmSignature::setRecordViewer(
        [data, tree = std::move(tree), guard](Dataset &record, const QString &) {
            if (!guard)
                return;
            // The record is made read-only before EditRecord, which passes its writability to
            // chooseEditMode.
            record.setReadOnly(true);
            // The editor opens over the active modal window, if any, so it sits above the dialog
            // that asked for it.
            QWidget *parent = QApplication::activeModalWidget();
            EditRecord(data, tree ? tree() : nullptr, record, parent ? parent : guard.data());
        });
}

TUForm *runJournalForm(const JournalData &data,
                       const JournalTree *tree,
                       const JournalNode &journal,
                       FormKind kind,
                       const QString &name,
                       QWidget *parent)
{
    // Other kinds give null without a message.
    if (kind != FormKind::EditForm && kind != FormKind::ListForm)
        return nullptr;
    const RecordJournal rj = RecordJournal::of(journal.info);
    // The journal's query is opened before the form is looked up, so the form binds to its fresh
    // rows.
    if (Status st = data.records->OpenUserQuery(rj); !st) {
        msg::error(st.error().text());
        return nullptr;
    }
    auto found = FindJournalForm(*data.connection, rj.path, name, kind);
    if (!found) {
        msg::show(found.error());
        return nullptr;
    }
    auto built = buildForm(std::move(*found), journalFormServices(data, tree, rj, parent), parent);
    if (!built) {
        msg::error(built.error().text());
        return nullptr;
    }
    std::unique_ptr<TUForm> form = std::move(*built);
    Dataset &records = *data.records->recordDataset();
    SetUDataSet(data, tree, *form, &records);
    // A list form is shown non-modal and deletes itself on close; ownership passes to Qt and the
    // caller gets the pointer.
    if (kind == FormKind::ListForm) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return form.release();
    }
    // An edit form runs modal and null is returned; edit mode starts only on a non-empty, writable
    // dataset.
    if (!records.isEmpty() && !records.isReadOnly()) {
        if (Status st = records.edit(); !st)
            msg::error(st.error().text());
    }
    if (runDialog(form.get()) != QDialog::Accepted)
        records.cancel();
    return nullptr;
}

TUForm *previewJournalForm(const JournalData &data,
                           const JournalTree *tree,
                           const JournalNode &journal,
                           std::unique_ptr<dfm::Component> root,
                           QWidget *parent)
{
    // A null tree gives null before any query is opened.
    if (!root)
        return nullptr;
    const RecordJournal rj = RecordJournal::of(journal.info);
    if (Status st = data.records->OpenUserQuery(rj); !st) {
        msg::error(st.error().text());
        return nullptr;
    }
    // A copy of the rows: the preview neither holds nor changes GRQuery, which
    // the designer reopens for its field lists.
    const Dataset &source = *data.records->recordDataset();
    // The rows are copied by value, and a record number below zero becomes 0 in the copy.
    QList<QVariantList> rows;
    rows.reserve(source.recordCount());
    const int columns = int(source.fields().size());
    for (int r = 0; r < source.recordCount(); ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(source.valueRef(r, c));
        rows.append(std::move(row));
    }
    const int current = qMax(source.recNo(), 0);
    // Without a parent: it goes after the form that shows it, not before.
    auto *records = new Dataset(QStringLiteral("PreviewRecords"));
    records->loadRows(source.fields(), std::move(rows));
    records->moveTo(current);
    records->setReadOnly(true);

    FormServices services = journalFormServices(data, tree, rj, parent);
    services.records = records;
    // Save and sign are cleared so the preview can neither write nor sign.
    services.saveRecord = {};
    services.signRecord = {};
    auto built = buildForm(std::move(root), services, parent);
    if (!built) {
        delete records;
        msg::error(built.error().text());
        return nullptr;
    }
    TUForm *form = built->release();
    // The records go once the form and its controls are gone.
    QObject::connect(form, &QObject::destroyed, records, &QObject::deleteLater);
    form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The title is marked as a read-only preview.
    form->setWindowTitle(form->windowTitle() + QStringLiteral(u" — просмотр, только чтение"));
    SetUDataSet(data, tree, *form, records);
    form->show();
    form->raise();
    return form;
}

} // namespace forms

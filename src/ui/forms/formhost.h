#pragma once

#include "core/storedforms/tdbstream.h"
#include "ui/forms/formcontrol.h"

#include <QString>

#include <functional>
#include <memory>

class Connection;
class Dataset;
class JournalNode;
class JournalRecords;
class JournalTree;
class QWidget;
class TEQRefForm;
class TUForm;
struct RecordJournal;

/// The form host: stored forms bound to a journal's records with the rights
/// of the journal, and the record editing session.
namespace forms {

/// What the form runtime uses of the session: the connection, the record
/// operations (a journal's forms show their record dataset, `GRQuery`) and
/// the datasets stored forms name by component name ("GRQuery", "RefDS" +
/// table), found by `dataset` (null when there is none).
struct JournalData
{
    Connection *connection = nullptr;
    JournalRecords *records = nullptr;
    std::function<Dataset *(const QString &name)> dataset;
};

/// The effective rights text of the journal at `path` in the tree; empty
/// when the tree is null or has no such journal (every field is then hidden
/// and read-only).
QString JournalRights(const JournalTree *tree, const QString &path);

/// Binds a form to a dataset (`SetUDataSet`), or unbinds it when `dataset`
/// is null: applies `effectiveRights` to the dataset's fields from its
/// current record, gives the form's data source the dataset and binds every
/// data-aware control and grid to it. A control whose DataField names no
/// field of the dataset (letter case counts) loses its field for this run
/// and is disabled; the others take their field's visibility. In a signed
/// record (`isSigned`) the filled fields shown by controls become read-only,
/// except STATE and S_STATE.
void SetUDataSet(TUForm &form, Dataset *dataset, const QString &effectiveRights, bool isSigned);

/// SetUDataSet with the rights of the record's journal taken from the tree
/// and the signature state (`RecSigned`) read from the database.
void SetUDataSet(const JournalData &data, const JournalTree *tree, TUForm &form, Dataset *dataset);

/// The equipment picker as the drop-down of an equipment field: shown
/// modally below `anchor`, at least `minWidth` wide, with the node of
/// `currentPath` current; the path of the first chosen node when closed with
/// OK (empty when none is chosen), nothing when dismissed.
std::optional<QString>
equipmentDropDown(TEQRefForm &picker, QWidget *anchor, int minWidth, const QString &currentPath);

/// The services the controls of a journal's form use: GRQuery as the record
/// dataset, the session's datasets by name, the record editing session,
/// saving through UsrModify for `journal`, the signature dialog, and the
/// equipment picker of the window of `parent` when it has one.
FormServices journalFormServices(const JournalData &data,
                                 const JournalTree *tree,
                                 const RecordJournal &journal,
                                 QWidget *parent);

/// The record editing session (`EditRecord`) on the current record of
/// `dataset`: the journal's edit form with the "Запись", "Отмена" and "ЭЦП"
/// buttons, in create, edit (locked against other sessions) or view mode,
/// run modally; returns when it is closed. Changes not saved are cancelled
/// and the lock is released whatever the result.
void EditRecord(const JournalData &data,
                const JournalTree *tree,
                Dataset &dataset,
                QWidget *parent);

/// Installs the record window of "Что подписано" in the signature dialog:
/// the signed record, read-only, in its journal's edit form (the record
/// editing session in view mode). Once `owner` (the main window) is gone the
/// window shows nothing.
void installRecordViewer(const JournalData &data,
                         std::function<const JournalTree *()> tree,
                         QWidget *owner);

/// The test run of a stored form of a journal ("Тест" of the forms list):
/// opens the records of the journal and the journals below it in GRQuery and
/// binds the form to them. An edit form (kind 1) is shown modally with the
/// current record in edit state (cancelled unless closed with OK) and null
/// is returned; a list form (kind 2) is shown without waiting and returned
/// (it frees itself when closed). Errors are shown; then null is returned.
TUForm *runJournalForm(const JournalData &data,
                       const JournalTree *tree,
                       const JournalNode &journal,
                       FormKind kind,
                       const QString &name,
                       QWidget *parent);

/// The look at a form being designed ("Просмотр на записях"): the form of
/// `root` built as the runtime builds it and bound, with the journal's
/// rights, to a read-only copy of the records of `journal` and the journals
/// below it, current record first. Nothing is stored and no record changes:
/// the editors refuse input, "Запись" only closes and "ЭЦП" signs nothing.
/// Shown without waiting and returned (it frees itself and its records when
/// closed); errors are shown, then null is returned.
TUForm *previewJournalForm(const JournalData &data,
                           const JournalTree *tree,
                           const JournalNode &journal,
                           std::unique_ptr<dfm::Component> root,
                           QWidget *parent);

} // namespace forms

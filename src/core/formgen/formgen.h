#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"
#include "core/sql/fieldtypes.h"
#include "core/storedforms/tdbstream.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class JournalRecords;
class StructureOps;

/// Forms generated from a journal's fields: what the form creation wizard
/// and `jadmin-cli form generate` make, an edit form or a list form.
namespace formgen {

/// The control family a field's data type calls for.
enum class FieldKind : int {
    None = 0, ///< no control
    Text = 1,
    Number = 2,
    LongText = 4,
    Picture = 5,
    Boolean = 6,
    Date = 13,
    Time = 23,
    DateTime = 33,
};

/// The kind of a data type: strings are text up to 160 bytes of data and
/// long text beyond.
FieldKind fieldKindOf(FieldType type, int dataSize);

/// True for the types a total may be computed over (the pick list of the
/// summary grid): small integer, integer, word, float, currency, date,
/// time, date-time.
bool isSummableType(FieldType type);

/// One field of the journal's record query.
struct RecordField
{
    QString name; ///< as the query spells it
    FieldType type = FieldType::Unknown;
    int size = 0; ///< data size (fieldDataSize)
};

/// What the wizard reads of a journal before building a form.
struct JournalFields
{
    /// Every field of the record query, in the query's order.
    QList<RecordField> record;
    /// The names offered for a form ("Все доступные поля").
    QStringList available;
    /// The fields a total may be computed over ("Имя поля" of the summary grid).
    QStringList summable;
    /// Fields numbered automatically for the family (a NEXTNUMS row with NextNum > 0).
    QStringList numbered;
    /// RUSNAME of the family's field properties by field name in upper case.
    QHash<QString, QString> rusNames;

    /// The field of a name (letter case ignored), or null.
    const RecordField *field(const QString &name) const;
    /// The caption of a field (`FieldDisplayName`).
    QString displayName(const QString &field) const;
};

/// Fills `available` and `summable` from `record`: E_OBJECT, FULLPATH and
/// RECID are left out, and every field X (but OBJECT) whose looked-up text
/// "S_" + X or "E_" + X is there; FULLDESCRIPTION goes to the second place.
void offerFields(JournalFields &fields);

/// Reads the fields of a journal: opens the record dataset of `records`
/// (`GRQuery`) for the journal without rows, takes the types of the core and
/// extension columns from the catalogue (through `ops`), closes the dataset;
/// the numbered fields and field captions of the family. An extension table
/// that cannot be read is an error.
Result<JournalFields> readJournalFields(JournalRecords &records,
                                        StructureOps &ops,
                                        const QString &path,
                                        const QString &extTable);

/// The options of a list form's grid ("Параметры таблицы").
struct GridOptions
{
    bool autoFilter = true; ///< "Автофильтр"
    bool grouping = true; ///< "Группировки"
    bool autoSearch = true; ///< "Автопоиск"
    bool rowAutoHeight = true; ///< "Автоперенос в строках"
    bool summaries = false; ///< "Итоги"
};

/// One row of the summary grid: the total under the column of the form's
/// n-th name.
struct SummaryRow
{
    QString column; ///< "Столбец": the name the row belongs to
    QString field; ///< "Имя поля": the field totalled; empty for none
    QString format; ///< "Формат "
    std::optional<int> type; ///< "Тип итогов": 0 none .. 5 average; empty for none
};

/// The texts of the summary types 0 to 5.
const QStringList &summaryTypeTexts();
/// The pick list of the summary format.
const QStringList &summaryFormats();

/// What a form is made of.
struct FormRequest
{
    FormKind kind = FormKind::EditForm; ///< edit form or list form
    QStringList names; ///< "Поля в форме", in order
    GridOptions options; ///< list forms
    /// Summary rows paired with `names` by position (list forms); missing
    /// rows count as empty.
    QList<SummaryRow> summaries;
};

/// Checks a request against a journal's fields: an empty choice, a name
/// the record query does not have, a summary over a field it does not have
/// and a summary type outside 0 to 5 are refused.
Status checkRequest(const JournalFields &fields, const FormRequest &request);

/// The size a label takes for a caption when it wraps at word ends (each
/// word that does not fit beside the one before starts a line), at least
/// 20 pixels wide.
using LabelMeasure = std::function<QSize(const QString &caption)>;
/// The measure of the forms' font ("MS Sans Serif", 11 pixels) where fonts
/// can be read (a GUI application); a fixed estimate of 7 pixels a
/// character and 13 a line elsewhere.
LabelMeasure defaultLabelMeasure();

/// Builds the form of a request from a journal's fields: the component tree
/// of a form host (TUForm) with its controls, or the refusal of checkRequest.
/// `measure` sizes the labels of edit forms and widens a list form's column
/// (70 pixels) where its caption needs more.
Result<std::unique_ptr<dfm::Component>> buildForm(const JournalFields &fields,
                                                  const FormRequest &request,
                                                  const LabelMeasure &measure = {});

/// Reads the journal's fields and builds the form (readJournalFields, then buildForm).
Result<std::unique_ptr<dfm::Component>> generateForm(JournalRecords &records,
                                                     StructureOps &ops,
                                                     const QString &path,
                                                     const QString &extTable,
                                                     const FormRequest &request,
                                                     const LabelMeasure &measure = {});

} // namespace formgen

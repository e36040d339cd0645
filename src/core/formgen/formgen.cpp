/*
 * Builds form component trees for a journal's records. readJournalFields collects each record
 * field with its declared type, the fields offered for forms and summaries, the numbered fields
 * and the field captions. buildForm turns these and a FormRequest into an edit form or a list
 * form, after checkRequest has confirmed that every chosen name has a record field. EditBuilder
 * lays out one labelled row per name inside a scroll box, choosing the editor class from the name
 * prefix and field kind. buildList adds one or two grid columns per name, widens them for captions
 * and summary footers, and moves FULLDESCRIPTION to the front. A LabelMeasure sizes captions,
 * using fixed per-character estimates when there is no GUI application.
 */
#include "core/formgen/formgen.h"

#include "core/fields/journalfields.h"
#include "core/formdesign/autocolumns.h"
#include "core/forms/controlclasses.h"
#include "core/forms/floatformat.h"
#include "core/journal/journalpath.h"
#include "core/journal/structureops.h"
#include "core/records/records.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

namespace formgen {

namespace {

/// The width of the data texts of numbered and fixed fields.
constexpr int kDataTextWidth = 300;

using dfm::Component;
using dfm::Value;

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QStringList recordNames(const JournalFields &fields)
{
    QStringList names;
    for (const RecordField &f : fields.record)
        names << f.name;
    return names;
}

/// The name a chosen name is shown through: OBJECT through E_OBJECT when the
/// records have that field.
QString boundName(const JournalFields &fields, const QString &name)
{
    // The comparison is case-sensitive, so only upper-case OBJECT is redirected.
    if (name == QLatin1String("OBJECT") && fields.field(QStringLiteral("E_OBJECT")))
        return QStringLiteral("E_OBJECT");
    return name;
}

/// The name without a leading "S_" or "E_": the field whose caption it shows.
QString displayBase(const QString &name)
{
    // The prefix test is case-sensitive, so a lower-case s_ or e_ prefix is kept.
    if (name.startsWith(QLatin1String("S_")) || name.startsWith(QLatin1String("E_")))
        return name.mid(2);
    return name;
}

void set(Component &c, const char *name, const Value &v)
{
    c.setProperty(QLatin1String(name), v);
}

Value ident(const char *name)
{
    return Value::ident(QLatin1String(name));
}

// Every control and grid column refers to this component by the name aStyleController.
Component *addStyleController(Component &root)
{
    Component *s = root.addChild(QStringLiteral("TdxEditStyleController"),
                                 QStringLiteral("aStyleController"));
    set(*s, "BorderStyle", ident("xbsFlat"));
    return s;
}

// --- Edit form ---

struct EditBuilder
{
    const JournalFields &fields;
    const LabelMeasure &measure;
    // Set by build before any control is added; control() and dataText() add their children to it.
    Component *box = nullptr;
    // Advances with each control() call, so tab order follows creation order; labels and data
    // texts take none.
    int tabOrder = 0;

    // Adds a control of class cls at (left, y), sized from the registered class's construction
    // Width and Height. When the class or a value is unknown, it uses 121 by 21. The control is
    // bound to field and styled by aStyleController.
    Component *control(const char *cls, const QString &name, const QString &field, int left, int y)
    {
        Component *c = box->addChild(QLatin1String(cls), name);
        const forms::ControlClass *info = forms::controlClass(QString::fromLatin1(cls));
        const Value *w = info ? info->construction.value(u"Width") : nullptr;
        const Value *h = info ? info->construction.value(u"Height") : nullptr;
        set(*c, "Left", Value::integer(left));
        set(*c, "Top", Value::integer(y));
        set(*c, "Width", Value::integer(w ? w->toInteger().value_or(121) : 121));
        set(*c, "Height", Value::integer(h ? h->toInteger().value_or(21) : 21));
        set(*c, "TabOrder", Value::integer(tabOrder++));
        set(*c, "DataField", Value::string(field));
        set(*c, "StyleController", ident("aStyleController"));
        return c;
    }

    /// The red read-only data text of numbered and fixed fields. It spans
    /// the editors' column (as wide as a date and time pair), so that a
    /// journal's full name shows whole rather than cut at 100 pixels.
    Component *dataText(const QString &name, const QString &field, int y)
    {
        Component *c = box->addChild(QStringLiteral("TDBText"), name);
        set(*c, "Left", Value::integer(110));
        set(*c, "Top", Value::integer(y));
        set(*c, "Width", Value::integer(kDataTextWidth));
        set(*c, "Height", Value::integer(17));
        set(*c, "Color", ident("clBtnFace"));
        set(*c, "DataField", Value::string(field));
        set(*c, "Font.Charset", ident("RUSSIAN_CHARSET"));
        set(*c, "Font.Color", ident("clRed"));
        set(*c, "Font.Height", Value::integer(-11));
        set(*c, "Font.Name", Value::string(QStringLiteral("MS Sans Serif")));
        set(*c, "Font.Style", Value::set({}));
        set(*c, "ParentColor", Value::boolean(false));
        set(*c, "ParentFont", Value::boolean(false));
        return c;
    }

    /// The value control of a name; null for none.
    Component *valueControl(const QString &name, const QString &editName, int n, int y)
    {
        const QString upper = name.toUpper();
        // The prefix checks come before any field lookup, so S_ and E_ names always get their
        // lookup editor whatever their type.
        if (name.startsWith(QLatin1String("S_")))
            return control("TdxDBLookupEdit", editName, name, 110, y);
        if (name.startsWith(QLatin1String("E_")))
            return control("TEQRefCombo", editName, name, 110, y);
        // A numbered field gets only a data text, never an editor.
        if (fields.numbered.contains(name, Qt::CaseInsensitive))
            return dataText(editName, name, y);
        // checkRequest has found every requested name; OBJECT mapped to E_OBJECT has already
        // returned through the E_ branch.
        const RecordField *f = fields.field(name);
        switch (fieldKindOf(f->type, f->size)) {
        case FieldKind::Text:
        case FieldKind::Number:
            // RECID gets neither editor nor text, and build gives it no label either.
            if (upper == QLatin1String("RECID"))
                return nullptr;
            if (upper == QLatin1String("FULLDESCRIPTION"))
                return dataText(editName, name, y);
            return control("TdxDBEdit", editName, name, 110, y);
        case FieldKind::LongText:
            return control("TdxDBMemo", editName, name, 110, y);
        case FieldKind::Date:
            // The registered date editor: a stored form names no other.
            return control("TdxDBDateEditEx", editName, name, 110, y);
        case FieldKind::Time: {
            Component *c = control("TdxDBTimeEditEx", editName, name, 110, y);
            set(*c, "Width", Value::integer(90));
            return c;
        }
        case FieldKind::DateTime: {
            // DATECREATE shows as a data text rather than editors.
            if (upper == QLatin1String("DATECREATE"))
                return dataText(editName, name, y);
            // A date-time takes two editors on one row, bound to the same field: the date at 110
            // and the time, named UsTime<n>, at 240. The date editor is returned, so the row
            // height comes from it.
            Component *date = control("TdxDBDateEditEx", editName, name, 110, y);
            set(*date, "SaveTime", Value::boolean(false));
            set(*date, "UseEditMask", Value::boolean(true));
            Component *time = control(
                "TdxDBTimeEditEx", QStringLiteral("UsTime") + QString::number(n), name, 240, y);
            set(*time, "Width", Value::integer(90));
            set(*time, "TimeEditFormat", ident("tfHourMin"));
            return date;
        }
        case FieldKind::Picture:
            return control("TdxDBGraphicEdit", editName, name, 110, y);
        case FieldKind::Boolean: {
            // The check box sits at 80 with an empty caption; the row's label carries the caption.
            Component *c = control("TdxDBCheckEdit", editName, name, 80, y);
            set(*c, "Caption", Value::string(QString()));
            return c;
        }
        case FieldKind::None:
            break;
        }
        return nullptr;
    }

    void build(Component &root, const QStringList &names)
    {
        addStyleController(root);
        // The scroll box gets the same 502 by 294 as the edit form's default client size in the
        // demo forms.
        box = root.addChild(QStringLiteral("TScrollBox"), QStringLiteral("ScrollBox1"));
        set(*box, "Left", Value::integer(0));
        set(*box, "Top", Value::integer(0));
        set(*box, "Width", Value::integer(502));
        set(*box, "Height", Value::integer(294));
        set(*box, "Align", ident("alClient"));
        set(*box, "TabOrder", Value::integer(0));
        // Rows start 5 pixels down and are 5 pixels apart.
        int y = 5;
        for (int i = 0; i < names.size(); ++i) {
            const int n = i + 1;
            const QString name = boundName(fields, names.at(i));
            int rowHeight = 0;
            if (name.toUpper() != QLatin1String("RECID")) {
                // The caption is taken from the base field, so E_OBJECT is captioned as OBJECT.
                const QString caption = fields.displayName(displayBase(name));
                const QSize size = measure(caption);
                Component *label
                    = box->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel%1").arg(n));
                set(*label, "Left", Value::integer(10));
                set(*label, "Top", Value::integer(y));
                set(*label, "Width", Value::integer(size.width()));
                set(*label, "Height", Value::integer(size.height()));
                set(*label, "Caption", Value::string(caption));
                set(*label, "WordWrap", Value::boolean(true));
                rowHeight = size.height();
            }
            // Each row is as tall as the taller of its label and its control. Example: a 13-pixel
            // label beside a 21-pixel editor at y 5 puts the next row at 5 + 21 + 5 = 31.
            if (Component *c = valueControl(name, QStringLiteral("UsEdit%1").arg(n), n, y))
                rowHeight = qMax(rowHeight, int(c->property(u"Height")->toInteger().value_or(0)));
            y += rowHeight + 5;
        }
    }
};

// --- List form ---

QStringList gridOptions(const char *property, std::initializer_list<const char *> add)
{
    // Starts from the registered TUGrid class's construction set for the property, drops
    // edgoEditing, adds each option in add at most once, and sorts the result.
    const forms::ControlClass *grid = forms::controlClass(u"TUGrid");
    QStringList set = grid->construction.elements(QString::fromLatin1(property));
    set.removeAll(QStringLiteral("edgoEditing"));
    for (const char *o : add) {
        if (!set.contains(QLatin1String(o)))
            set << QLatin1String(o);
    }
    set.sort();
    return set;
}

void buildList(const JournalFields &fields,
               const FormRequest &request,
               const LabelMeasure &measure,
               Component &root)
{
    const GridOptions &o = request.options;
    addStyleController(root);
    // Named UGrid, which is the name showBand in the demo forms looks up.
    Component *grid = root.addChild(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
    set(*grid, "Left", Value::integer(0));
    set(*grid, "Top", Value::integer(0));
    set(*grid, "Width", Value::integer(502));
    set(*grid, "Height", Value::integer(294));
    set(*grid, "Bands", Value::collection({dfm::CollectionItem {}}));
    set(*grid, "KeyField", Value::string(QStringLiteral("RECID")));
    set(*grid, "ShowGroupPanel", Value::boolean(o.grouping));
    set(*grid, "Align", ident("alClient"));
    set(*grid, "TabOrder", Value::integer(0));
    set(*grid, "Filter.Active", Value::boolean(o.autoFilter));
    set(*grid, "LookAndFeel", ident("lfFlat"));
    // edgoAutoSort is always added; edgoAutoSearch only when the request asks for it.
    QList<const char *> behaviour {"edgoAutoSort"};
    if (o.autoSearch)
        behaviour << "edgoAutoSearch";
    QStringList b = gridOptions("OptionsBehavior", {});
    for (const char *x : behaviour) {
        if (!b.contains(QLatin1String(x)))
            b << QLatin1String(x);
    }
    b.sort();
    set(*grid, "OptionsBehavior", Value::set(b));
    set(*grid, "OptionsDB", Value::set(gridOptions("OptionsDB", {"edgoLoadAllRecords"})));
    QStringList view = gridOptions("OptionsView", {"edgoRowSelect"});
    if (o.rowAutoHeight && !view.contains(QStringLiteral("edgoRowAutoHeight"))) {
        view << QStringLiteral("edgoRowAutoHeight");
        view.sort();
    }
    set(*grid, "OptionsView", Value::set(view));
    set(*grid, "ShowRowFooter", Value::boolean(true));
    set(*grid, "ShowSummaryFooter", Value::boolean(o.summaries));

    // Indexed by SummaryRow::type, which checkRequest keeps within 0 to 5; the same order as
    // summaryTypeTexts.
    static const char *const kSummaryTypes[]
        = {"cstNone", "cstSum", "cstMin", "cstMax", "cstCount", "cstAvg"};
    for (int i = 0; i < request.names.size(); ++i) {
        // RECID never becomes a column, and its summary slot at the same index is skipped with it.
        if (request.names.at(i).toUpper() == QLatin1String("RECID"))
            continue;
        const QString name = boundName(fields, request.names.at(i));
        const QString caption = fields.displayName(displayBase(name));
        const QString columnName = QStringLiteral("Cl") + name;
        const RecordField *f = fields.field(name);
        const int columnsBefore = grid->childCount();
        // Uses the declared type, so a date-time kept as text still splits into a date column and
        // a time column.
        if (f->type == FieldType::DateTime) {
            grid->addChild(formdesign::gridColumn(QStringLiteral("TdxDateColumnEx"),
                                                  name,
                                                  caption + QStringLiteral(u"(дата)"),
                                                  columnName + QStringLiteral("Date")));
            Component *time
                = grid->addChild(formdesign::gridColumn(QStringLiteral("TdxTimeColumnEx"),
                                                        name,
                                                        caption + QStringLiteral(u"(время)"),
                                                        columnName + QStringLiteral("Time")));
            set(*time, "TimeEditFormat", ident("tfHourMin"));
        } else if (name.startsWith(QLatin1String("E_"))) {
            grid->addChild(
                formdesign::gridColumn(QStringLiteral("TdxEQColumn"), name, caption, columnName));
        } else {
            grid->addChild(formdesign::gridColumn(
                QStringLiteral("TdxDBGridColumn"), name, caption, columnName));
        }
        // A caption wider than the column widens it (room for the margins,
        // the sort mark and the filter button).
        const int room = 18 + (o.autoFilter ? 14 : 0);
        for (int c = columnsBefore; c < grid->childCount(); ++c) {
            Component *column = grid->childAt(c);
            QString header = column->property(u"Caption")->toString();
            // Non-breaking spaces keep the header measured as one line, because the label measure
            // breaks lines at ordinary spaces.
            header.replace(QLatin1Char(' '), QChar(0x00A0));
            const int width = measure(header).width() + room;
            if (width > 70)
                set(*column, "Width", Value::integer(width));
        }
        // The summary goes on the last column added, which is the time column for a date-time.
        Component *last = grid->childAt(grid->childCount() - 1);
        // Summaries pair with request.names by index, including the index of any RECID name.
        if (i < request.summaries.size()) {
            const SummaryRow &row = request.summaries.at(i);
            // A row with no field or no type leaves the footer off that column.
            if (!row.field.isEmpty() && row.type) {
                set(*last, "SummaryFooterType", ident(kSummaryTypes[*row.type]));
                set(*last, "SummaryFooterField", Value::string(row.field));
                set(*last, "SummaryFooterFormat", Value::string(row.format));
                // The footer of a five-digit result shows whole.
                QString sample = forms::formatFloat(row.format, 99999);
                sample.replace(QLatin1Char(' '), QChar(0x00A0));
                const int width = measure(sample).width() + 12;
                // Compares against 70 when the column has no integer width.
                if (width > last->property(u"Width")->toInteger().value_or(70))
                    set(*last, "Width", Value::integer(width));
            }
        }
        // The test is case-sensitive; the last column added for FULLDESCRIPTION is moved to the
        // front.
        if (name == QLatin1String("FULLDESCRIPTION"))
            grid->moveChild(last, 0);
    }
}

} // namespace

FieldKind fieldKindOf(FieldType type, int dataSize)
{
    switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
        // Strings longer than 160 get a memo: size 161 is LongText, while 160 is Text.
        return dataSize > 160 ? FieldKind::LongText : FieldKind::Text;
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::AutoInc:
    case FieldType::VarBytes:
    case FieldType::TypedBinary:
    case FieldType::Largeint:
        return FieldKind::Number;
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::WideString:
        return FieldKind::LongText;
    case FieldType::Bytes:
    case FieldType::Blob:
    case FieldType::Graphic:
        return FieldKind::Picture;
    case FieldType::Boolean:
        return FieldKind::Boolean;
    case FieldType::Date:
        return FieldKind::Date;
    case FieldType::Time:
        return FieldKind::Time;
    case FieldType::DateTime:
        return FieldKind::DateTime;
    default:
        return FieldKind::None;
    }
}

bool isSummableType(FieldType type)
{
    // Date and time types count as summable alongside the listed numbers; BCD, Largeint and
    // AutoInc do not.
    switch (type) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return true;
    default:
        return false;
    }
}

Status checkRequest(const JournalFields &fields, const FormRequest &request)
{
    // Checks run in order, and the first failure is returned.
    if (request.kind != FormKind::EditForm && request.kind != FormKind::ListForm)
        return makeRefusal(QStringLiteral(u"Форма может быть только формой редактирования или "
                                          u"формой просмотра списком"));
    if (request.names.isEmpty())
        return makeRefusal(QStringLiteral(u"Не выбрано ни одного поля для формы"));
    for (const QString &name : request.names) {
        // Names are matched case-insensitively through field().
        if (!fields.field(name))
            return makeRefusal(QStringLiteral(u"В записях журнала нет поля \"%1\"").arg(name));
    }
    // Summary rows are checked only for list forms; an edit form's summaries are ignored.
    if (request.kind != FormKind::ListForm)
        return {};
    for (const SummaryRow &row : request.summaries) {
        if (!row.field.isEmpty() && !fields.field(row.field))
            return makeRefusal(
                QStringLiteral(u"В записях журнала нет поля итогов \"%1\"").arg(row.field));
        // An unset type passes; a set type must index the six summary types.
        if (row.type && (*row.type < 0 || *row.type > 5))
            return makeRefusal(QStringLiteral(u"Тип итогов должен быть числом от 0 до 5"));
    }
    return {};
}

const RecordField *JournalFields::field(const QString &name) const
{
    // A linear, case-insensitive search where the first match wins, so a later duplicate name is
    // never returned.
    for (const RecordField &f : record) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QString JournalFields::displayName(const QString &field) const
{
    // Captions are looked up in rusNames by the upper-cased field name and trimmed.
    return formdesign::FieldDisplayName(
        field, [this](const QString &f) { return rusNames.value(f.toUpper()).trimmed(); });
}

void offerFields(JournalFields &fields)
{
    // Both lists are cleared first so that a second call does not append duplicates.
    fields.available.clear();
    fields.summable.clear();
    const QStringList names = recordNames(fields);
    for (const RecordField &f : std::as_const(fields.record)) {
        // These three are never offered, in any case of their names.
        if (same(f.name, "E_OBJECT") || same(f.name, "FULLPATH") || same(f.name, "RECID"))
            continue;
        // A field that has a lookup twin among the record's names is left out.
        if (formdesign::HasLookupTwin(f.name, names))
            continue;
        fields.available << f.name;
        if (isSummableType(f.type))
            fields.summable << f.name;
        // Moves FULLDESCRIPTION into second place when it is not first: available A, B,
        // FULLDESCRIPTION becomes A, FULLDESCRIPTION, B.
        if (f.name == QLatin1String("FULLDESCRIPTION") && fields.available.size() > 1)
            fields.available.move(fields.available.size() - 1, 1);
    }
}

Result<JournalFields> readJournalFields(JournalRecords &records,
                                        StructureOps &ops,
                                        const QString &path,
                                        const QString &extTable)
{
    JournalFields out;
    UserQueryOptions options;
    options.structureOnly = true;
    Dataset &gr = *records.recordDataset();
    // A failure to open is kept in opened, which skips the table reads and the field loop; it is
    // returned only after the dataset is closed.
    Status opened = records.OpenUserQuery(RecordJournal {path, extTable}, options);
    // The column types as the tables declare them (a date-time kept as text
    // by the embedded database is still a date-time).
    QHash<QString, TableField> declared;
    // CORETABLE is read first, so when both tables declare a column, CORETABLE's type and size
    // win.
    QStringList tables {QStringLiteral("CORETABLE")};
    if (!extTable.trimmed().isEmpty())
        tables << extTable.trimmed();
    for (const QString &t : std::as_const(tables)) {
        if (!opened)
            break;
        Result<QList<TableField>> cols = tableFields(ops, t);
        if (!cols) {
            opened = cols.error();
            break;
        }
        for (const TableField &c : std::as_const(*cols)) {
            if (!declared.contains(c.name.toUpper()))
                declared.insert(c.name.toUpper(), c);
        }
    }
    if (opened) {
        for (const DatasetField &f : gr.fields()) {
            RecordField r;
            r.name = f.name;
            const auto it = declared.constFind(f.name.toUpper());
            // Calculated fields, and fields that no table declares, take the dataset's type and
            // size instead.
            if (it != declared.constEnd() && !f.calculated) {
                r.type = it->type;
                r.size = it->size;
            } else {
                r.type = fieldTypeOfMetaType(f.type);
                r.size = fieldDataSize(r.type, f.size);
            }
            out.record << r;
        }
    }
    // Closed on every path, whether opening or a table read failed or not.
    gr.close();
    if (!opened)
        return opened.error();
    offerFields(out);

    // Numbered fields and captions are read for RootPath(path) rather than for the path itself.
    const QString top = RootPath(path);
    Result<Rows> nums = ops.connection().select(
        QStringLiteral("select FieldName from NEXTNUMS where FullPath=? and NextNum>0"), {top});
    if (!nums)
        return nums.error();
    for (qsizetype i = 0; i < nums->count(); ++i)
        out.numbered << nums->text(i, QStringLiteral("FieldName")).trimmed();
    Result<Rows> names = ops.connection().select(
        QStringLiteral("select FIELDNAME, RUSNAME from CONFORMS where FULLPATH=?"), {top});
    if (!names)
        return names.error();
    for (qsizetype i = 0; i < names->count(); ++i) {
        const QString field = names->text(i, QStringLiteral("FIELDNAME")).trimmed().toUpper();
        // The first row for a field wins; later rows for the same name are ignored.
        if (!out.rusNames.contains(field))
            out.rusNames.insert(field, names->text(i, QStringLiteral("RUSNAME")));
    }
    return out;
}

const QStringList &summaryTypeTexts()
{
    // Same order as kSummaryTypes, so an index means the same type in both.
    static const QStringList texts {QStringLiteral(u"Нет"),
                                    QStringLiteral(u"Сумма"),
                                    QStringLiteral("Min"),
                                    QStringLiteral("Max"),
                                    QStringLiteral(u"Количество"),
                                    QStringLiteral(u"Среднее")};
    return texts;
}

const QStringList &summaryFormats()
{
    // One format for each of the types 1 to 5, in type order.
    static const QStringList formats {QStringLiteral(u"(Сумма=0.00)"),
                                      QStringLiteral("(MIN=0.00)"),
                                      QStringLiteral("(MAX=0.00)"),
                                      QStringLiteral(u"(Количество=0)"),
                                      QStringLiteral(u"(Среднее=0.00)")};
    return formats;
}

LabelMeasure defaultLabelMeasure()
{
    return [](const QString &caption) {
        // Words are split at spaces, with empty ones dropped.
        const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // Without a GUI, the width is 7 pixels per character of the longest word (at least
            // 20), and the height is 13 pixels per word. Example: three words whose longest has 7
            // letters give 49 by 39.
            qsizetype widest = 0;
            for (const QString &w : words)
                widest = qMax(widest, w.size());
            return QSize(qMax(20, int(widest) * 7), 13 * qMax(1, int(words.size())));
        }
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        const QFontMetrics fm(font);
        // The width is the widest single word plus 1, at least 20, so no word ever has to break.
        int width = 20;
        for (const QString &w : words)
            width = qMax(width, fm.horizontalAdvance(w) + 1);
        // An empty caption still takes one line.
        int lines = words.isEmpty() ? 1 : 0;
        QString line;
        for (const QString &w : words) {
            const QString joined = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
            // Words are packed greedily: a word starts a new line when adding it would exceed the
            // width.
            if (!line.isEmpty() && fm.horizontalAdvance(joined) + 1 > width) {
                ++lines;
                line = w;
            } else {
                line = joined;
            }
        }
        if (!line.isEmpty())
            ++lines;
        return QSize(width, lines * fm.height());
    };
}

Result<std::unique_ptr<Component>>
buildForm(const JournalFields &fields, const FormRequest &request, const LabelMeasure &measure)
{
    if (Status st = checkRequest(fields, request); !st)
        return st.error();
    auto root = std::make_unique<Component>(QStringLiteral("TUForm"), QStringLiteral("UForm"));
    // A null measure falls back to the default one.
    const LabelMeasure m = measure ? measure : defaultLabelMeasure();
    if (request.kind == FormKind::EditForm) {
        EditBuilder builder {fields, m};
        builder.build(*root, request.names);
    } else {
        buildList(fields, request, m, *root);
    }
    return Result<std::unique_ptr<Component>>(std::move(root));
}

Result<std::unique_ptr<Component>> generateForm(JournalRecords &records,
                                                StructureOps &ops,
                                                const QString &path,
                                                const QString &extTable,
                                                const FormRequest &request,
                                                const LabelMeasure &measure)
{
    Result<JournalFields> fields = readJournalFields(records, ops, path, extTable);
    if (!fields)
        return fields.error();
    return buildForm(*fields, request, measure);
}

} // namespace formgen

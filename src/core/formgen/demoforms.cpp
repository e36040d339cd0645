/*
 * Builds and stores the demo forms for two journal families. For each family, it first gives
 * everyone read and write rights where the journal has no 'ALL' rights row. It then reads the
 * journal's fields and builds an edit form and a list form through buildForm. The edit form is
 * widened by fitDemoEditors, which uses the lookup texts that lookedUpTexts reads from a
 * structure-only query. Its button panel is then added, and the list grid's band is captioned by
 * showBand. store writes each component tree as binary form data and saves it through TDBStream.
 * Nothing is created when a stored form with RTYPE below 3 already exists.
 */
#include "core/formgen/demoforms.h"

#include "core/dfm/binarystream.h"
#include "core/formgen/formgen.h"
#include "core/forms/celltexts.h"
#include "core/journal/journaltree.h"
#include "core/journal/structureops.h"
#include "core/records/records.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "core/storedforms/tdbstream.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

namespace formgen {

namespace {

using dfm::Component;
using dfm::Value;

// One demo journal: its path and extension table, the field names of its edit and list forms in
// display order, its list summaries and its band caption.
struct DemoFamily
{
    QString path;
    QString extTable;
    // Passed on as FormRequest::names, so each must name a field of the journal's records or
    // buildForm refuses the request.
    QStringList editNames;
    QStringList listNames;
    QList<SummaryRow> summaries; ///< paired with listNames
    QString band; ///< the caption of the list grid's band
};

/// The list grid's band, captioned and shown over the columns.
void showBand(Component &root, const QString &caption)
{
    // A form without a UGrid child is left unchanged.
    Component *grid = root.findChild(u"UGrid");
    if (!grid)
        return;
    dfm::CollectionItem band;
    band.properties.set(QStringLiteral("Caption"), Value::string(caption));
    // Replaces the whole Bands collection with the single captioned band; buildList had set one
    // empty band.
    grid->setProperty(QStringLiteral("Bands"), Value::collection({band}));
    grid->setProperty(QStringLiteral("ShowBands"), Value::boolean(true));
}

/// The edit form's client size (the scroll box's) and the height of its
/// button panel.
constexpr int kFormWidth = 502;
constexpr int kFormHeight = 294;
// addButtons places its panel this far above the client bottom, and fitDemoEditors adds it below
// the lowest control.
constexpr int kPanelHeight = 41;

/// The texts the looked-up fields of a family show for the demo data: the
/// values of each reference and, for the equipment fields, the whole
/// description of every node as the equipment picker shows it.
Result<QHash<QString, QStringList>> lookedUpTexts(JournalRecords &records, const DemoFamily &family)
{
    UserQueryOptions options;
    // Only the dataset's fields and their lookup lists are needed, not its rows.
    options.structureOnly = true;
    Dataset &gr = *records.recordDataset();
    // On failure the dataset is closed before returning, as on success, so the records' dataset is
    // not left open for the next query.
    if (Status st = records.OpenUserQuery(RecordJournal {family.path, family.extTable}, options);
        !st) {
        gr.close();
        return st.error();
    }
    QHash<QString, QStringList> texts;
    for (const DatasetField &f : gr.fields()) {
        if (!f.isLookup() || !f.lookupList)
            continue;
        // Keyed by the upper-cased field name, because fitDemoEditors looks it up by the
        // upper-cased DataField.
        QStringList &list = texts[f.name.toUpper()];
        // The prefix test ignores case, so e_ fields are also shown as equipment descriptions.
        const bool equipment = f.name.startsWith(QLatin1String("E_"), Qt::CaseInsensitive);
        for (const auto &item : f.lookupList())
            list << (equipment ? forms::EquipmentLevelsText(item.second, 0, 99) : item.second);
    }
    gr.close();
    return texts;
}

/// The width a text takes on one line in the forms' font ("MS Sans Serif",
/// 11 pixels); 7 pixels a character where fonts cannot be read.
int textWidth(const QString &text)
{
    // Without a GUI application, font metrics cannot be used, so the width is estimated: a
    // four-letter word gives 4 × 7 = 28.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return int(text.size()) * 7;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return QFontMetrics(font).horizontalAdvance(text);
}

/// Widens the equipment pickers and lookup editors of a demo edit form so
/// that the demo data's values show whole, and lets the form grow where
/// they need more than its width or its controls more than its height
/// (the form then opens without scroll bars).
void fitDemoEditors(Component &root, const QHash<QString, QStringList> &texts)
{
    // Forms without ScrollBox1 are left as built.
    Component *box = root.findChild(u"ScrollBox1");
    if (!box)
        return;
    // The editor's frame and padding and its drop-down button.
    constexpr int kEditorRoom = 34;
    // Room kept to the right of the rightmost control.
    constexpr int kMargin = 10;
    // Starting from the built width means the form never narrows.
    int width = kFormWidth;
    int bottom = 0;
    // Every child counts toward the form's size, but only the two lookup editor classes are
    // widened.
    for (int i = 0; i < box->childCount(); ++i) {
        Component *c = box->childAt(i);
        const dfm::PropertyList &p = c->properties();
        const int left = int(p.integer(u"Left"));
        const int top = int(p.integer(u"Top"));
        int w = int(p.integer(u"Width"));
        const int h = int(p.integer(u"Height"));
        if (c->className() == QLatin1String("TEQRefCombo")
            || c->className() == QLatin1String("TdxDBLookupEdit")) {
            int need = 0;
            const QString field = p.string(u"DataField");
            // Example: if the widest trimmed text is 150 pixels, the editor needs 184, so a
            // 121-pixel editor becomes 184 wide.
            for (const QString &t : texts.value(field.toUpper()))
                need = std::max(need, textWidth(t.trimmed()) + kEditorRoom);
            // Editors only grow; one already wide enough keeps its width.
            if (need > w) {
                w = need;
                c->setProperty(QStringLiteral("Width"), Value::integer(w));
            }
        }
        // Example: an editor at Left 110 widened to 184 needs 110 + 184 + 10 = 304, which is under
        // 502, so the width stays 502.
        width = std::max(width, left + w + kMargin);
        // Keeps 5 pixels below the lowest control.
        bottom = std::max(bottom, top + h + 5);
    }
    // The panel is added below the controls, and the height never drops below the built 294.
    const int height = std::max(kFormHeight, bottom + kPanelHeight);
    root.setProperty(QStringLiteral("ClientWidth"), Value::integer(width));
    root.setProperty(QStringLiteral("ClientHeight"), Value::integer(height));
    box->setProperty(QStringLiteral("Width"), Value::integer(width));
    box->setProperty(QStringLiteral("Height"), Value::integer(height));
}

/// The record and cancel buttons on a panel at the bottom of an edit form.
void addButtons(Component &root)
{
    Component *panel = root.addChild(QStringLiteral("TPanel"), QStringLiteral("Panel1"));
    panel->setProperty(QStringLiteral("Left"), Value::integer(0));
    // Reads the client size that fitDemoEditors set, falling back to the built size when none is
    // set.
    const int width = int(root.properties().integer(u"ClientWidth", kFormWidth));
    const int height = int(root.properties().integer(u"ClientHeight", kFormHeight));
    panel->setProperty(QStringLiteral("Top"), Value::integer(height - kPanelHeight));
    panel->setProperty(QStringLiteral("Width"), Value::integer(width));
    panel->setProperty(QStringLiteral("Height"), Value::integer(kPanelHeight));
    panel->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alBottom")));
    panel->setProperty(QStringLiteral("BevelOuter"), Value::ident(QStringLiteral("bvNone")));
    panel->setProperty(QStringLiteral("TabOrder"), Value::integer(1));
    // The buttons start 180 pixels from the right edge and step 90. With width 502, OK sits at 322
    // and Cancel at 412, each 80 wide, leaving 10 pixels on the right.
    int left = width - 180;
    for (const char *cls : {"TOKButton", "TCancelButton"}) {
        const bool ok = qstrcmp(cls, "TOKButton") == 0;
        Component *b = panel->addChild(
            QLatin1String(cls), ok ? QStringLiteral("OKButton") : QStringLiteral("CancelButton"));
        b->setProperty(QStringLiteral("Left"), Value::integer(left));
        b->setProperty(QStringLiteral("Top"), Value::integer(8));
        b->setProperty(QStringLiteral("Width"), Value::integer(80));
        b->setProperty(QStringLiteral("Height"), Value::integer(25));
        left += 90;
    }
}

// Writes the component tree as binary form data and saves it under the journal path with the given
// kind. A write failure returns before anything is saved.
Status store(Connection &connection, const QString &path, FormKind kind, const Component &root)
{
    Result<QByteArray> bytes = dfm::writeBinary(root);
    if (!bytes)
        return bytes.error();
    TDBStream stream;
    stream.write(*bytes);
    return stream.SaveForm(connection, path, QStringLiteral(" "), kind);
}

} // namespace

Status createDemoForms(JournalRecords &records, StructureOps &ops)
{
    Connection &connection = ops.connection();
    // Any stored form with RTYPE below 3 means forms exist already, so the demo set is not created
    // again.
    auto existing
        = connection.select(QStringLiteral("SELECT COUNT(*) FROM USERFORMS WHERE RTYPE<3"));
    if (!existing)
        return existing.error();
    // An empty result counts as no forms, and creation goes ahead.
    if (!existing->isEmpty() && existing->rows.first().value(0).toLongLong() > 0)
        return {};
    // The type indexes the summary footer types; 4 is the count type.
    auto sum = [](const QString &column, const QString &field, int type, const QString &format) {
        return SummaryRow {column, field, format, type};
    };
    // Each family's single summary is paired with its first list name, because buildList pairs
    // summaries with names by index.
    const QList<DemoFamily> families {
        {QStringLiteral("ZAYAV`"),
         QString(),
         {QStringLiteral("FULLDESCRIPTION"),
          QStringLiteral("NUM"),
          QStringLiteral("DATE1"),
          QStringLiteral("DATE2"),
          QStringLiteral("OBJECT"),
          QStringLiteral("S_STATE"),
          QStringLiteral("COMMENT")},
         {QStringLiteral("NUM"),
          QStringLiteral("FULLDESCRIPTION"),
          QStringLiteral("DATE1"),
          QStringLiteral("OBJECT"),
          QStringLiteral("S_STATE"),
          QStringLiteral("COMMENT")},
         {sum(QStringLiteral("NUM"), QStringLiteral("NUM"), 4, QStringLiteral(u"(Количество=0)"))},
         QStringLiteral(u"Заявки")},
        {QStringLiteral("OPER`"),
         QStringLiteral("OPEREXT"),
         {QStringLiteral("FULLDESCRIPTION"),
          QStringLiteral("DATE1"),
          QStringLiteral("OBJECT"),
          QStringLiteral("COMMENT"),
          QStringLiteral("EXECUTOR"),
          QStringLiteral("ORDERNO")},
         {QStringLiteral("FULLDESCRIPTION"),
          QStringLiteral("DATE1"),
          QStringLiteral("OBJECT"),
          QStringLiteral("COMMENT"),
          QStringLiteral("EXECUTOR")},
         {sum(QStringLiteral("FULLDESCRIPTION"),
              QStringLiteral("RECID"),
              4,
              QStringLiteral(u"(Количество=0)"))},
         QStringLiteral(u"Записи смены")},
    };
    // The first failing step returns its error at once, without going on to later families.
    for (const DemoFamily &f : families) {
        // Everyone may read and write the family's records unless rights
        // are set already, so that its forms show their fields.
        auto rights = connection.select(
            QStringLiteral("SELECT COUNT(*) FROM CONFORMS WHERE FULLPATH=? AND FIELDNAME='ALL'"),
            {f.path});
        if (!rights)
            return rights.error();
        // Rights are inserted only when the count is zero; an empty result inserts nothing.
        if (!rights->isEmpty() && rights->rows.first().value(0).toLongLong() == 0) {
            if (Status st = connection.exec(
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME, "
                                   "PERMISSIONS) VALUES (?, 'ALL', NULL, NULL, ?)"),
                    {f.path, QStringLiteral("ALL=rw\r\n")});
                !st)
                return st;
        }
        Result<JournalFields> fields = readJournalFields(records, ops, f.path, f.extTable);
        if (!fields)
            return fields.error();
        FormRequest edit;
        edit.kind = FormKind::EditForm;
        edit.names = f.editNames;
        Result<std::unique_ptr<Component>> editForm = buildForm(*fields, edit);
        if (!editForm)
            return editForm.error();
        // Opens and closes the records' dataset again, after readJournalFields has closed it.
        Result<QHash<QString, QStringList>> texts = lookedUpTexts(records, f);
        if (!texts)
            return texts.error();
        // Fitting must come before addButtons, because addButtons reads the client size that
        // fitting sets for its panel's width and top.
        fitDemoEditors(**editForm, *texts);
        addButtons(**editForm);
        if (Status st = store(connection, f.path, FormKind::EditForm, **editForm); !st)
            return st;
        FormRequest list;
        list.kind = FormKind::ListForm;
        list.names = f.listNames;
        // Turns on the summary footer so that the family's summary shows.
        list.options.summaries = true;
        list.summaries = f.summaries;
        Result<std::unique_ptr<Component>> listForm = buildForm(*fields, list);
        if (!listForm)
            return listForm.error();
        showBand(**listForm, f.band);
        if (Status st = store(connection, f.path, FormKind::ListForm, **listForm); !st)
            return st;
    }
    return {};
}

} // namespace formgen

#include "core/formgen/demoforms.h"

#include "core/dfm/binarystream.h"
#include "core/formgen/formgen.h"
#include "core/journal/journaltree.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "core/storedforms/tdbstream.h"

namespace formgen {

namespace {

using dfm::Component;
using dfm::Value;

struct DemoFamily
{
    QString path;
    QString extTable;
    QStringList editNames;
    QStringList listNames;
    QList<SummaryRow> summaries; ///< paired with listNames
    QString band; ///< the caption of the list grid's band
};

/// The list grid's band, captioned and shown over the columns.
void showBand(Component &root, const QString &caption)
{
    Component *grid = root.findChild(u"UGrid");
    if (!grid)
        return;
    dfm::CollectionItem band;
    band.properties.set(QStringLiteral("Caption"), Value::string(caption));
    grid->setProperty(QStringLiteral("Bands"), Value::collection({band}));
    grid->setProperty(QStringLiteral("ShowBands"), Value::boolean(true));
}

/// The record and cancel buttons on a panel at the bottom of an edit form.
void addButtons(Component &root)
{
    Component *panel = root.addChild(QStringLiteral("TPanel"), QStringLiteral("Panel1"));
    panel->setProperty(QStringLiteral("Left"), Value::integer(0));
    panel->setProperty(QStringLiteral("Top"), Value::integer(253));
    panel->setProperty(QStringLiteral("Width"), Value::integer(502));
    panel->setProperty(QStringLiteral("Height"), Value::integer(41));
    panel->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alBottom")));
    panel->setProperty(QStringLiteral("BevelOuter"), Value::ident(QStringLiteral("bvNone")));
    panel->setProperty(QStringLiteral("TabOrder"), Value::integer(1));
    int left = 322;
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

Status store(TDM &dm, const QString &path, FormKind kind, const Component &root)
{
    Result<QByteArray> bytes = dfm::writeBinary(root);
    if (!bytes)
        return bytes.error();
    TDBStream stream;
    stream.write(*bytes);
    return stream.SaveForm(dm.connection(), path, QStringLiteral(" "), kind);
}

} // namespace

Status createDemoForms(const ConnectionSettings &settings)
{
    TDM dm;
    if (Status st = openForForms(dm, settings); !st)
        return st;
    auto existing
        = dm.connection().select(QStringLiteral("SELECT COUNT(*) FROM USERFORMS WHERE RTYPE<3"));
    if (!existing)
        return existing.error();
    if (!existing->isEmpty() && existing->rows.first().value(0).toLongLong() > 0)
        return {};
    auto sum = [](const QString &column, const QString &field, int type, const QString &format) {
        return SummaryRow {column, field, format, type};
    };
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
    for (const DemoFamily &f : families) {
        // Everyone may read and write the family's records unless rights
        // are set already, so that its forms show their fields.
        auto rights = dm.connection().select(
            QStringLiteral("SELECT COUNT(*) FROM CONFORMS WHERE FULLPATH=? AND FIELDNAME='ALL'"),
            {f.path});
        if (!rights)
            return rights.error();
        if (!rights->isEmpty() && rights->rows.first().value(0).toLongLong() == 0) {
            if (Status st = dm.connection().exec(
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME, "
                                   "PERMISSIONS) VALUES (?, 'ALL', NULL, NULL, ?)"),
                    {f.path, QStringLiteral("ALL=rw\r\n")});
                !st)
                return st;
        }
        Result<JournalFields> fields = readJournalFields(dm, f.path, f.extTable);
        if (!fields)
            return fields.error();
        FormRequest edit;
        edit.kind = FormKind::EditForm;
        edit.names = f.editNames;
        Result<std::unique_ptr<Component>> editForm = buildForm(*fields, edit);
        if (!editForm)
            return editForm.error();
        addButtons(**editForm);
        if (Status st = store(dm, f.path, FormKind::EditForm, **editForm); !st)
            return st;
        FormRequest list;
        list.kind = FormKind::ListForm;
        list.names = f.listNames;
        list.options.summaries = true;
        list.summaries = f.summaries;
        Result<std::unique_ptr<Component>> listForm = buildForm(*fields, list);
        if (!listForm)
            return listForm.error();
        showBand(**listForm, f.band);
        if (Status st = store(dm, f.path, FormKind::ListForm, **listForm); !st)
            return st;
    }
    dm.CloseConnection();
    return {};
}

} // namespace formgen

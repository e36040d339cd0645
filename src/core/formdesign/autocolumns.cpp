/*
 * Turns the fields of a journal's record dataset into grid column components, together with the
 * caption and field checks behind that choice. autoColumns collects the field names once and drops
 * hidden fields and fields shown through an "S_"/"E_" twin (HasLookupTwin). It then picks each
 * column's class from the field's kind, builds the column with gridColumn and finally moves the
 * FULLDESCRIPTION column to the front. Captions come from the caller's displayName callback.
 */
#include "core/formdesign/autocolumns.h"

#include <QRegularExpression>

namespace formdesign {

namespace {

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool has(const QStringList &fields, const QString &name)
{
    return fields.contains(name, Qt::CaseInsensitive);
}

} // namespace

QString FieldDisplayName(const QString &field,
                         const std::function<QString(const QString &)> &rusName)
{
    // Matched in exact case, unlike the case-insensitive field tests of autoColumns; a missing
    // rusName callback or an empty result falls back to the field name itself.
    if (field == QLatin1String("FULLDESCRIPTION"))
        return QStringLiteral(u"Журнал");
    const QString rus = rusName ? rusName(field) : QString();
    return rus.isEmpty() ? field : rus;
}

bool HasLookupTwin(const QString &field, const QStringList &recordFields)
{
    // Both this test and the twin lookup ignore case: "Name" has a twin when "s_name" is among the
    // record fields.
    if (field.toUpper() == QLatin1String("OBJECT"))
        return false;
    return has(recordFields, QStringLiteral("S_") + field)
           || has(recordFields, QStringLiteral("E_") + field);
}

bool IsRecordField(const QString &field, const QStringList &recordFields)
{
    // Exact case here, unlike has(): "name" is not found when the record holds "NAME".
    return recordFields.contains(field);
}

std::unique_ptr<dfm::Component> gridColumn(const QString &className,
                                           const QString &field,
                                           const QString &caption,
                                           const QString &name)
{
    auto c = std::make_unique<dfm::Component>(className, name);
    c->setProperty(QStringLiteral("Caption"), dfm::Value::string(caption));
    c->setProperty(QStringLiteral("DisableEditor"), dfm::Value::boolean(true));
    c->setProperty(QStringLiteral("Width"), dfm::Value::integer(70));
    c->setProperty(QStringLiteral("BandIndex"), dfm::Value::integer(0));
    c->setProperty(QStringLiteral("RowIndex"), dfm::Value::integer(0));
    c->setProperty(QStringLiteral("FieldName"), dfm::Value::string(field));
    return c;
}

std::vector<std::unique_ptr<dfm::Component>>
autoColumns(const QList<RecordField> &fields,
            const std::function<QString(const QString &)> &displayName)
{
    QStringList names;
    for (const RecordField &f : fields)
        names << f.name;
    std::vector<std::unique_ptr<dfm::Component>> out;
    auto make
        = [&](const char *cls, const QString &field, const QString &caption, const QString &name) {
              out.push_back(gridColumn(QLatin1String(cls), field, caption, name));
          };
    for (const RecordField &f : fields) {
        if (same(f.name, "RECID") || same(f.name, "E_OBJECT") || same(f.name, "FULLPATH"))
            continue;
        // Example: with NAME and S_NAME both present, NAME is skipped and S_NAME gets the column,
        // captioned by displayName("NAME").
        if (HasLookupTwin(f.name, names))
            continue;
        QString field = f.name;
        // OBJECT is never skipped as a twin but is shown through E_OBJECT, spelled as the record
        // spells it. E_OBJECT was skipped above, so this is its only column, and unless OBJECT is
        // a date-time field the "E_" prefix then selects the equipment column class.
        if (same(field, "OBJECT") && has(names, QStringLiteral("E_OBJECT")))
            field = names.at(names.indexOf(QRegularExpression(
                QStringLiteral("^E_OBJECT$"), QRegularExpression::CaseInsensitiveOption)));
        // The caption is looked up without the prefix, so S_NAME and E_NAME are both captioned as
        // NAME, while the column name keeps the prefix.
        QString key = field;
        if (key.startsWith(QLatin1String("S_"), Qt::CaseInsensitive)
            || key.startsWith(QLatin1String("E_"), Qt::CaseInsensitive))
            key = key.mid(2);
        const QString caption = displayName ? displayName(key) : key;
        const QString name = QStringLiteral("Cl") + field;
        // Example: a date-time field DT gives ClDTDate and ClDTTime, both bound to DT.
        if (f.dateTime) {
            make("TdxDateColumnEx",
                 field,
                 caption + QStringLiteral(u"(дата)"),
                 name + QStringLiteral("Date"));
            make("TdxTimeColumnEx",
                 field,
                 caption + QStringLiteral(u"(время)"),
                 name + QStringLiteral("Time"));
        } else if (field.startsWith(QLatin1String("E_"), Qt::CaseInsensitive)) {
            make("TdxEQColumn", field, caption, name);
        } else {
            make("TdxDBGridColumn", field, caption, name);
        }
    }
    // The first FULLDESCRIPTION column (exact case) found after the front one is moved to index 0;
    // the other columns keep their order.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i]->properties().string(u"FieldName") == QLatin1String("FULLDESCRIPTION")
            && i > 0) {
            auto c = std::move(out[i]);
            out.erase(out.begin() + qsizetype(i));
            out.insert(out.begin(), std::move(c));
            break;
        }
    }
    return out;
}

} // namespace formdesign

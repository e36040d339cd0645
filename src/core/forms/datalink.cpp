/*
 * Connects form controls to a dataset in two layers. A FormDataSource listens to one Dataset's
 * state, current-record and row signals and passes them on as stateChanged and dataChanged. Each
 * FieldDataLink listens to one source and turns those signals into recordChanged for its control.
 * Reads go from the link through the source to the dataset; writes go the other way through
 * setValue, setKeyValue or setText, which first put a browsing dataset into edit state when
 * auto-edit is on. Both classes keep the connections they made, so switching the dataset or source
 * cuts the old ones first.
 */
#include "core/forms/datalink.h"

#include "core/common/datetimetext.h"

#include <QDateTime>
#include <QLocale>

namespace forms {

FormDataSource::FormDataSource(QObject *parent)
    : QObject(parent)
{}

void FormDataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    // Old connections are cut first so that the previous dataset can no longer make this source
    // signal once it is replaced.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    if (dataset) {
        // The destroyed connection refreshes the controls when the dataset goes away; m_dataset is
        // a QPointer, so by then dataset() returns null and the links find no field.
        m_connections << connect(dataset, &Dataset::stateChanged, this, [this] { notifyState(); })
                      << connect(dataset, &Dataset::currentChanged, this, [this] { notifyData(); })
                      << connect(dataset, &Dataset::rowChanged, this, [this] { notifyData(); })
                      << connect(dataset, &Dataset::rowsReset, this, [this] { notifyData(); })
                      << connect(dataset, &QObject::destroyed, this, [this] { notifyState(); });
    }
    // Emitted even for a null dataset, so that the controls clear what they showed.
    notifyState();
}

void FormDataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Re-enabling emits both signals whether or not anything arrived while disabled; disabling
    // emits nothing.
    if (enabled) {
        m_pending = false;
        emit stateChanged();
        emit dataChanged();
    }
}

bool FormDataSource::isEditing() const
{
    return m_dataset
           && (m_dataset->state() == Dataset::State::Edit
               || m_dataset->state() == Dataset::State::Insert);
}

void FormDataSource::updateRecord()
{
    emit updateRecordRequested();
}

void FormDataSource::notifyData()
{
    // While disabled, the change is only noted and dropped; a later setEnabled(true) refreshes
    // everything at once.
    if (!m_enabled) {
        m_pending = true;
        return;
    }
    emit dataChanged();
}

void FormDataSource::notifyState()
{
    if (!m_enabled) {
        m_pending = true;
        return;
    }
    // A state change also emits dataChanged, because the links listen only to dataChanged and a
    // change such as closing alters what they show.
    emit stateChanged();
    emit dataChanged();
}

FieldDataLink::FieldDataLink(QObject *parent)
    : QObject(parent)
{}

void FieldDataLink::setDataSource(FormDataSource *source)
{
    if (m_source == source)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(
            source, &FormDataSource::dataChanged, this, &FieldDataLink::recordChanged)
                      << connect(source,
                                 &FormDataSource::updateRecordRequested,
                                 this,
                                 &FieldDataLink::updateRequested)
                      << connect(source, &QObject::destroyed, this, &FieldDataLink::recordChanged);
    }
    emit recordChanged();
}

void FieldDataLink::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    emit recordChanged();
}

Dataset *FieldDataLink::dataset() const
{
    // Null unless the source exists and its dataset is open, so every accessor below treats a
    // missing source, a missing dataset and a closed one alike.
    return m_source && m_source->isActive() ? m_source->dataset() : nullptr;
}

const DatasetField *FieldDataLink::field() const
{
    Dataset *ds = dataset();
    if (!ds || m_fieldName.isEmpty())
        return nullptr;
    return ds->field(m_fieldName);
}

bool FieldDataLink::isActive() const
{
    Dataset *ds = dataset();
    // A current record (recNo non-negative) is needed unless the source is editing.
    return ds && field() && (ds->recNo() >= 0 || isEditing());
}

QVariant FieldDataLink::value() const
{
    Dataset *ds = dataset();
    return ds && field() ? ds->value(m_fieldName) : QVariant();
}

QString FieldDataLink::displayText() const
{
    const DatasetField *f = field();
    return f ? f->displayText(value()) : QString();
}

QString FieldDataLink::editText() const
{
    return displayText();
}

bool FieldDataLink::isEditing() const
{
    return m_source && m_source->isEditing();
}

namespace {

bool modifiable(const DatasetField *f, const Dataset *ds, const FormDataSource *source)
{
    // A non-null field implies a dataset and a source, so source is never null below. With
    // auto-edit on, a browsing dataset with a current record counts as modifiable, because
    // setFieldValue will switch it to edit state.
    if (!f || !ds || f->readOnly || f->calculated || ds->isReadOnly())
        return false;
    return source->isEditing() || (source->autoEdit() && ds->recNo() >= 0);
}

} // namespace

bool FieldDataLink::canModify() const
{
    return modifiable(field(), dataset(), m_source);
}

bool FieldDataLink::canModifyKey() const
{
    return modifiable(keyField(), dataset(), m_source);
}

const DatasetField *FieldDataLink::keyField() const
{
    const DatasetField *f = field();
    if (!f || !f->isLookup())
        return f;
    // Here f is a lookup field of a non-null dataset, so its key field is looked up by
    // lookupKeyField in the same dataset, giving null when there is none.
    return dataset()->field(f->lookupKeyField);
}

namespace {

Status
setFieldValue(Dataset *ds, FormDataSource *source, const DatasetField *f, const QVariant &value)
{
    if (!ds || !f)
        return makeError(QStringLiteral(u"Поле не найдено"));
    // A dataset already in edit or insert state is written directly; otherwise ds->edit() must
    // succeed first, and its failing status is returned as it is.
    if (!source->isEditing()) {
        if (!source->autoEdit())
            return makeError(QStringLiteral(u"Набор данных не в режиме редактирования"));
        if (Status st = ds->edit(); !st)
            return st;
    }
    return ds->setValue(f->name, value);
}

} // namespace

Status FieldDataLink::setValue(const QVariant &value)
{
    if (!field())
        return makeError(QStringLiteral(u"Поле %1 не найдено").arg(m_fieldName));
    return setFieldValue(dataset(), m_source, field(), value);
}

Status FieldDataLink::setKeyValue(const QVariant &value)
{
    if (!keyField())
        return makeError(QStringLiteral(u"Поле %1 не найдено").arg(m_fieldName));
    return setFieldValue(dataset(), m_source, keyField(), value);
}

Status FieldDataLink::setText(const QString &text)
{
    const DatasetField *f = field();
    if (!f)
        return makeError(QStringLiteral(u"Поле %1 не найдено").arg(m_fieldName));
    // An unreadable text returns the conversion error and leaves the dataset untouched.
    Result<QVariant> v = convertFieldText(*f, text);
    if (!v)
        return v.error();
    return setValue(*v);
}

Result<QVariant> convertFieldText(const DatasetField &field, const QString &text)
{
    // Only truly empty text becomes null; whitespace-only text is trimmed to empty below and is
    // then invalid for numeric, Boolean and date-time fields.
    if (text.isEmpty())
        return QVariant();
    auto invalid = [&] {
        return makeError(QStringLiteral(u"Значение \"%1\" недопустимо для поля \"%2\"")
                             .arg(text, field.label()));
    };
    const QString t = text.trimmed();
    switch (field.type.id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        // Every integer type is parsed as 64-bit and then converted, so "42" for a Short field
        // becomes qlonglong 42 and then short 42; a failed conversion counts as invalid.
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            return invalid();
        QVariant v(n);
        if (!v.convert(field.type))
            return invalid();
        return v;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // "," or "." as the decimal separator, whatever the locale.
        QString c = t;
        c.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        // The C locale reads only ".", so "3,5" becomes "3.5" and then 3.5; Float fields also get
        // a double variant.
        const double d = QLocale::c().toDouble(c, &ok);
        if (!ok)
            return invalid();
        return QVariant(d);
    }
    case QMetaType::Bool: {
        // Accepts true, 1, false and 0 in any case, e.g. " TRUE " gives true.
        const QString l = t.toLower();
        if (l == QLatin1String("true") || l == QLatin1String("1"))
            return QVariant(true);
        if (l == QLatin1String("false") || l == QLatin1String("0"))
            return QVariant(false);
        return invalid();
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        QStringList formats;
        // Formats are tried in order, the field's own first, and the first that parses wins.
        if (!field.displayFormat.isEmpty())
            formats << field.displayFormat;
        formats << datetimetext::dateTime() << datetimetext::recordDateTime()
                << datetimetext::shortDate() << datetimetext::longTime()
                << datetimetext::shortTime() << QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                << QStringLiteral("yyyy-MM-dd HH:mm:ss") << QStringLiteral("yyyy-MM-dd")
                << QStringLiteral("HH:mm:ss") << QStringLiteral("HH:mm");
        for (const QString &f : std::as_const(formats)) {
            const QDateTime dt = QDateTime::fromString(t, f);
            if (dt.isValid()) {
                if (field.type.id() == QMetaType::QDate)
                    return QVariant(dt.date());
                if (field.type.id() == QMetaType::QTime)
                    return QVariant(dt.time());
                return QVariant(dt);
            }
            // For a time field, the same format is also tried with QTime::fromString when the
            // date-time parse failed.
            if (field.type.id() == QMetaType::QTime) {
                const QTime tm = QTime::fromString(t, f);
                if (tm.isValid())
                    return QVariant(tm);
            }
        }
        return invalid();
    }
    default:
        // Other types keep the original, untrimmed text.
        return QVariant(text);
    }
}

} // namespace forms

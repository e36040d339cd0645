#pragma once

#include "core/common/result.h"
#include "core/sql/dataset.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

/// The binding of a form's data-aware controls to a Dataset. Windowless:
/// the controls show what a link tells them and hand it what is typed.
namespace forms {

/// A form's data source (the component `TDataSource`): one dataset that any
/// number of controls show. While disabled (as the binding does while it
/// changes field attributes) it tells its controls nothing; enabling it
/// again makes them show the current record afresh.
class FormDataSource : public QObject
{
    Q_OBJECT
public:
    explicit FormDataSource(QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    /// True with a dataset that is open.
    bool isActive() const { return m_dataset && m_dataset->isOpen(); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    /// Whether a control that is changed while the dataset browses puts it
    /// into edit state first (on by default).
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    bool autoEdit() const { return m_autoEdit; }
    /// True while the dataset is in edit or insert state.
    bool isEditing() const;

    /// Asks every control with an edit not handed over yet to hand it over
    /// (before the record is posted or saved).
    void updateRecord();

signals:
    /// The dataset, its state, its current record or its values changed:
    /// show the record again.
    void dataChanged();
    /// The dataset's state changed (browse, edit, insert, closed).
    void stateChanged();
    /// Emitted by updateRecord().
    void updateRecordRequested();

private:
    void notifyData();
    void notifyState();

    QPointer<Dataset> m_dataset;
    bool m_enabled = true;
    bool m_autoEdit = true;
    bool m_pending = false;
    QList<QMetaObject::Connection> m_connections;
};

/// The link of one control to one field of a data source (the control's
/// `DataSource` and `DataField`).
class FieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldDataLink(QObject *parent = nullptr);

    void setDataSource(FormDataSource *source);
    FormDataSource *dataSource() const { return m_source; }
    void setFieldName(const QString &name);
    const QString &fieldName() const { return m_fieldName; }

    /// The dataset when the source is active, else null.
    Dataset *dataset() const;
    /// The linked field of an active source, or null.
    const DatasetField *field() const;
    /// True when the link shows a field of an open dataset with a current record.
    bool isActive() const;

    /// The field's value in the current record (the edit buffer while editing).
    QVariant value() const;
    /// The value as the control shows it (display format applied; "" for null).
    QString displayText() const;
    /// The value as text for editing ("" for null; date-times in the display
    /// format when the field has one).
    QString editText() const;
    /// True while the dataset is in edit or insert state.
    bool isEditing() const;
    /// Whether the control may change the value now: an active link to a
    /// field that is not read-only, of a dataset that is not read-only, in
    /// edit state or with auto-edit on.
    bool canModify() const;

    /// Hands a value over: puts a browsing dataset into edit state when
    /// auto-edit allows, then sets the field in the edit buffer (checked
    /// against the field's read-only flag, allowed values and validator).
    Status setValue(const QVariant &value);
    /// Hands over a text typed for the field, converted to the field's type
    /// (see convertFieldText).
    Status setText(const QString &text);

    /// The key field behind a looked-up field (the field itself for any
    /// other field), or null.
    const DatasetField *keyField() const;
    /// Whether the key field may be changed now (as canModify() for it).
    bool canModifyKey() const;
    /// Hands a value over to the key field (see setValue).
    Status setKeyValue(const QVariant &value);

signals:
    /// Show the value again (record moved, values or state changed).
    void recordChanged();
    /// Hand over the pending edit, if any.
    void updateRequested();

private:
    QPointer<FormDataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_connections;
};

/// A text typed for a field as a value of the field's type: empty text is
/// null; integers, numbers (with "." or "," as decimal separator), Booleans
/// and date-times (the field's display format, the journal client's
/// day.month.year dates and 24-hour times, ISO) are parsed, whatever the
/// locale; other types take the text. An error names the
/// text and the field when it cannot be read.
Result<QVariant> convertFieldText(const DatasetField &field, const QString &text);

} // namespace forms

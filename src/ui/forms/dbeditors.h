#pragma once

#include "ui/forms/formcontrol.h"
#include "ui/forms/staticcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

/// The data-aware editors of a form. Each shows its field in the current
/// record of its data source, follows the cursor, and hands what is typed
/// to the field's edit buffer (refused values show the error and the
/// field's value again). Without a data source, or over a read-only field or
/// dataset, an editor takes nothing.
namespace forms {

/// `TDBEdit`, `TdxDBEdit`, `TdxDBMaskEdit`, the calculator editors and
/// `TdxDBPopupEdit`: a single-line editor. The text is handed over when
/// editing finishes (Enter, leaving the editor) or the record is saved.
class DBLineEdit
    : public QLineEdit
    , public FormControl
{
    Q_OBJECT
public:
    DBLineEdit(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void showData() override;
    void commitData() override;

private:
    EditMaskParts m_mask;
    bool m_storedReadOnly = false;
    QString m_charCase;
    bool m_dirty = false;
    QVariant m_shown;
};

/// `TDBMemo`, `TdxDBMemo`: a multi-line editor; the text is handed over when
/// the editor loses the focus or the record is saved.
class DBMemo
    : public QPlainTextEdit
    , public FormControl
{
    Q_OBJECT
public:
    DBMemo(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void showData() override;
    void commitData() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_storedReadOnly = false;
    bool m_dirty = false;
    QVariant m_shown;
};

/// `TDBCheckBox`, `TdxDBCheckEdit`: a check box over a Boolean field, or a
/// text field holding `ValueChecked` / `ValueUnchecked` (";"-separated lists:
/// the first item is the one written).
class DBCheckBox
    : public QCheckBox
    , public FormControl
{
    Q_OBJECT
public:
    DBCheckBox(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void showData() override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool locked() const;
    void toggledByUser();

    QStringList m_checked;
    QStringList m_unchecked;
    bool m_storedReadOnly = false;
};

/// The list editors: `TDBComboBox`, `TdxDBPickEdit`, `TdxDBMRUEdit` (a list of
/// texts, `Items`), `TdxDBImageEdit` (`Descriptions` shown over `Values`
/// stored), `TDBLookupComboBox` (`ListField` of the `ListSource`'s rows over
/// their `KeyField`) and `TdxDBLookupEdit` (a looked-up field, its key
/// written; the items come from the services).
class DBComboBox
    : public QComboBox
    , public FormControl
{
    Q_OBJECT
public:
    DBComboBox(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }
    void showPopup() override;
    void resolveReferences() override;

protected:
    void applyOwn() override;
    void showData() override;
    void commitData() override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Mode { Texts, Values, Lookup, LookedUp };
    bool locked() const;
    void fillLookup();
    void chosen(int index);

    Mode m_mode = Mode::Texts;
    QVariantList m_values; ///< value of each item (Values, Lookup, LookedUp)
    FormDataSource *m_listSource = nullptr;
    QPointer<QLineEdit> m_connectedEdit;
    bool m_storedReadOnly = false;
    bool m_dirty = false;
};

/// `TDBDateEdit`, `TdxDBDateEditEx`, `TdxDBTimeEditEx`: a date or time typed
/// in the editor's format (dateEditFormat(), timeEditFormat()).
/// `TdxDBDateEditEx` and `TdxDBTimeEditEx` write their displayed text as a
/// string, so that a text field holds the date or the time as shown. Over a
/// date-time field every date editor sets the date and keeps the time, and
/// the time editor sets the time and keeps the date, so that a date editor
/// and a time editor can share one field.
class DBDateTimeEdit
    : public QLineEdit
    , public FormControl
{
    Q_OBJECT
public:
    DBDateTimeEdit(dfm::Component &component,
                   TUForm *form,
                   FormControl *parent,
                   QWidget *parentWidget);
    QObject *object() override { return this; }
    /// The format the editor shows.
    QString format() const { return m_format; }
    /// The value the editor hands to its field for a text typed in it: null
    /// for an empty text (a time cleared in a date-time field leaves the
    /// date); for a date-time field the field's value with this editor's part
    /// replaced; for any other field the text normalised to the format
    /// (`TDBDateEdit` over a date field: the date); an error for a text that
    /// is no date or time in the format.
    Result<QVariant> editingValue(const QString &text) const;

protected:
    void applyOwn() override;
    void showData() override;
    void commitData() override;

private:
    bool isTime() const;
    bool writesText() const;
    void openCalendar();

    QString m_format;
    bool m_storedReadOnly = false;
    bool m_dirty = false;
    QVariant m_shown;
};

/// `TdxDBSpinEdit`: a number with up and down steps (`MinValue`, `MaxValue`,
/// `Increment`, `ValueType`); an empty field shows blank.
class DBSpinEdit
    : public QDoubleSpinBox
    , public FormControl
{
    Q_OBJECT
public:
    DBSpinEdit(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void showData() override;
    void commitData() override;

private:
    double m_null = 0; ///< the value below the range that stands for an empty field
    bool m_storedReadOnly = false;
    bool m_dirty = false;
};

/// `TDBImage`, `TdxDBGraphicEdit`: the picture a record field holds.
class DBPictureEdit
    : public QWidget
    , public FormControl
{
    Q_OBJECT
public:
    DBPictureEdit(dfm::Component &component,
                  TUForm *form,
                  FormControl *parent,
                  QWidget *parentWidget);
    QObject *object() override { return this; }
    QImage picture() const { return m_picture; }
    /// Shows a picture and hands it to the field (as a picture dialog does).
    bool assignPicture(const QImage &image);

protected:
    void applyOwn() override;
    void showData() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    PictureFit m_fit;
};

} // namespace forms

/*
 * Binds Qt editor widgets to a record field through each control's data link. applyOwn turns the
 * component's stored properties into widget settings, showData copies the link's value into the
 * widget, and commitData hands the edited text or value back through writeText or writeValue. The
 * text editors share one pattern: a dirty flag set only by user edits, the remembered m_shown
 * value, and keepPending, which lets showData leave an unfinished edit alone while the field still
 * holds what was shown. Each showData recomputes read-only state from the stored ReadOnly flag,
 * the link's canModify and the designing service. Check boxes and combo boxes intercept mouse and
 * key input themselves so that a locked editor cannot change.
 */
#include "ui/forms/dbeditors.h"

#include "core/forms/celltexts.h"
#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace forms {

namespace {

/// True when a control with a pending edit may keep its text on a
/// notification: the value it was showing is still the field's.
bool keepPending(bool dirty, const QWidget &w, const QVariant &shown, const FieldDataLink &link)
{
    // A pending edit survives only while the widget has focus and the field still holds the value
    // shown when editing began. The separate isNull comparison means a change between null and
    // non-null always counts as a change, even where == alone would not tell them apart.
    return dirty && w.hasFocus() && link.value() == shown
           && link.value().isNull() == shown.isNull();
}

} // namespace

// --- DBLineEdit ---------------------------------------------------------

DBLineEdit::DBLineEdit(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QWidget *parentWidget)
    : QLineEdit(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    // textEdited fires only for user typing, not for setText, so showData's own setText never
    // marks the editor dirty and never causes a write.
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    // editingFinished fires on Enter and on focus loss; commitData returns at once unless a user
    // edit is pending.
    connect(this, &QLineEdit::editingFinished, this, [this] { commitData(); });
}

void DBLineEdit::applyOwn()
{
    // The stored ReadOnly flag is kept apart from the widget's read-only state because showData
    // combines it with the link's permissions on every refresh.
    m_storedReadOnly = boolProp(u"ReadOnly");
    const qint64 maxLength = intProp(u"MaxLength");
    // A MaxLength of 0 or less means no limit and maps to 32767, the QLineEdit default; for
    // example 50 stays 50 and 100000 is clamped to 32767.
    setMaxLength(maxLength > 0 ? clampInt(maxLength, 1, 32767) : 32767);
    m_charCase = identProp(u"CharCase");
    const QString password = stringProp(u"PasswordChar");
    // Any PasswordChar other than empty or NUL switches to password echo; the character itself is
    // not used, because Qt draws its own masking symbol.
    setEchoMode(!password.isEmpty() && password[0] != QChar(0) ? QLineEdit::Password
                                                               : QLineEdit::Normal);
    // EditMask wins when present, and StoredEditMask is its fallback. The converted parts give
    // both the Qt input mask and valueOf, which commitData uses to turn the masked display into
    // the value.
    m_mask = convertEditMask(stringProp(u"EditMask", stringProp(u"StoredEditMask")));
    setInputMask(m_mask.inputMask);
    const bool number = controlClass().kind == ControlKind::NumberEdit;
    // Number edits default to right alignment and all others to left alignment; vertical centring
    // is always added.
    setAlignment(
        alignmentFromIdent(identProp(u"Alignment"), number ? Qt::AlignRight : Qt::AlignLeft)
        | Qt::AlignVCenter);
    // An unbound editor shows its stored Text; a bound one gets its text from showData instead.
    if (!link()->dataSource())
        setText(stringProp(u"Text"));
}

void DBLineEdit::showData()
{
    // In design mode the editor is always read-only, yet it is still drawn as writable so that the
    // form looks as it will at run time.
    const bool editable = !m_storedReadOnly && link()->canModify() && !services().designing;
    setReadOnly(!editable);
    showWritable(editable || services().designing);
    // Leaves the typed text untouched when the notification did not change the field under the
    // user.
    if (keepPending(m_dirty, *this, m_shown, *link()))
        return;
    // Records what is now shown, so that a later notification can tell whether the field changed
    // while an edit is pending.
    m_shown = link()->value();
    m_dirty = false;
    // A control with neither a data source nor a field name keeps its own Text; a bound one shows
    // the link's editText.
    if (link()->dataSource() || !link()->fieldName().isEmpty())
        setText(link()->editText());
}

void DBLineEdit::commitData()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // With a mask, displayText contains the mask literals and blanks, and valueOf derives the
    // value from it; without a mask, text() is taken as it is.
    QString value = m_mask.inputMask.isEmpty() ? text() : m_mask.valueOf(displayText());
    // CharCase is applied only to the written value, not while typing; for example, "abc" under
    // ecUpperCase is written as "ABC".
    if (m_charCase.compare(QLatin1String("ecUpperCase"), Qt::CaseInsensitive) == 0)
        value = value.toUpper();
    else if (m_charCase.compare(QLatin1String("ecLowerCase"), Qt::CaseInsensitive) == 0)
        value = value.toLower();
    writeText(value);
}

// --- DBMemo -------------------------------------------------------------

DBMemo::DBMemo(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget)
    : QPlainTextEdit(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    // textChanged also fires for setPlainText in showData. Counting only changes made while the
    // memo has focus keeps programmatic fills from marking it dirty.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (hasFocus())
            m_dirty = true;
    });
}

void DBMemo::applyOwn()
{
    m_storedReadOnly = boolProp(u"ReadOnly");
    // WordWrap defaults to true, so a memo without the property wraps at the widget width.
    setLineWrapMode(boolProp(u"WordWrap", true) ? QPlainTextEdit::WidgetWidth
                                                : QPlainTextEdit::NoWrap);
    const QString bars = identProp(u"ScrollBars", QStringLiteral("ssNone"));
    // ssVertical or ssBoth forces the vertical bar on, and ssHorizontal or ssBoth forces the
    // horizontal bar on; every other bar is shown only when needed. The default, ssNone, leaves
    // both as needed.
    const bool vertical = bars.compare(QLatin1String("ssVertical"), Qt::CaseInsensitive) == 0
                          || bars.compare(QLatin1String("ssBoth"), Qt::CaseInsensitive) == 0;
    const bool horizontal = bars.compare(QLatin1String("ssHorizontal"), Qt::CaseInsensitive) == 0
                            || bars.compare(QLatin1String("ssBoth"), Qt::CaseInsensitive) == 0;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    // An unbound memo shows its stored Lines joined with LF.
    if (!link()->dataSource())
        setPlainText(linesProp(u"Lines").join(QLatin1Char('\n')));
}

void DBMemo::showData()
{
    setReadOnly(m_storedReadOnly || !link()->canModify() || services().designing);
    showWritable(!isReadOnly() || services().designing);
    if (keepPending(m_dirty, *this, m_shown, *link()))
        return;
    m_shown = link()->value();
    m_dirty = false;
    if (link()->dataSource() || !link()->fieldName().isEmpty()) {
        QString text = link()->editText();
        // The field's CR LF breaks become LF for the widget, and commitData reverses this; for
        // example "a\r\nb" is shown as "a\nb" and written back as "a\r\nb".
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        setPlainText(text);
    }
}

void DBMemo::commitData()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // The journal client keeps line breaks as CR LF.
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    writeText(text);
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The plain-text editor has no editingFinished signal, so losing focus is what commits a memo;
    // the base handler runs first to keep normal focus behaviour.
    commitData();
}

// --- DBCheckBox ---------------------------------------------------------

DBCheckBox::DBCheckBox(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QWidget *parentWidget)
    : QCheckBox(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void DBCheckBox::applyOwn()
{
    setText(stringProp(u"Caption"));
    m_storedReadOnly = boolProp(u"ReadOnly");
    // Each list is split on ";", so "Y;Yes" recognises both words while commits write "Y".
    m_checked = stringProp(u"ValueChecked").split(QLatin1Char(';'));
    m_unchecked = stringProp(u"ValueUnchecked").split(QLatin1Char(';'));
    // AllowGrayed enables the third state, which is used for null fields and for texts in neither
    // list.
    setTristate(boolProp(u"AllowGrayed"));
    if (!link()->dataSource())
        setCheckState(identProp(u"State") == QLatin1String("cbChecked") ? Qt::Checked
                                                                        : Qt::Unchecked);
}

bool DBCheckBox::locked() const
{
    return m_storedReadOnly || !link()->canModify() || services().designing;
}

void DBCheckBox::showData()
{
    // A locked check box drops out of the tab order, so it cannot get the keyboard focus.
    setFocusPolicy(locked() ? Qt::NoFocus : Qt::StrongFocus);
    // An unbound box keeps the State that applyOwn set.
    if (!link()->dataSource() && link()->fieldName().isEmpty())
        return;
    const QVariant v = link()->value();
    Qt::CheckState state = Qt::Unchecked;
    // Null shows as grayed only when the box is tristate.
    if (v.isNull()) {
        state = isTristate() ? Qt::PartiallyChecked : Qt::Unchecked;
    } else if (v.typeId() == QMetaType::Bool) {
        state = v.toBool() ? Qt::Checked : Qt::Unchecked;
    } else {
        // Texts are trimmed and compared case-insensitively. With ValueChecked "Y;Yes", " yes "
        // shows checked; with ValueUnchecked "N", "X" is grayed in a tristate box and unchecked
        // otherwise.
        const QString text = v.toString().trimmed();
        if (m_checked.contains(text, Qt::CaseInsensitive))
            state = Qt::Checked;
        else if (!m_unchecked.contains(text, Qt::CaseInsensitive) && isTristate())
            state = Qt::PartiallyChecked;
    }
    setCheckState(state);
}

void DBCheckBox::toggledByUser()
{
    // The target is computed from the current state: any state other than fully checked, including
    // grayed, goes to checked.
    const bool on = checkState() != Qt::Checked;
    const DatasetField *f = link()->field();
    // Without a field nothing is written and the box keeps its state.
    if (!f)
        return;
    QVariant v;
    // A Boolean field gets a bool; any other field gets the first item of the matching list.
    if (f->type.id() == QMetaType::Bool)
        v = on;
    else
        v = (on ? m_checked : m_unchecked).value(0);
    // The box changes only after the field accepts the value, so a refused value leaves the old
    // state visible.
    if (writeValue(v))
        setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void DBCheckBox::mousePressEvent(QMouseEvent *event)
{
    // Swallows every click on a locked box so that QCheckBox never toggles it.
    if (locked()) {
        event->accept();
        return;
    }
    // A left click on the box area is handled here instead of by the base class's toggle on
    // release, so that the state goes through writeValue; other clicks reach the base class.
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
        event->accept();
        toggledByUser();
        return;
    }
    QCheckBox::mousePressEvent(event);
}

void DBCheckBox::keyPressEvent(QKeyEvent *event)
{
    // Space toggles the box through writeValue as a click does.
    if (event->key() == Qt::Key_Space && !locked()) {
        toggledByUser();
        return;
    }
    // Space never reaches the base class, so a locked box ignores it; every other key passes
    // through.
    if (event->key() != Qt::Key_Space)
        QCheckBox::keyPressEvent(event);
}

// --- DBComboBox ---------------------------------------------------------

DBComboBox::DBComboBox(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QWidget *parentWidget)
    : QComboBox(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    // activated is emitted only for user choices, not for setCurrentIndex, so the index changes
    // made in showData never write.
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

void DBComboBox::applyOwn()
{
    m_storedReadOnly = boolProp(u"ReadOnly");
    // The items and m_values are rebuilt together; m_values[i] holds the value of item i.
    clear();
    m_values.clear();
    const ControlKind kind = controlClass().kind;
    const QString cls = className();
    if (kind == ControlKind::ImageCombo) {
        m_mode = Mode::Values;
        const QStringList descriptions = linesProp(u"Descriptions");
        const QStringList values = linesProp(u"Values");
        // A description without a matching entry in Values stores its own text. For example, 3
        // descriptions and 2 values give a third item whose value is its description.
        for (int i = 0; i < descriptions.size(); ++i) {
            addItem(descriptions[i]);
            m_values << (i < values.size() ? values[i] : descriptions[i]);
        }
        setEditable(false);
    } else if (kind == ControlKind::LookupCombo) {
        // TDBLookupComboBox lists the rows of its ListSource; every other lookup class lists the
        // looked-up field's items from the services. Both are filled later by fillLookup.
        m_mode = cls.compare(QLatin1String("TDBLookupComboBox"), Qt::CaseInsensitive) == 0
                     ? Mode::Lookup
                     : Mode::LookedUp;
        setEditable(false);
    } else {
        m_mode = Mode::Texts;
        addItems(linesProp(u"Items"));
        // Only TDBComboBox with csDropDownList or TdxDBPickEdit with DropDownListStyle is
        // list-only; every other text combo is editable.
        bool list = false;
        if (cls.compare(QLatin1String("TDBComboBox"), Qt::CaseInsensitive) == 0)
            list = identProp(u"Style").compare(QLatin1String("csDropDownList"), Qt::CaseInsensitive)
                   == 0;
        else if (cls.compare(QLatin1String("TdxDBPickEdit"), Qt::CaseInsensitive) == 0)
            list = boolProp(u"DropDownListStyle");
        setEditable(!list);
        // The line edit exists only once the combo is editable. Comparing it with m_connectedEdit
        // connects each line edit once, so running applyOwn again does not commit the same edit
        // twice.
        if (isEditable() && lineEdit() != m_connectedEdit) {
            setInsertPolicy(QComboBox::NoInsert);
            m_connectedEdit = lineEdit();
            connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_dirty = true; });
            connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { commitData(); });
        }
    }
    // Starts with no selection; showData picks the item.
    setCurrentIndex(-1);
}

void DBComboBox::resolveReferences()
{
    // The ListSource is resolved here, once all of the form's components exist. Its dataChanged
    // signal refreshes the items, and the closing showData shows the first value.
    FormControl::resolveReferences();
    if (m_mode == Mode::Lookup && form()) {
        m_listSource = form()->resolveDataSource(identProp(u"ListSource"));
        if (m_listSource)
            connect(m_listSource, &FormDataSource::dataChanged, this, [this] { showData(); });
    }
    showData();
}

void DBComboBox::fillLookup()
{
    QList<std::pair<QVariant, QString>> items;
    if (m_mode == Mode::Lookup) {
        Dataset *list = m_listSource ? m_listSource->dataset() : nullptr;
        const QString key = stringProp(u"KeyField");
        // ListField may name several fields; the first is shown.
        const QString shown = stringProp(u"ListField").section(QLatin1Char(';'), 0, 0);
        // The list stays empty unless the list dataset is open and has both fields.
        if (list && list->isOpen() && list->hasField(key) && list->hasField(shown)) {
            const int k = list->fieldIndex(key);
            const int s = list->fieldIndex(shown);
            // Every record of the list dataset becomes one item, pairing its key with its shown
            // text.
            for (int r = 0; r < list->recordCount(); ++r)
                items.append({list->value(r, k), list->value(r, s).toString()});
        }
    } else if (m_mode == Mode::LookedUp) {
        Dataset *ds = link()->dataset();
        // lookupItems is optional, so without it the list stays empty.
        if (ds && link()->field() && services().lookupItems)
            items = services().lookupItems(*ds, link()->fieldName());
    }
    // The list is rebuilt on every showData; clear also resets the current index.
    clear();
    m_values.clear();
    for (const auto &[key, text] : std::as_const(items)) {
        addItem(text);
        m_values << key;
    }
}

bool DBComboBox::locked() const
{
    const bool keyed = m_mode == Mode::LookedUp;
    // LookedUp writes the key, not the looked-up field, so its permission is canModifyKey.
    return m_storedReadOnly || services().designing
           || !(keyed ? link()->canModifyKey() : link()->canModify());
}

void DBComboBox::showData()
{
    // Only an editable combo has a line edit; a non-editable combo is locked through showPopup,
    // keyPressEvent and wheelEvent.
    if (isEditable())
        lineEdit()->setReadOnly(locked());
    showWritable(!locked() || services().designing);
    if (m_mode == Mode::Lookup || m_mode == Mode::LookedUp)
        fillLookup();
    if (!link()->dataSource() && link()->fieldName().isEmpty())
        return;
    // Typed text that is not yet committed is kept while the combo has focus; unlike the line
    // editors, this does not check whether the field changed.
    if (m_dirty && hasFocus())
        return;
    m_dirty = false;
    QVariant v = link()->value();
    // A LookedUp combo selects by the key field's value in the dataset, not by the displayed
    // looked-up value.
    if (m_mode == Mode::LookedUp) {
        const DatasetField *key = link()->keyField();
        v = key && link()->dataset() ? link()->dataset()->value(key->name) : QVariant();
    }
    if (m_mode == Mode::Texts) {
        const QString text = link()->editText();
        // findText requires an exact, case-sensitive match. An editable combo still shows text
        // that is not in the list, while a list-only combo shows nothing when no item matches.
        const int index = findText(text);
        if (isEditable()) {
            setCurrentIndex(index);
            setEditText(text);
        } else {
            setCurrentIndex(index);
        }
        return;
    }
    int index = -1;
    // Null selects nothing. Values are compared both as variants and as strings, so the integer
    // key 5 matches the stored item "5".
    for (int i = 0; i < m_values.size() && !v.isNull(); ++i) {
        if (m_values[i] == v || m_values[i].toString() == v.toString()) {
            index = i;
            break;
        }
    }
    setCurrentIndex(index);
}

void DBComboBox::chosen(int index)
{
    if (locked() || index < 0) {
        // A refused or empty choice restores the field's selection.
        showData();
        return;
    }
    // Choosing an item replaces any typed text that is still pending.
    m_dirty = false;
    switch (m_mode) {
    case Mode::Texts:
        // Texts writes the item text, Values writes the stored value as text, and Lookup writes
        // the key value itself.
        writeText(itemText(index));
        break;
    case Mode::Values:
        writeText(m_values.value(index).toString());
        break;
    case Mode::Lookup:
        writeValue(m_values.value(index));
        break;
    case Mode::LookedUp:
        // LookedUp sets the key through the link; on failure the error is shown and the previous
        // selection returns.
        if (Status st = link()->setKeyValue(m_values.value(index)); !st) {
            msg::error(st.error().text());
            showData();
        }
        break;
    }
}

void DBComboBox::commitData()
{
    // Only editable combos have typed text to commit; list-only combos commit through chosen.
    if (!m_dirty || !isEditable())
        return;
    m_dirty = false;
    writeText(currentText());
}

void DBComboBox::showPopup()
{
    // A locked combo never opens its list.
    if (!locked())
        QComboBox::showPopup();
}

void DBComboBox::keyPressEvent(QKeyEvent *event)
{
    // Keys are blocked only for a locked, non-editable combo; an editable one is already read-only
    // through its line edit.
    if (locked() && !isEditable())
        return;
    QComboBox::keyPressEvent(event);
}

void DBComboBox::wheelEvent(QWheelEvent *event)
{
    // The wheel would change the selection, so it is always ignored when locked.
    if (locked())
        return;
    QComboBox::wheelEvent(event);
}

// --- DBDateTimeEdit -----------------------------------------------------

DBDateTimeEdit::DBDateTimeEdit(dfm::Component &component,
                               TUForm *form,
                               FormControl *parent,
                               QWidget *parentWidget)
    : QLineEdit(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(this, &QLineEdit::editingFinished, this, [this] { commitData(); });
}

bool DBDateTimeEdit::isTime() const
{
    return controlClass().kind == ControlKind::TimeEdit;
}

bool DBDateTimeEdit::writesText() const
{
    // Every class except TDBDateEdit writes the text as shown into non-date fields and keeps the
    // time when setting a date.
    return className().compare(QLatin1String("TDBDateEdit"), Qt::CaseInsensitive) != 0;
}

void DBDateTimeEdit::applyOwn()
{
    m_storedReadOnly = boolProp(u"ReadOnly");
    m_format = isTime() ? timeEditFormat(identProp(u"TimeEditFormat")) : dateEditFormat();
    setPlaceholderText(QString());
    // Only date editors get the calendar button; the empty-actions check keeps a repeated applyOwn
    // from adding a second one.
    if (!isTime() && actions().isEmpty()) {
        QAction *calendar
            = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        calendar->setObjectName(QStringLiteral("calendar"));
        connect(calendar, &QAction::triggered, this, [this] { openCalendar(); });
    }
}

Result<QVariant> DBDateTimeEdit::editingValue(const QString &typed) const
{
    const DatasetField *f = link()->field();
    // Without a field the value is treated as text.
    const int type = f ? f->type.id() : QMetaType::QString;
    const QVariant current = link()->value();
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        // Clearing a time editor over a date-time field keeps the date at midnight; for example,
        // 12.03.2024 10:15 becomes 12.03.2024 00:00. Any other empty text gives null.
        if (type == QMetaType::QDateTime && isTime() && !current.isNull())
            return QVariant(QDateTime(current.toDateTime().date(), QTime(0, 0)));
        return QVariant();
    }
    const QDateTime parsed = QDateTime::fromString(text, m_format);
    // Text that does not parse in the editor's format becomes an error naming the field's label,
    // or its field name when there is no field.
    if (!parsed.isValid()) {
        return makeError(QStringLiteral(u"Значение \"%1\" недопустимо для поля \"%2\"")
                             .arg(text, f ? f->label() : link()->fieldName()));
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime was = current.toDateTime();
        // A time editor keeps the field's date, using 30.12.1899 when the field has none.
        if (isTime())
            return QVariant(
                QDateTime(was.isValid() ? was.date() : QDate(1899, 12, 30), parsed.time()));
        // A date editor keeps the field's time unless it is TDBDateEdit, which uses midnight. For
        // a field holding 12.03.2024 10:15 and the typed text 15.03.2024, TdxDBDateEditEx writes
        // 15.03.2024 10:15 and TDBDateEdit writes 15.03.2024 00:00.
        return QVariant(
            QDateTime(parsed.date(), was.isValid() && writesText() ? was.time() : QTime(0, 0)));
    }
    if (type == QMetaType::QDate && !isTime())
        return QVariant(parsed.date());
    if (type == QMetaType::QTime && isTime())
        return QVariant(parsed.time());
    // Any other field type and editor pair gets the parsed value formatted again, so the written
    // text always follows m_format.
    return QVariant(parsed.toString(m_format));
}

void DBDateTimeEdit::showData()
{
    setReadOnly(m_storedReadOnly || !link()->canModify() || services().designing);
    showWritable(!isReadOnly() || services().designing);
    if (keepPending(m_dirty, *this, m_shown, *link()))
        return;
    m_shown = link()->value();
    m_dirty = false;
    const QVariant v = m_shown;
    QString text;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
        text = v.toDateTime().toString(m_format);
    } else if (v.typeId() == QMetaType::QTime) {
        // A time is placed on a fixed date only so that it can be formatted with a date-time
        // format.
        text = QDateTime(QDate(2000, 1, 1), v.toTime()).toString(m_format);
    } else if (!v.isNull()) {
        // A text field: the text in the format as it is, else this editor's
        // word of a date-time text ("12.03.2024 10:15"), else the text.
        text = v.toString().trimmed();
        // The text is shown as stored unless it fails to parse in the format and the converted
        // text parses.
        if (!QDateTime::fromString(text, m_format).isValid()) {
            const QString word = isTime() ? timeColumnText(text) : dateColumnText(text);
            if (QDateTime::fromString(word, m_format).isValid())
                text = word;
        }
    }
    setText(text);
}

void DBDateTimeEdit::commitData()
{
    if (!m_dirty)
        return;
    // The flag is cleared before the parse so that, after an error, showData is not held back by
    // keepPending and restores the field's value.
    m_dirty = false;
    Result<QVariant> v = editingValue(text());
    if (!v) {
        msg::error(v.error().text());
        showData();
        return;
    }
    writeValue(*v);
}

void DBDateTimeEdit::openCalendar()
{
    // isReadOnly already reflects the stored flag, the link's permissions and design mode.
    if (isReadOnly())
        return;
    // A Qt::Popup closes when the user clicks outside it, and WA_DeleteOnClose frees it then.
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *calendar = new QCalendarWidget(popup);
    // The calendar opens on the date currently shown when that text parses.
    const QDateTime current = QDateTime::fromString(text(), m_format);
    if (current.isValid())
        calendar->setSelectedDate(current.date());
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, [this, popup](QDate date) {
        // The chosen date is written as midnight and marked dirty so that commitData runs;
        // editingValue then keeps the field's time where the editor keeps time.
        setText(QDateTime(date, QTime(0, 0)).toString(m_format));
        m_dirty = true;
        popup->close();
        commitData();
    });
    // Opens the popup just below the editor.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

// --- DBSpinEdit ---------------------------------------------------------

DBSpinEdit::DBSpinEdit(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QWidget *parentWidget)
    : QDoubleSpinBox(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    // showData sets values with signals blocked; the focus check also keeps other programmatic
    // changes from counting as edits.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (hasFocus())
            m_dirty = true;
    });
    connect(this, &QDoubleSpinBox::editingFinished, this, [this] { commitData(); });
}

void DBSpinEdit::applyOwn()
{
    m_storedReadOnly = boolProp(u"ReadOnly");
    const bool isFloat
        = identProp(u"ValueType").compare(QLatin1String("vtFloat"), Qt::CaseInsensitive) == 0;
    // Float values show two decimals, and all others are whole numbers.
    setDecimals(isFloat ? 2 : 0);
    const dfm::Value *inc = prop(u"Increment");
    const double step = inc && inc->toDouble() ? *inc->toDouble() : 1.0;
    // A missing, zero or negative Increment gives a step of 1.
    setSingleStep(step > 0 ? step : 1.0);
    const dfm::Value *minV = prop(u"MinValue");
    const dfm::Value *maxV = prop(u"MaxValue");
    double low = minV && minV->toDouble() ? *minV->toDouble() : 0;
    double high = maxV && maxV->toDouble() ? *maxV->toDouble() : 0;
    // MinValue and MaxValue both 0 mean no range, so the editor accepts -1e12 to 1e12.
    if (low == 0 && high == 0) {
        // No range: any number.
        low = -1e12;
        high = 1e12;
    }
    // The null marker sits one step below the lowest value. With MinValue 1 and step 1, m_null is
    // 0 and the range is 0 to MaxValue; at the minimum the spin box shows the special text " ", so
    // an empty field appears blank.
    m_null = low - singleStep();
    setRange(m_null, high);
    setSpecialValueText(QStringLiteral(" "));
    setValue(m_null);
}

void DBSpinEdit::showData()
{
    setReadOnly(m_storedReadOnly || !link()->canModify() || services().designing);
    showWritable(!isReadOnly() || services().designing);
    if (m_dirty && hasFocus())
        return;
    m_dirty = false;
    const QVariant v = link()->value();
    bool ok = false;
    const double d = v.toDouble(&ok);
    const QSignalBlocker block(this);
    // A null or non-numeric field shows the blank marker.
    setValue(v.isNull() || !ok ? m_null : d);
}

void DBSpinEdit::commitData()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const DatasetField *f = link()->field();
    QVariant v;
    // A value at the marker writes null. With 0 decimals the value is rounded to a 64-bit integer
    // and then converted to the field's type, except for string fields, which receive the number
    // as it is.
    if (value() > m_null) {
        v = decimals() == 0 ? QVariant(qRound64(value())) : QVariant(value());
        if (f && f->type.isValid() && f->type.id() != QMetaType::QString)
            v.convert(f->type);
    }
    writeValue(v);
}

// --- DBPictureEdit ------------------------------------------------------

DBPictureEdit::DBPictureEdit(dfm::Component &component,
                             TUForm *form,
                             FormControl *parent,
                             QWidget *parentWidget)
    : QWidget(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void DBPictureEdit::applyOwn()
{
    m_fit.stretch = boolProp(u"Stretch");
    // Center defaults to true; Stretch and Proportional default to false.
    m_fit.center = boolProp(u"Center", true);
    m_fit.proportional = boolProp(u"Proportional");
}

void DBPictureEdit::showData()
{
    // The blob is decoded again on every refresh and then repainted.
    m_picture = pictureFromBlob(link()->value().toByteArray());
    update();
}

bool DBPictureEdit::assignPicture(const QImage &image)
{
    // Returns whether the field accepted the encoded picture.
    return writeValue(blobFromPicture(image));
}

void DBPictureEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The Base colour fills the widget first, and then m_fit places the picture inside it.
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (!m_picture.isNull())
        p.drawImage(m_fit.place(m_picture.size(), rect()), m_picture);
}

} // namespace forms

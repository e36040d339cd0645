/*
 * Applies shared edit styles and adds two editors built on the data-aware ones.
 * TdxEditStyleController turns its component's properties into an EditStyle and pushes it, as a
 * style sheet and an optional shadow, onto each form control whose StyleController property names
 * it. TdxDBCalcEdit is a DBLineEdit whose button, Alt+Down or F4 opens a CalculatorPopup; the
 * popup feeds buttons and keys to its calculator and emits accepted with the result on "=".
 * TdxDBMRUEdit is a DBComboBox that lists the run's typed history for its form and editor,
 * followed by its stored Items, and records each committed typed text.
 */
#include "ui/forms/dxeditors.h"

#include "core/forms/formvalues.h"
#include "ui/forms/tuform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

namespace forms {

// --- TdxEditStyleController ---------------------------------------------

void TdxEditStyleController::applyOwn()
{
    QColor border;
    // An absent or unreadable BorderColor leaves the border invalid.
    if (const dfm::Value *v = prop(u"BorderColor")) {
        if (const auto c = colorFromValue(*v))
            border = resolveColor(*c);
    }
    m_style = editStyleFrom(component().properties(), border);
    // While the form is still being built, applying waits for resolveReferences, when the editors
    // exist.
    if (form() && !form()->isBuilding())
        applyToEditors();
}

void TdxEditStyleController::resolveReferences()
{
    NonVisualComponent::resolveReferences();
    applyToEditors();
}

void TdxEditStyleController::applyToEditors()
{
    if (!form())
        return;
    for (FormControl *c : form()->controls()) {
        const dfm::Value *ref = c->component().property(u"StyleController");
        // Controls are matched by the identifier in their StyleController property, compared
        // case-insensitively with this controller's name.
        if (!ref || ref->identifier().compare(name(), Qt::CaseInsensitive) != 0)
            continue;
        if (QWidget *w = c->widget())
            applyEditStyle(w, m_style);
    }
}

void applyEditStyle(QWidget *editor, const EditStyle &style)
{
    // Only line edits, combo boxes, spin boxes and plain-text editors are styled. Spin boxes use
    // their actual class name so that the sheet's selectors match it.
    QString cls;
    if (qobject_cast<QLineEdit *>(editor))
        cls = QStringLiteral("QLineEdit");
    else if (qobject_cast<QComboBox *>(editor))
        cls = QStringLiteral("QComboBox");
    else if (qobject_cast<QAbstractSpinBox *>(editor))
        cls = QString::fromLatin1(editor->metaObject()->className());
    else if (qobject_cast<QPlainTextEdit *>(editor))
        cls = QStringLiteral("QPlainTextEdit");
    else
        return;
    const QColor base = editor->palette().color(QPalette::Base);
    const QColor hot = QApplication::palette().color(QPalette::Highlight);
    editor->setStyleSheet(editStyleSheet(style, cls, base, hot));
    // Hover tracking is turned on only for hotTrack styles.
    editor->setAttribute(Qt::WA_Hover, style.hotTrack);
    if (style.shadow) {
        // The shadow has a hard edge offset by 2 pixels. Turning the shadow off removes only a
        // drop-shadow effect and leaves any other effect in place.
        auto *effect = new QGraphicsDropShadowEffect(editor);
        effect->setBlurRadius(0);
        effect->setOffset(2, 2);
        effect->setColor(QColor(0, 0, 0, 110));
        editor->setGraphicsEffect(effect);
    } else if (qobject_cast<QGraphicsDropShadowEffect *>(editor->graphicsEffect())) {
        editor->setGraphicsEffect(nullptr);
    }
}

// --- CalculatorPopup -------------------------------------------------------

CalculatorPopup::CalculatorPopup(const QString &start, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_calc(start)
    , m_display(new QLabel(this))
{
    setObjectName(QStringLiteral("Calculator"));
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    m_display->setObjectName(QStringLiteral("Display"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameShape(QFrame::Panel);
    m_display->setFrameShadow(QFrame::Sunken);
    m_display->setAutoFillBackground(true);
    m_display->setBackgroundRole(QPalette::Base);
    m_display->setMargin(2);
    m_display->setText(m_calc.display());
    grid->addWidget(m_display, 0, 0, 1, 5);
    // Each null cell in the grid is left empty.
    const char16_t *keys[5][5] = {{u"C", u"CE", u"←", u"±", u"/"},
                                  {u"7", u"8", u"9", u"*", u"%"},
                                  {u"4", u"5", u"6", u"-", nullptr},
                                  {u"1", u"2", u"3", u"+", nullptr},
                                  {u"0", u".", u"=", nullptr, nullptr}};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (!keys[r][c])
                continue;
            const QString key = QString::fromUtf16(keys[r][c]);
            auto *b = new QToolButton(this);
            b->setText(key);
            b->setObjectName(QStringLiteral("Key") + key);
            b->setMinimumSize(28, 24);
            // The buttons never take the focus, so typed keys keep reaching the popup.
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, key] { press(key); });
            m_buttons << b;
            grid->addWidget(b, r + 1, c, 1, key == QLatin1String("0") ? 1 : 1);
        }
    }
}

QToolButton *CalculatorPopup::button(const QString &key) const
{
    for (QToolButton *b : m_buttons) {
        if (b->text() == key)
            return b;
    }
    return nullptr;
}

void CalculatorPopup::press(const QString &key)
{
    m_calc.press(key);
    m_display->setText(m_calc.display());
    // "=" closes the popup and reports the result only when the calculator holds a value.
    if (key == QLatin1String("=") && m_calc.hasValue()) {
        emit accepted(m_calc.display());
        close();
    }
}

void CalculatorPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press(QStringLiteral("="));
        return;
    case Qt::Key_Backspace:
        press(QStringLiteral(u"←"));
        return;
    case Qt::Key_Delete:
        press(QStringLiteral("CE"));
        return;
    default:
        break;
    }
    const QString t = event->text();
    // Single digits, operators and the comma are passed to the calculator unchanged.
    if (t.size() == 1 && (t[0].isDigit() || QStringLiteral("+-*/=.,%").contains(t[0]))) {
        press(t);
        return;
    }
    // "c" in either case clears, like the C button.
    if (t.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0) {
        press(QStringLiteral("C"));
        return;
    }
    QFrame::keyPressEvent(event);
}

// --- TdxDBCalcEdit ---------------------------------------------------------

namespace {

QIcon dropDownIcon()
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::black));
    // Draws a small filled downward triangle for the drop-down button.
    p.drawPolygon(QPolygon({QPoint(2, 4), QPoint(10, 4), QPoint(6, 9)}));
    return QIcon(pm);
}

} // namespace

TdxDBCalcEdit::TdxDBCalcEdit(dfm::Component &component,
                             TUForm *form,
                             FormControl *parent,
                             QWidget *parentWidget)
    : DBLineEdit(component, form, parent, parentWidget)
{
    QAction *open = addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("CalcButton"));
    open->setToolTip(QStringLiteral(u"Калькулятор"));
    connect(open, &QAction::triggered, this, &TdxDBCalcEdit::showCalculator);
}

void TdxDBCalcEdit::showCalculator()
{
    // A read-only editor, or one in design mode, opens no calculator.
    if (isReadOnly() || services().designing)
        return;
    if (m_popup)
        m_popup->close();
    // The calculator starts from the editor's current text.
    m_popup = new CalculatorPopup(text(), this);
    connect(m_popup, &CalculatorPopup::accepted, this, [this](const QString &result) {
        QString shown = result;
        // The result uses "."; it is shown with "," where the locale's decimal point is a comma.
        if (QLocale().decimalPoint() == QLatin1String(","))
            shown.replace(QLatin1Char('.'), QLatin1Char(','));
        // The result is shown and written at once, without waiting for editingFinished.
        setText(shown);
        if (!writeText(shown))
            return;
    });
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // When the popup does not fit below the editor, it opens above it.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // Keeps the popup within the screen horizontally; the max guards against a popup wider
        // than the available area.
        at.setX(std::clamp(
            at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
}

void TdxDBCalcEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))
        || event->key() == Qt::Key_F4) {
        showCalculator();
        return;
    }
    DBLineEdit::keyPressEvent(event);
}

// --- TdxDBMRUEdit ----------------------------------------------------------

namespace {

/// The input histories of the run, by form and editor.
QHash<QString, QStringList> &histories()
{
    // One map per process, shared by every MRU editor, so histories last as long as the run.
    static QHash<QString, QStringList> h;
    return h;
}

} // namespace

TdxDBMRUEdit::TdxDBMRUEdit(dfm::Component &component,
                           TUForm *form,
                           FormControl *parent,
                           QWidget *parentWidget)
    : DBComboBox(component, form, parent, parentWidget)
{}

QString TdxDBMRUEdit::historyKey() const
{
    const QString formName = form() ? form()->root().name() : QString();
    // The key is "FormName.EditorName", or ".EditorName" without a form.
    return formName + QLatin1Char('.') + name();
}

QStringList TdxDBMRUEdit::history() const
{
    return histories().value(historyKey());
}

void TdxDBMRUEdit::fillItems()
{
    // Saves the current text, which clear would otherwise wipe.
    const QString shown = currentText();
    QStringList items = history();
    // The history comes first, followed by each stored Item not already present.
    for (const QString &stored : linesProp(u"Items")) {
        if (!items.contains(stored))
            items << stored;
    }
    // Blocks signals so that refilling the list does not look like a change of selection.
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
}

void TdxDBMRUEdit::applyOwn()
{
    DBComboBox::applyOwn();
    // Always editable, whatever style the base class chose.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (lineEdit() && lineEdit() != m_watched) {
        m_watched = lineEdit();
        // m_typed records typing apart from the base class's dirty flag, which
        // DBComboBox::commitData clears before the history is updated.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_typed = true; });
    }
    fillItems();
}

void TdxDBMRUEdit::commitData()
{
    // The base class writes the field first; the history is updated afterwards, and only for typed
    // text.
    DBComboBox::commitData();
    if (!m_typed)
        return;
    m_typed = false;
    const QString text = currentText().trimmed();
    if (text.isEmpty())
        return;
    // MaxItemCount defaults to 10 and is clamped to 1–1000.
    const int max = clampInt(intProp(u"MaxItemCount", 10), 1, 1000);
    histories()[historyKey()] = mruInsert(history(), text, max);
    fillItems();
}

} // namespace forms

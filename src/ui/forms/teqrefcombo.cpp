/*
 * Shows a data field's equipment text, cut to a level range, as the single item of a non-editable
 * combo box, and replaces the usual drop-down with a picker taken from the form services. applyOwn
 * reads the stored properties, and showData refills the one item from editingValue. showPopup runs
 * the picker only when canDropDown allows it and passes the result to closeUp, which writes the
 * chosen path into the key field, or shows the error and re-shows the field when the write fails.
 */
#include "ui/forms/teqrefcombo.h"

#include "core/forms/celltexts.h"
#include "ui/widgets/messages.h"

#include <QKeyEvent>

using namespace forms;

TEQRefCombo::TEQRefCombo(dfm::Component &component,
                         TUForm *form,
                         FormControl *parent,
                         QWidget *parentWidget)
    : QComboBox(parentWidget)
    , FormControl(component, form, parent)
{
    setEditable(false);
    initControl();
}

void TEQRefCombo::applyOwn()
{
    m_fullPath = stringProp(u"FullPath");
    m_selNode = stringProp(u"SelNode");
    // Both levels are clamped to plus or minus one million before they reach EquipmentLevelsText.
    m_fromLevel = clampInt(intProp(u"EQFromLevel"), -1000000, 1000000);
    m_toLevel = clampInt(intProp(u"EQToLevel"), -1000000, 1000000);
}

QString TEQRefCombo::editingValue() const
{
    const QString text = link()->displayText();
    if (text.isEmpty())
        return QString();
    return EquipmentLevelsText(text, m_fromLevel, m_toLevel);
}

void TEQRefCombo::showData()
{
    // The box always holds exactly one item, the current text, so clearing first keeps repeated
    // refreshes from adding items.
    clear();
    addItem(editingValue());
    setCurrentIndex(0);
}

bool TEQRefCombo::canDropDown() const
{
    if (services().designing || !link()->dataSource() || !link()->dataset())
        return false;
    const DatasetField *key = link()->keyField();
    return key && !key->readOnly && !key->calculated && !link()->dataset()->isReadOnly();
}

void TEQRefCombo::showPopup()
{
    if (!canDropDown() || !services().pickEquipment)
        return;
    const DatasetField *key = link()->keyField();
    const QString current = link()->dataset()->text(key->name);
    // The picker gets the control's width and the key field's current text; its optional result
    // goes straight to closeUp, and closeUp's return value is not used here.
    closeUp(services().pickEquipment(this, width(), current));
}

bool TEQRefCombo::closeUp(const std::optional<QString> &selected)
{
    if (!selected || !link()->dataSource() || !link()->isEditing())
        return false;
    m_fullPath = *selected;
    if (!m_fullPath.isEmpty()) {
        if (Status st = link()->setKeyValue(m_fullPath); !st) {
            msg::error(st.error().text());
            showData();
            return false;
        }
    }
    return true;
}

void TEQRefCombo::keyPressEvent(QKeyEvent *event)
{
    // Only the drop-down keys: the text is never typed.
    if ((event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier)
        || event->key() == Qt::Key_F4) {
        showPopup();
        return;
    }
    // Every other key is ignored, so it goes on to the parent instead of reaching the combo box's
    // own key handling.
    event->ignore();
}

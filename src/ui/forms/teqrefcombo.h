#pragma once

#include "ui/forms/formcontrol.h"

#include <QComboBox>

/// `TEQRefCombo`: the equipment field of a form. It shows the equipment
/// description of its (looked-up) data field cut to the levels `EQFromLevel`
/// to `EQToLevel`; its drop-down is the equipment picker's tree, and the node
/// chosen there is written into the key field behind the data field (the
/// journal field that holds the equipment path). The text cannot be typed.
class TEQRefCombo
    : public QComboBox
    , public forms::FormControl
{
    Q_OBJECT
public:
    TEQRefCombo(dfm::Component &component,
                TUForm *form,
                FormControl *parent,
                QWidget *parentWidget);
    QObject *object() override { return this; }

    /// The path of the node chosen last (`FullPath`).
    QString FullPath() const { return m_fullPath; }
    int EQFromLevel() const { return m_fromLevel; }
    int EQToLevel() const { return m_toLevel; }
    /// Stored with the form, not used by this program.
    QString SelNode() const { return m_selNode; }

    /// The value the control reports as its editing value: the field's text
    /// through forms::EquipmentLevelsText with the control's levels.
    QString editingValue() const;
    /// Whether the drop-down opens: the control has a data source and the
    /// key field behind its data field may be written.
    bool canDropDown() const;
    /// Opens the picker's tree as the drop-down (nothing opens when
    /// canDropDown() is false) and takes its close-up.
    void showPopup() override;
    /// The close-up of the drop-down: `selected` is the path of the node
    /// selected when it closed with a choice (empty when none), nothing when
    /// it was dismissed. The choice is accepted only while the data source is
    /// in edit or insert state: `FullPath` becomes the path and, when that is
    /// not empty, the key field is set to it. Returns whether it was accepted.
    bool closeUp(const std::optional<QString> &selected);

protected:
    void applyOwn() override;
    void showData() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_fullPath;
    QString m_selNode;
    int m_fromLevel = 0;
    int m_toLevel = 99;
};

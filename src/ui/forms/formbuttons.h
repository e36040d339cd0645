#pragma once

#include "ui/forms/formcontrol.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace forms {

class DBPictureEdit;

/// The bitmap buttons of a form: a caption with a glyph (`Glyph.Data`,
/// `NumGlyphs`), and a modal result (`ModalResult`, or the one of its
/// `Kind`) that closes the form with it after the button's own handler.
class FormBitButton
    : public QPushButton
    , public FormControl
{
    Q_OBJECT
public:
    FormBitButton(dfm::Component &component,
                  TUForm *form,
                  FormControl *parent,
                  QWidget *parentWidget);
    QObject *object() override { return this; }
    /// The modal result: 0 for none, 1 OK, 2 Cancel, ... as the forms store them.
    int modalResult() const { return m_modalResult; }

protected:
    void applyOwn() override;
    /// The button's own click handler; false stops the form from closing.
    virtual bool clickHandler() { return true; }

private:
    void clicked();

    int m_modalResult = 0;
};

/// `TOKButton` "Запись": saves the current record (`UsrModify`) and closes the
/// form with the OK result. A save that fails is shown and keeps the form open.
class TOKButton : public FormBitButton
{
    Q_OBJECT
public:
    using FormBitButton::FormBitButton;

protected:
    bool clickHandler() override;
};

/// `TCancelButton` "Отмена": closes the form with the Cancel result.
class TCancelButton : public FormBitButton
{
    Q_OBJECT
public:
    using FormBitButton::FormBitButton;
};

/// `TSignButton` "ЭЦП": runs the record signature dialog for the current
/// record of the record dataset and the current user.
class TSignButton : public FormBitButton
{
    Q_OBJECT
public:
    using FormBitButton::FormBitButton;

protected:
    bool clickHandler() override;
};

/// `TPicButton`: a flat button that puts the record dataset into edit state
/// and loads a picture from the picture dialog into the picture editor its
/// `PicField` names (by default an editor of its own that no field is
/// behind).
class TPicButton
    : public QToolButton
    , public FormControl
{
    Q_OBJECT
public:
    TPicButton(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }
    void resolveReferences() override;

    /// The picture editor the button loads into; null for its own editor.
    DBPictureEdit *PicField() const { return m_picField; }
    /// The picture held by the button's own editor.
    QImage ownPicture() const { return m_ownPicture; }

protected:
    void applyOwn() override;

private:
    void clicked();

    QPointer<DBPictureEdit> m_picField;
    QImage m_ownPicture;
};

} // namespace forms

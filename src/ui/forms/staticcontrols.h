#pragma once

#include "ui/forms/formcontrol.h"

#include <QLabel>

/// Controls of a form that show and take nothing typed: labels, the
/// data-aware label, pictures and bevels.
namespace forms {

/// `TLabel`: a caption. With `AutoSize` (on unless stored off) the label
/// takes the size of its text in the font it is drawn with: one line, or
/// with `WordWrap` the lines the text wraps into at the designed width (a
/// right-justified label keeps its right edge). A label that does not size
/// itself still grows where its text would be cut off, so no caption is
/// ever clipped.
class FormLabel
    : public QLabel
    , public FormControl
{
    Q_OBJECT
public:
    FormLabel(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }
    /// The size the text takes in the label's font, wrapped at `width` when
    /// the label wraps.
    QSize textExtent(int width) const;

protected:
    void applyOwn() override;
    void changeEvent(QEvent *event) override;

private:
    void fitToText();

    bool m_fitting = false;
    bool m_applied = false;
};

/// `TDBText`: the value of a field as a label.
class DBTextLabel
    : public QLabel
    , public FormControl
{
    Q_OBJECT
public:
    DBTextLabel(dfm::Component &component,
                TUForm *form,
                FormControl *parent,
                QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void showData() override;
};

/// How a picture fills its control (`Stretch`, `Proportional`, `Center`).
struct PictureFit
{
    bool stretch = false;
    bool proportional = false;
    bool center = false;

    /// Where an image of `size` is drawn inside `area`.
    QRect place(QSize size, const QRect &area) const;
};

/// `TImage`: a stored picture.
class FormImage
    : public QWidget
    , public FormControl
{
    Q_OBJECT
public:
    FormImage(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }
    QImage picture() const { return m_picture; }

protected:
    void applyOwn() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    PictureFit m_fit;
};

/// `TBevel`: a sunken or raised box or line.
class FormBevel
    : public QWidget
    , public FormControl
{
    Q_OBJECT
public:
    FormBevel(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_shape;
    bool m_raised = false;
};

} // namespace forms

#pragma once

#include "ui/forms/formcontrol.h"

#include <QLabel>

/// Controls of a form that show and take nothing typed: labels, the
/// data-aware label, pictures and bevels.
namespace forms {

/// `TLabel`: a caption.
class FormLabel
    : public QLabel
    , public FormControl
{
    Q_OBJECT
public:
    FormLabel(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

protected:
    void applyOwn() override;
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

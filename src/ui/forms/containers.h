#pragma once

#include "ui/forms/formcontrol.h"

#include <QFrame>
#include <QGroupBox>
#include <QScrollArea>

/// The containers of a form: panels, group boxes and scroll boxes. Each
/// places its child controls by their stored places, alignment and anchors.
namespace forms {

/// `TPanel`: a bevelled area with an optional caption.
class FormPanel
    : public QFrame
    , public FormControl
{
    Q_OBJECT
public:
    FormPanel(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }
    QWidget *childHost() override { return this; }
    QRect alignmentRect(QSize client) const override;
    QString caption() const { return m_caption; }

protected:
    void applyOwn() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int inset() const;

    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QString m_outer;
    QString m_inner;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
};

/// `TGroupBox`: a titled frame.
class FormGroupBox
    : public QGroupBox
    , public FormControl
{
    Q_OBJECT
public:
    FormGroupBox(dfm::Component &component,
                 TUForm *form,
                 FormControl *parent,
                 QWidget *parentWidget);
    QObject *object() override { return this; }
    QWidget *childHost() override { return this; }
    QRect alignmentRect(QSize client) const override;

protected:
    void applyOwn() override;
    void resizeEvent(QResizeEvent *event) override;
};

/// `TScrollBox`: an area that scrolls over its child controls.
class FormScrollBox
    : public QScrollArea
    , public FormControl
{
    Q_OBJECT
public:
    FormScrollBox(dfm::Component &component,
                  TUForm *form,
                  FormControl *parent,
                  QWidget *parentWidget);
    QObject *object() override { return this; }
    QWidget *childHost() override { return m_host; }
    QSize clientSize() override;
    QSize clientSizeFor(QSize outer) const override;

protected:
    void applyOwn() override;
    void childrenPlaced() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget *m_host;
};

} // namespace forms

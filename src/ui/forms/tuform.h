#pragma once

#include "ui/forms/formcontrol.h"

#include <QDialog>

#include <memory>

/// The form every stored form is: the root of its component tree, built
/// with its controls by forms::buildForm. It owns the component tree, knows
/// the live control of every component and the services the controls use.
///
/// A new form has the caption "UForm", a client area of 502 by 294, the
/// button-face colour, the font "MS Sans Serif" of height -11, stays on top
/// and opens centred; the stored form overrides these.
class TUForm
    : public QDialog
    , public forms::FormControl
{
    Q_OBJECT
public:
    /// Frame of a sizeable window around the client area: a stored Width is
    /// the client width + kFrameWidth, a stored Height the client height +
    /// kFrameHeight (borders and caption).
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 27;

    TUForm(std::unique_ptr<dfm::Component> root,
           const forms::FormServices &services,
           QWidget *parent = nullptr);
    ~TUForm() override;

    QObject *object() override { return this; }
    QWidget *childHost() override { return this; }
    QSize clientSize() override { return size(); }

    /// The form's component tree.
    dfm::Component &root() const { return *m_root; }
    const forms::FormServices &formServices() const { return m_services; }
    forms::FormServices &formServices() { return m_services; }

    /// The live control of a component of the tree, or null.
    forms::FormControl *controlOf(const dfm::Component *component) const;
    /// The control of a component name (ASCII case ignored), or null.
    forms::FormControl *control(QStringView name) const;
    /// Every control of the form but the form, in the order of the tree.
    QList<forms::FormControl *> controls() const;

    /// The data source of a reference stored in a form (a TDataSource of the
    /// form, or a dataset of the program found through the services); null
    /// when it names nothing known.
    forms::FormDataSource *resolveDataSource(const QString &reference);

    /// The form's data source: created on first use, its dataset given by the
    /// caller (the form host binds it to the record dataset).
    forms::FormDataSource *formDataSource();

    bool storeProperties() override;
    void captureBaseline() override;

    /// Hands every control's pending edit to its field (before a save).
    void commitEdits();

    /// While the factory builds controls, nothing is placed yet.
    void setBuilding(bool building) { m_building = building; }
    bool isBuilding() const { return m_building; }

    /// Registers a control built for a component of this form (the factory does).
    void registerControl(forms::FormControl *control);
    /// Forgets a control (it is being destroyed).
    void unregisterControl(forms::FormControl *control);

    /// The border style in force (`BorderStyle`: bsSizeable when not stored).
    QString borderStyle() const { return m_borderStyle; }

protected:
    void applyOwn() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    /// The window frame of `BorderStyle`: a dialog frame, a single or no
    /// border and the tool windows keep the client size fixed; the
    /// sizeable ones can be resized.
    void applyBorderStyle(QSize client);

    std::unique_ptr<dfm::Component> m_root;
    forms::FormServices m_services;
    QHash<const dfm::Component *, forms::FormControl *> m_controls;
    QHash<QString, forms::FormDataSource *> m_sources;
    forms::FormDataSource *m_ownSource = nullptr;
    QPoint m_baselinePos;
    QSize m_baselineClient;
    bool m_centre = false;
    bool m_placed = false;
    bool m_building = false;
    QString m_borderStyle;
};

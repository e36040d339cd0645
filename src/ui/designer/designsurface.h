#pragma once

#include "core/dfm/component.h"
#include "core/formdesign/designrules.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class TUForm;

namespace formdesign {
class FormDocument;
}

/// The design surface: a transparent layer over the live controls of the
/// designed form that selects controls (click, Shift or Ctrl+click, a rubber
/// band), shows the eight grab handles, moves and sizes controls with the
/// mouse on the 8 by 8 grid (and from the keyboard), drops new controls and
/// moves controls between containers. Every change is a step of the form's
/// document, which the surface keeps in step with the live controls.
class DesignSurface : public QWidget
{
    Q_OBJECT
public:
    DesignSurface(TUForm &form, formdesign::FormDocument &document);
    ~DesignSurface() override;

    TUForm &form() const { return *m_form; }
    formdesign::FormDocument &document() const { return *m_doc; }

    /// The class the next click inserts (`GetControlClass`), asked once per
    /// click on the bare form; empty for none.
    std::function<QString()> controlClassQuery;
    /// Asked before the selection is deleted; false refuses.
    std::function<bool(const QList<dfm::Component *> &)> deleteQuery;

    /// @name Selection
    ///@{
    const QList<dfm::Component *> &selection() const { return m_selection; }
    void setSelection(const QList<dfm::Component *> &components);
    void select(dfm::Component *component);
    void clearSelection();
    void selectAll();
    ///@}

    /// @name Editing (each one undo step)
    ///@{
    /// Inserts a control of a class into a container at a place (its own
    /// size when the rectangle is empty); returns it.
    dfm::Component *
    insertControl(const QString &className, dfm::Component &container, const QRect &rect);
    /// Deletes the selection after the delete query.
    bool deleteSelection();
    /// Moves the selection by a distance in pixels.
    void moveSelection(int dx, int dy);
    /// Grows the selection by a size in pixels.
    void resizeSelection(int dw, int dh);
    /// Arranges the selected controls of one parent (the first is the reference).
    void arrangeSelection(formdesign::Arrange how);
    /// Pastes components into a container; they become the selection.
    QList<dfm::Component *> paste(std::vector<std::unique_ptr<dfm::Component>> components,
                                  dfm::Component &container);
    ///@}

    /// The component that holds controls (the form or a container) under a
    /// point of the surface, leaving out `exclude` and what lies below them.
    dfm::Component *containerAt(QPoint pos, const QList<dfm::Component *> &exclude = {}) const;
    /// The control under a point (deepest first), or null for the bare form.
    dfm::Component *controlAt(QPoint pos) const;
    /// The rectangle of a component's control on the surface.
    QRect rectOf(const dfm::Component *component) const;
    /// The rectangle of grab handle i (0..7, clockwise from the top left) of a rectangle.
    static QRect handleRect(const QRect &r, int i);

signals:
    void selectionChanged();
    /// A control was inserted by a click with a tool.
    void controlInserted(dfm::Component *component);
    /// The bare form was clicked.
    void formClicked();
    void escapePressed();
    /// F11: the inspector is asked for.
    void inspectorRequested();
    void contextMenuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Drag { None, Insert, Move, Resize, Band };

    QWidget *hostOf(const dfm::Component *container) const;
    bool isContainer(const dfm::Component *c) const;
    bool isOnSurface(const dfm::Component *c) const;
    QList<dfm::Component *> surfaceChildren(const dfm::Component *c) const;
    void paintGrid(QPainter &p, const dfm::Component *container);
    void selectNeighbour(int key);
    void finishMove(QPoint pos);
    void finishResize();
    void setPlace(dfm::PropertyList &props, const QRect &r, bool size) const;
    void onInserted(dfm::Component *c);
    void onAboutToRemove(dfm::Component *c);
    void onProperties(dfm::Component *c);

    TUForm *m_form;
    formdesign::FormDocument *m_doc;
    QList<dfm::Component *> m_selection;

    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    QPoint m_currentPos;
    bool m_dragged = false;
    dfm::Component *m_pressed = nullptr;
    int m_handle = -1;
    QRect m_resizeRect;
    QString m_insertClass;
};

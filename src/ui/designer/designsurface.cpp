/*
 * Lays a transparent editing layer over a live form and turns mouse and keyboard input into edits
 * of the FormDocument tree: selecting, inserting, moving, resizing, arranging, pasting and
 * deleting components. Edits go through the document, grouped by beginStep/endStep. The document's
 * signals come back here to create, remove or reapply the live controls, so the widgets follow the
 * tree rather than being changed directly. Drawing and hit tests use form coordinates, while the
 * stored Left/Top are relative to the parent's host and snapped to the grid. A press sets m_drag,
 * m_pressed and m_pressPos, moves update m_currentPos and the preview, and the release commits the
 * gesture.
 */
#include "ui/designer/designsurface.h"

#include "core/formdesign/designrules.h"
#include "core/formdesign/formdocument.h"
#include "core/forms/controlclasses.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/tuform.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using dfm::Component;
using formdesign::snapToGrid;

namespace {

// Side of a square selection handle in pixels; a press within one pixel outside it still counts.
constexpr int kHandle = 6;
// A mouse travel of at most this Manhattan distance is a click, not a drag.
constexpr int kDragThreshold = 3;

/// The stored place of a control (its effective Left, Top, Width, Height).
QRect storedRect(const Component &c)
{
    // A missing or non-integer property reads as 0.
    auto get = [&](const char16_t *name) {
        const dfm::Value *v = forms::effectiveProperty(c, name);
        return int(v ? v->toInteger().value_or(0) : 0);
    };
    return QRect(get(u"Left"), get(u"Top"), get(u"Width"), get(u"Height"));
}

bool below(const Component *c, const Component *ancestor)
{
    // A component also counts as below itself.
    for (const Component *p = c; p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

/// The selected components that no other selected one holds.
QList<Component *> topLevel(const QList<Component *> &sel)
{
    QList<Component *> out;
    for (Component *c : sel) {
        bool inner = false;
        // Drops any component with a selected ancestor, so moves, resizes and deletes act once on
        // each selected subtree.
        for (Component *o : sel) {
            if (o != c && below(c, o))
                inner = true;
        }
        if (!inner)
            out << c;
    }
    return out;
}

} // namespace

DesignSurface::DesignSurface(TUForm &form, formdesign::FormDocument &document)
    : QWidget(&form)
    , m_form(&form)
    , m_doc(&document)
{
    setObjectName(QStringLiteral("DesignSurface"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The surface is a child that covers the whole form and paints only grid dots, handles and
    // previews over it.
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(form.rect());
    // Resizes and new children of the form are watched in eventFilter, to keep the surface sized
    // to the form and on top.
    form.installEventFilter(this);
    connect(m_doc, &formdesign::FormDocument::componentInserted, this, &DesignSurface::onInserted);
    connect(m_doc,
            &formdesign::FormDocument::componentAboutToBeRemoved,
            this,
            &DesignSurface::onAboutToRemove);
    connect(
        m_doc, &formdesign::FormDocument::propertiesChanged, this, &DesignSurface::onProperties);
    connect(m_doc, &formdesign::FormDocument::componentRenamed, this, [this](Component *c) {
        // A rename is copied onto the live object's name when the component has a control.
        if (forms::FormControl *fc = m_form->controlOf(c))
            fc->object()->setObjectName(c->name());
        emit selectionChanged();
    });
    connect(m_doc, &formdesign::FormDocument::changed, this, qOverload<>(&QWidget::update));
    raise();
    show();
}

DesignSurface::~DesignSurface() = default;

// --- Tree and controls ---

QWidget *DesignSurface::hostOf(const Component *container) const
{
    // The widget that a container's children are placed in: the form for the root, otherwise the
    // control's child host. The result is null when the component has no live control.
    if (container == &m_form->root())
        return m_form;
    forms::FormControl *c = m_form->controlOf(container);
    return c ? c->childHost() : nullptr;
}

bool DesignSurface::isContainer(const Component *c) const
{
    if (c == &m_form->root())
        return true;
    forms::FormControl *fc = m_form->controlOf(c);
    // A container needs a live widget, a child host and a class marked as a container.
    return fc && fc->widget() && fc->childHost() && fc->controlClass().container;
}

bool DesignSurface::isOnSurface(const Component *c) const
{
    // Only components in a container whose widget would show on the form can be hit, selected by
    // Select All or Tab, or get grid dots.
    if (!c || c == &m_form->root() || !c->parent() || !isContainer(c->parent()))
        return false;
    forms::FormControl *fc = m_form->controlOf(c);
    QWidget *w = fc ? fc->widget() : nullptr;
    return w && w->isVisibleTo(m_form);
}

QList<Component *> DesignSurface::surfaceChildren(const Component *c) const
{
    QList<Component *> out;
    for (int i = 0; i < c->childCount(); ++i) {
        if (isOnSurface(c->childAt(i)))
            out << c->childAt(i);
    }
    return out;
}

QRect DesignSurface::rectOf(const Component *component) const
{
    if (component == &m_form->root())
        return rect();
    forms::FormControl *fc = m_form->controlOf(component);
    QWidget *w = fc ? fc->widget() : nullptr;
    // A component without a widget gets a null rectangle, which paintEvent skips.
    if (!w)
        return QRect();
    return QRect(w->mapTo(m_form, QPoint(0, 0)), w->size());
}

Component *DesignSurface::controlAt(QPoint pos) const
{
    const Component *cur = &m_form->root();
    Component *hit = nullptr;
    for (;;) {
        const QList<Component *> kids = surfaceChildren(cur);
        Component *found = nullptr;
        // Children are scanned from last to first, so the latest child that contains the point
        // wins at each level. The search continues into it while it is a container, and the
        // deepest hit is returned (null on bare form).
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            if (rectOf(*it).contains(pos)) {
                found = *it;
                break;
            }
        }
        if (!found)
            return hit;
        hit = found;
        if (!isContainer(found))
            return hit;
        cur = found;
    }
}

Component *DesignSurface::containerAt(QPoint pos, const QList<Component *> &exclude) const
{
    Component *cur = &m_form->root();
    for (;;) {
        const QList<Component *> kids = surfaceChildren(cur);
        Component *next = nullptr;
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            // Excluded components are skipped, so dragged controls are never taken as their own
            // drop target.
            if (exclude.contains(*it) || !rectOf(*it).contains(pos))
                continue;
            // A non-container hit stops the descent, and the container around it is returned.
            if (isContainer(*it))
                next = *it;
            break;
        }
        if (!next)
            return cur;
        cur = next;
    }
}

QRect DesignSurface::handleRect(const QRect &r, int i)
{
    // Right and bottom are left+width and top+height, one past QRect's inclusive edges.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    const int cx = l + r.width() / 2, cy = t + r.height() / 2;
    // Handles are numbered clockwise from top-left: 0 top-left, 1 top middle, 2 top-right, 3 right
    // middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle. For r =
    // (10,20,100,40), handle 3 is centred on (110,40), giving the square at (107,37).
    static const int kx[8] = {0, 1, 2, 2, 2, 1, 0, 0};
    static const int ky[8] = {0, 0, 0, 1, 2, 2, 2, 1};
    const int xs[3] = {l, cx, rt};
    const int ys[3] = {t, cy, b};
    return QRect(xs[kx[i]] - kHandle / 2, ys[ky[i]] - kHandle / 2, kHandle, kHandle);
}

// --- Selection ---

void DesignSurface::setSelection(const QList<Component *> &components)
{
    QList<Component *> sel;
    for (Component *c : components) {
        // Null, the root and duplicates are dropped, keeping the order given; selectionChanged is
        // emitted only when the result differs.
        if (c && c != &m_form->root() && !sel.contains(c))
            sel << c;
    }
    // Not QList's ==: Qt 6.4 passes the null data pointer of an empty list to
    // memcmp there (undefined, even for no bytes; the sanitizer stops on it).
    if (std::ranges::equal(sel, m_selection))
        return;
    m_selection = sel;
    update();
    emit selectionChanged();
}

void DesignSurface::select(Component *component)
{
    setSelection(component ? QList<Component *> {component} : QList<Component *> {});
}

void DesignSurface::clearSelection()
{
    setSelection({});
}

void DesignSurface::selectAll()
{
    QList<Component *> all;
    m_form->root().forEach([&](const Component &c, int) {
        if (isOnSurface(&c))
            all << const_cast<Component *>(&c);
    });
    // Reduced to top-level components, so a container and its children are not both selected.
    setSelection(topLevel(all));
}

// --- Keeping the live controls in step with the tree ---

void DesignSurface::onInserted(Component *c)
{
    Q_UNUSED(forms::createControl(*m_form, *c));
    // Widgets made on a shown form are shown by hand; while designing, every
    // control is shown, hidden ones included.
    c->forEach([this](const Component &k, int) {
        forms::FormControl *fc = m_form->controlOf(&k);
        if (QWidget *w = fc ? fc->widget() : nullptr)
            w->show();
    });
    raise();
    update();
}

void DesignSurface::onAboutToRemove(Component *c)
{
    bool changed = false;
    // Walking backwards keeps the remaining indices valid while removing.
    for (qsizetype i = m_selection.size() - 1; i >= 0; --i) {
        if (below(m_selection[i], c)) {
            m_selection.removeAt(i);
            changed = true;
        }
    }
    // The pressed component is cleared if it lies inside the removed subtree, so the gesture in
    // progress keeps no pointer into it.
    if (m_pressed && below(m_pressed, c))
        m_pressed = nullptr;
    forms::removeControls(*m_form, *c);
    if (changed)
        emit selectionChanged();
    update();
}

void DesignSurface::onProperties(Component *c)
{
    if (forms::FormControl *fc = m_form->controlOf(c))
        fc->applyProperties();
    // A change to the root may change the form's size, so the surface is fitted to it again.
    setGeometry(m_form->rect());
    update();
}

// --- Editing ---

void DesignSurface::setPlace(dfm::PropertyList &props, const QRect &r, bool size) const
{
    props.set(QStringLiteral("Left"), dfm::Value::integer(r.x()));
    props.set(QStringLiteral("Top"), dfm::Value::integer(r.y()));
    // A move passes false, so only Left and Top are written and the stored size is left as it was.
    if (size) {
        props.set(QStringLiteral("Width"), dfm::Value::integer(r.width()));
        props.set(QStringLiteral("Height"), dfm::Value::integer(r.height()));
    }
}

Component *
DesignSurface::insertControl(const QString &className, Component &container, const QRect &rect)
{
    int tabOrder = 0;
    // The new control gets the next TabOrder after the highest among the container's children.
    // With orders 0, 3 and 1 it gets 4; in an empty container it gets 0.
    for (int i = 0; i < container.childCount(); ++i) {
        if (const dfm::Value *v = container.childAt(i)->property(u"TabOrder"))
            tabOrder = qMax<int>(tabOrder, int(v->toInteger().value_or(0)) + 1);
    }
    std::unique_ptr<Component> c
        = formdesign::newControl(m_form->root(), className, rect, tabOrder);
    Component *made = m_doc->insert(container, std::move(c));
    select(made);
    return made;
}

bool DesignSurface::deleteSelection()
{
    // Removing a parent takes its selected children with it, so each subtree is removed once.
    const QList<Component *> sel = topLevel(m_selection);
    if (sel.isEmpty())
        return false;
    // deleteQuery, when set, may cancel; without it the deletion goes ahead.
    if (deleteQuery && !deleteQuery(sel))
        return false;
    // All removals form one document step.
    m_doc->beginStep();
    for (Component *c : sel)
        m_doc->remove(*c);
    m_doc->endStep();
    clearSelection();
    return true;
}

void DesignSurface::moveSelection(int dx, int dy)
{
    const QList<Component *> sel = topLevel(m_selection);
    if (sel.isEmpty())
        return;
    m_doc->beginStep();
    for (Component *c : sel) {
        dfm::PropertyList props = c->properties();
        // Moves in stored coordinates by whole pixels, without snapping: Ctrl+Right adds 1 to
        // Left.
        setPlace(props, storedRect(*c).translated(dx, dy), false);
        m_doc->setProperties(*c, props);
    }
    m_doc->endStep();
}

void DesignSurface::resizeSelection(int dw, int dh)
{
    const QList<Component *> sel = topLevel(m_selection);
    if (sel.isEmpty())
        return;
    m_doc->beginStep();
    for (Component *c : sel) {
        QRect r = storedRect(*c);
        // Size stays at least 1: Shift+Left on a control 1 pixel wide leaves it 1 wide.
        r.setWidth(qMax(1, r.width() + dw));
        r.setHeight(qMax(1, r.height() + dh));
        dfm::PropertyList props = c->properties();
        setPlace(props, r, true);
        m_doc->setProperties(*c, props);
    }
    m_doc->endStep();
}

void DesignSurface::arrangeSelection(formdesign::Arrange how)
{
    QList<Component *> sel;
    for (Component *c : topLevel(m_selection)) {
        // Only top-level components sharing the first selected one's parent take part, since only
        // their stored coordinates share an origin. Fewer than two leaves everything as it is.
        if (m_selection.isEmpty() || c->parent() == m_selection.first()->parent())
            sel << c;
    }
    if (sel.size() < 2)
        return;
    QList<QRect> rects;
    for (Component *c : sel)
        rects << storedRect(*c);
    const QList<QRect> after = formdesign::arrangeRects(rects, how);
    m_doc->beginStep();
    for (int i = 0; i < sel.size(); ++i) {
        // Only rectangles that arrangeRects changed are written, and Width/Height only when the
        // size changed.
        if (after[i] == rects[i])
            continue;
        dfm::PropertyList props = sel[i]->properties();
        setPlace(props, after[i], after[i].size() != rects[i].size());
        m_doc->setProperties(*sel[i], props);
    }
    m_doc->endStep();
}

QList<Component *> DesignSurface::paste(std::vector<std::unique_ptr<Component>> components,
                                        Component &container)
{
    QList<Component *> made;
    QStringList taken;
    m_doc->beginStep();
    for (auto &c : components) {
        // Names are made unique against the form and against names taken by earlier components of
        // the same paste.
        taken += formdesign::makeNamesUnique(m_form->root(), *c, taken);
        made << m_doc->insert(container, std::move(c));
    }
    m_doc->endStep();
    setSelection(made);
    return made;
}

// --- Painting ---

void DesignSurface::paintGrid(QPainter &p, const Component *container)
{
    QWidget *host = hostOf(container);
    if (!host)
        return;
    // The dots cover the container's host area, clipped to the container's own rectangle, minus
    // its children's rectangles. Child containers then recurse to draw their own grids.
    const QPoint origin = host->mapTo(m_form, QPoint(0, 0));
    QRect area(origin, host->size());
    if (container != &m_form->root())
        area &= rectOf(container);
    QRegion region(area);
    const QList<Component *> kids = surfaceChildren(container);
    for (Component *k : kids)
        region -= rectOf(k);
    p.save();
    p.setClipRegion(region);
    const QRect b = region.boundingRect();
    // The first dot is aligned to the host origin: with origin.x 5, region left 30 and a step of
    // 8, x0 = 5 + 3·8 = 29. Dots left of the region are cut off by the clip.
    const int x0
        = origin.x() + ((b.left() - origin.x()) / formdesign::kGridStep) * formdesign::kGridStep;
    const int y0
        = origin.y() + ((b.top() - origin.y()) / formdesign::kGridStep) * formdesign::kGridStep;
    QList<QPoint> dots;
    for (int y = y0; y <= b.bottom(); y += formdesign::kGridStep) {
        for (int x = x0; x <= b.right(); x += formdesign::kGridStep)
            dots << QPoint(x, y);
    }
    p.setPen(QColor(0, 0, 0, 150));
    p.drawPoints(dots.constData(), int(dots.size()));
    p.restore();
    for (Component *k : kids) {
        if (isContainer(k))
            paintGrid(p, k);
    }
}

void DesignSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGrid(p, &m_form->root());

    // A single selection shows eight black handles. Several selected components show only the
    // corners (even numbers), grey with a black frame.
    const bool single = m_selection.size() == 1;
    for (Component *c : std::as_const(m_selection)) {
        const QRect r = rectOf(c);
        if (r.isNull())
            continue;
        for (int i = 0; i < 8; ++i) {
            if (!single && i % 2 == 1)
                continue;
            const QRect h = handleRect(r, i);
            p.fillRect(h, single ? QColor(Qt::black) : QColor(Qt::gray));
            if (!single) {
                p.setPen(Qt::black);
                p.drawRect(h.adjusted(0, 0, -1, -1));
            }
        }
    }

    QPen dashed(Qt::black, 1, Qt::DotLine);
    // The move preview uses finishMove's snapped offset: the pressed control's stored Left/Top
    // plus the mouse delta is snapped, and that offset shifts every top-level outline. A target
    // container other than the form is framed in blue.
    if (m_drag == Drag::Move && m_dragged && m_pressed) {
        const QRect pr = storedRect(*m_pressed);
        const QPoint d = m_currentPos - m_pressPos;
        const QPoint snapped(snapToGrid(pr.x() + d.x()) - pr.x(),
                             snapToGrid(pr.y() + d.y()) - pr.y());
        p.setPen(dashed);
        for (Component *c : topLevel(m_selection))
            p.drawRect(rectOf(c).translated(snapped).adjusted(0, 0, -1, -1));
        const Component *target = containerAt(m_currentPos, m_selection);
        if (target != &m_form->root()) {
            p.setPen(QPen(QColor(0, 0, 160), 2));
            p.drawRect(rectOf(target).adjusted(1, 1, -1, -1));
        }
    } else if (m_drag == Drag::Resize && m_dragged) {
        p.setPen(dashed);
        p.drawRect(m_resizeRect.adjusted(0, 0, -1, -1));
    } else if ((m_drag == Drag::Band || m_drag == Drag::Insert) && m_dragged) {
        p.setPen(dashed);
        p.drawRect(QRect(m_pressPos, m_currentPos).normalized());
    }
}

// --- Mouse ---

void DesignSurface::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = m_currentPos = event->position().toPoint();
    m_dragged = false;
    m_drag = Drag::None;
    m_pressed = nullptr;
    // A handle of a single selection takes precedence over insertion and selection.
    if (m_selection.size() == 1) {
        const QRect r = rectOf(m_selection.first());
        for (int i = 0; i < 8; ++i) {
            if (handleRect(r, i).adjusted(-1, -1, 1, 1).contains(m_pressPos)) {
                m_drag = Drag::Resize;
                m_handle = i;
                m_resizeRect = r;
                m_pressed = m_selection.first();
                return;
            }
        }
    }
    // A non-empty class from controlClassQuery makes this press place a new control of that class.
    m_insertClass = controlClassQuery ? controlClassQuery() : QString();
    if (!m_insertClass.isEmpty()) {
        m_drag = Drag::Insert;
        return;
    }
    Component *hit = controlAt(m_pressPos);
    // With Shift or Ctrl the hit is toggled in the selection, and no drag starts.
    const bool add = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (hit) {
        if (add) {
            QList<Component *> sel = m_selection;
            if (sel.contains(hit))
                sel.removeAll(hit);
            else
                sel << hit;
            setSelection(sel);
            return;
        }
        // The bare area of a container that fills its place by alignment
        // cannot be moved: a drag there draws a rubber band inside it, a
        // click selects it.
        const dfm::Value *align = forms::effectiveProperty(*hit, u"Align");
        if (isContainer(hit) && align && align->isIdent()
            && align->identifier().compare(QLatin1String("alNone"), Qt::CaseInsensitive) != 0) {
            m_pressed = hit;
            m_drag = Drag::Band;
            return;
        }
        // Pressing a control already in a multiple selection keeps the whole set, so it can be
        // dragged together.
        if (!m_selection.contains(hit))
            select(hit);
        m_pressed = hit;
        m_drag = Drag::Move;
        return;
    }
    m_drag = Drag::Band;
    // On bare form a rubber band starts; without Shift or Ctrl the selection is cleared first.
    if (!add) {
        clearSelection();
        emit formClicked();
    }
}

void DesignSurface::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        // With no gesture under way, only the cursor shape changes, to the handle's resize shape,
        // in handle order.
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (m_selection.size() == 1) {
            static const Qt::CursorShape kShapes[8] = {Qt::SizeFDiagCursor,
                                                       Qt::SizeVerCursor,
                                                       Qt::SizeBDiagCursor,
                                                       Qt::SizeHorCursor,
                                                       Qt::SizeFDiagCursor,
                                                       Qt::SizeVerCursor,
                                                       Qt::SizeBDiagCursor,
                                                       Qt::SizeHorCursor};
            const QRect r = rectOf(m_selection.first());
            for (int i = 0; i < 8; ++i) {
                if (handleRect(r, i).adjusted(-1, -1, 1, 1).contains(pos))
                    shape = kShapes[i];
            }
        }
        setCursor(shape);
        return;
    }
    m_currentPos = pos;
    // Once past the threshold, the gesture counts as a drag until release.
    if ((m_currentPos - m_pressPos).manhattanLength() > kDragThreshold)
        m_dragged = true;
    // Moving edges are snapped in the parent host's coordinates and never cross the opposite edge.
    // Right and bottom take g - 1 because QRect's right() and bottom() are inclusive.
    if (m_drag == Drag::Resize && m_dragged && m_pressed) {
        // Edges that move follow the mouse, snapped to the grid of the parent.
        QWidget *host = hostOf(m_pressed->parent());
        const QPoint origin = host ? host->mapTo(m_form, QPoint(0, 0)) : QPoint();
        QRect r = rectOf(m_pressed);
        const QPoint local = pos - origin;
        const int gx = snapToGrid(local.x()) + origin.x();
        const int gy = snapToGrid(local.y()) + origin.y();
        const int h = m_handle;
        if (h == 0 || h == 6 || h == 7)
            r.setLeft(qMin(gx, r.right()));
        if (h == 2 || h == 3 || h == 4)
            r.setRight(qMax(gx - 1, r.left()));
        if (h == 0 || h == 1 || h == 2)
            r.setTop(qMin(gy, r.bottom()));
        if (h == 4 || h == 5 || h == 6)
            r.setBottom(qMax(gy - 1, r.top()));
        m_resizeRect = r;
    }
    update();
}

void DesignSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Insert: {
        Component *container = containerAt(m_pressPos);
        QWidget *host = hostOf(container);
        const QPoint origin = host ? host->mapTo(m_form, QPoint(0, 0)) : QPoint();
        QRect r;
        // A drag gives a snapped band at least one grid step each way; a click gives a snapped
        // top-left and a null size.
        if (m_dragged) {
            const QRect band = QRect(m_pressPos, pos).normalized().translated(-origin);
            const QPoint tl(snapToGrid(band.left()), snapToGrid(band.top()));
            const QPoint br(snapToGrid(band.left() + band.width()),
                            snapToGrid(band.top() + band.height()));
            r = QRect(tl,
                      QSize(qMax(formdesign::kGridStep, br.x() - tl.x()),
                            qMax(formdesign::kGridStep, br.y() - tl.y())));
        } else {
            const QPoint local = m_pressPos - origin;
            r = QRect(QPoint(snapToGrid(local.x()), snapToGrid(local.y())), QSize());
        }
        if (Component *made = insertControl(m_insertClass, *container, r))
            emit controlInserted(made);
        break;
    }
    case Drag::Move:
        if (m_dragged)
            finishMove(pos);
        break;
    case Drag::Resize:
        if (m_dragged)
            finishResize();
        break;
    case Drag::Band:
        // A click on an aligned container selects it. A drag selects the surface children of the
        // container under the press point that intersect the band, added to the old selection with
        // Shift or Ctrl.
        if (!m_dragged && m_pressed) {
            select(m_pressed);
        } else if (m_dragged) {
            const QRect band = QRect(m_pressPos, pos).normalized();
            Component *container = containerAt(m_pressPos);
            QList<Component *> sel
                = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                      ? m_selection
                      : QList<Component *> {};
            for (Component *c : surfaceChildren(container)) {
                if (rectOf(c).intersects(band) && !sel.contains(c))
                    sel << c;
            }
            setSelection(sel);
        }
        break;
    case Drag::None:
        break;
    }
    m_dragged = false;
    update();
}

void DesignSurface::finishMove(QPoint pos)
{
    if (!m_pressed)
        return;
    const QRect pr = storedRect(*m_pressed);
    const QPoint d = pos - m_pressPos;
    // Snapping applies to the pressed control's new position, and every top-level selected control
    // moves by the same offset.
    const QPoint delta(snapToGrid(pr.x() + d.x()) - pr.x(), snapToGrid(pr.y() + d.y()) - pr.y());
    const QList<Component *> sel = topLevel(m_selection);
    Component *target = containerAt(pos, sel);
    bool same = true;
    for (Component *c : sel)
        same = same && c->parent() == target;
    // Nothing is written when every control keeps its parent and the snapped offset is zero.
    if (same && delta.isNull())
        return;
    m_doc->beginStep();
    for (Component *c : sel) {
        QRect r = storedRect(*c);
        if (c->parent() != target) {
            QWidget *host = hostOf(target);
            // A control leaving its parent keeps its new form position, mapped into the target's
            // host for the stored Left/Top.
            const QPoint at = host->mapFrom(m_form, rectOf(c).topLeft() + delta);
            r.moveTo(at);
            m_doc->move(*c, *target);
        } else {
            r.translate(delta);
        }
        dfm::PropertyList props = c->properties();
        setPlace(props, r, false);
        m_doc->setProperties(*c, props);
    }
    m_doc->endStep();
    setSelection(sel);
}

void DesignSurface::finishResize()
{
    if (!m_pressed)
        return;
    QWidget *host = hostOf(m_pressed->parent());
    const QPoint origin = host ? host->mapTo(m_form, QPoint(0, 0)) : QPoint();
    // m_resizeRect is in form coordinates; taking away the parent host's origin gives the stored
    // values.
    const QRect r = m_resizeRect.translated(-origin);
    const QRect before = storedRect(*m_pressed);
    if (r == before)
        return;
    dfm::PropertyList props = m_pressed->properties();
    setPlace(props, r, true);
    m_doc->setProperties(*m_pressed, props);
}

void DesignSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is handled as one more press.
    mousePressEvent(event);
}

void DesignSurface::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(event->globalPos());
}

// --- Keyboard ---

void DesignSurface::selectNeighbour(int key)
{
    if (m_selection.isEmpty()) {
        // With nothing selected, any arrow selects the form's first surface child.
        const QList<Component *> kids = surfaceChildren(&m_form->root());
        if (!kids.isEmpty())
            select(kids.first());
        return;
    }
    Component *cur = m_selection.first();
    const QPoint from = rectOf(cur).center();
    QPoint dir;
    switch (key) {
    case Qt::Key_Left:
        dir = QPoint(-1, 0);
        break;
    case Qt::Key_Right:
        dir = QPoint(1, 0);
        break;
    case Qt::Key_Up:
        dir = QPoint(0, -1);
        break;
    default:
        dir = QPoint(0, 1);
        break;
    }
    // The nearest control within 45 degrees of the direction; failing that,
    // the nearest one on that side.
    Component *best = nullptr;
    bool bestInCone = false;
    double bestScore = std::numeric_limits<double>::max();
    // Only siblings are searched. For Right from centre (0,0), a control at (100,30) has along 100
    // and across 30, so it is in the cone with score 160. One at (50,80) is outside the cone and
    // loses despite being closer along.
    for (Component *c : surfaceChildren(cur->parent())) {
        if (c == cur)
            continue;
        const QPoint d = rectOf(c).center() - from;
        const int along = d.x() * dir.x() + d.y() * dir.y();
        const int across = qAbs(d.x() * dir.y()) + qAbs(d.y() * dir.x());
        if (along <= 0)
            continue;
        const bool inCone = along >= across;
        const double score = along + 2.0 * across;
        if ((inCone && !bestInCone) || (inCone == bestInCone && score < bestScore)) {
            bestScore = score;
            bestInCone = inCone;
            best = c;
        }
    }
    if (best)
        select(best);
}

void DesignSurface::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const auto mods
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool arrow
        = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow) {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        // Ctrl+arrow moves and Shift+arrow resizes by one pixel; a bare arrow selects a neighbour.
        // Other modifier mixes do nothing but still consume the key.
        if (mods == Qt::ControlModifier)
            moveSelection(dx, dy);
        else if (mods == Qt::ShiftModifier)
            resizeSelection(dx, dy);
        else if (mods == Qt::NoModifier)
            selectNeighbour(key);
        return;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        clearSelection();
        emit escapePressed();
        return;
    }
    if (key == Qt::Key_F11) {
        emit inspectorRequested();
        return;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        deleteSelection();
        return;
    }
    if (key == Qt::Key_A && mods == Qt::ControlModifier) {
        selectAll();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QList<Component *> all;
        m_form->root().forEach([&](const Component &c, int) {
            if (isOnSurface(&c))
                all << const_cast<Component *>(&c);
        });
        if (all.isEmpty())
            return;
        qsizetype i = m_selection.isEmpty() ? -1 : all.indexOf(m_selection.first());
        // Tab and Backtab cycle through all surface components in tree order, wrapping. With none
        // selected, Tab goes to the first and Backtab to the last; Backtab from the first goes to
        // the last.
        i = key == Qt::Key_Tab ? (i + 1) % all.size() : (i <= 0 ? all.size() - 1 : i - 1);
        select(all.at(i));
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DesignSurface::focusNextPrevChild(bool)
{
    // Returning false keeps Tab and Backtab from moving the focus away, so keyPressEvent receives
    // them.
    return false;
}

bool DesignSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The form's events are never consumed; the surface is only resized with the form and raised
    // above children added or laid out later.
    if (watched == m_form) {
        if (event->type() == QEvent::Resize)
            setGeometry(m_form->rect());
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

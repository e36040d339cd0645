/*
 * Implements the root form, which owns the component tree, maps each component to its live
 * control, resolves data source references, and turns stored form properties into window size,
 * position and frame. The factory calls registerControl for each control it builds, and
 * unregisterControl forgets a control. Name lookups go first through the tree and then through the
 * map. applyOwn records the designed client size and position, and showEvent centres the window
 * once when asked to. captureBaseline and storeProperties work as a pair, so only the size or
 * position changed since the last baseline is written back.
 */
#include "ui/forms/tuform.h"

#include "ui/forms/nonvisual.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

using namespace forms;

TUForm::TUForm(std::unique_ptr<dfm::Component> root,
               const forms::FormServices &services,
               QWidget *parent)
    : QDialog(parent)
    , FormControl(*root, this, nullptr)
    , m_root(std::move(root))
    , m_services(services)
{
    initControl();
}

TUForm::~TUForm()
{
    // The controls go first, while the tree and this form still exist.
    const QObjectList kids = children();
    // children() is copied first because deleting a child changes the live list.
    for (QObject *o : kids) {
        // Only children that are form controls are deleted here; any other child is left to
        // QObject's own cleanup.
        if (FormControl::of(o))
            delete o;
    }
    // Whatever is still registered is dropped, so the map keeps no pointer to a deleted control.
    m_controls.clear();
}

FormControl *TUForm::controlOf(const dfm::Component *component) const
{
    // The root component maps to the form itself rather than going through m_controls.
    if (component == m_root.get())
        return const_cast<TUForm *>(this);
    return m_controls.value(component);
}

FormControl *TUForm::control(QStringView name) const
{
    // The root's own name is checked first, ignoring case; otherwise the component is looked up
    // with findChild.
    const dfm::Component *c = m_root->name().compare(name, Qt::CaseInsensitive) == 0
                                  ? m_root.get()
                                  : m_root->findChild(name);
    return c ? controlOf(c) : nullptr;
}

QList<FormControl *> TUForm::controls() const
{
    QList<FormControl *> list;
    m_root->forEach([&](const dfm::Component &c, int depth) {
        // Depth 0 is the root, which is the form itself and is left out of the list.
        if (depth == 0)
            return;
        // Components with no registered control are skipped.
        if (FormControl *control = m_controls.value(&c))
            list << control;
    });
    return list;
}

void TUForm::registerControl(FormControl *control)
{
    m_controls.insert(&control->component(), control);
}

void TUForm::unregisterControl(FormControl *control)
{
    const auto it = m_controls.find(&control->component());
    // The entry is erased only while it still points at this control, so an older control cannot
    // remove a newer registration for the same component.
    if (it != m_controls.end() && *it == control)
        m_controls.erase(it);
}

FormDataSource *TUForm::resolveDataSource(const QString &reference)
{
    if (reference.isEmpty())
        return nullptr;
    // A plain name without a dot is first tried as a TDataSource component of this form; a dotted
    // reference skips this step.
    if (!reference.contains(QLatin1Char('.'))) {
        if (auto *c = dynamic_cast<DataSourceComponent *>(control(reference)))
            return c->source();
    }
    // Sources made for program datasets are cached under the full reference, so a second lookup
    // returns the same object.
    if (FormDataSource *known = m_sources.value(reference))
        return known;
    Dataset *dataset = m_services.findDataset ? m_services.findDataset(reference) : nullptr;
    if (!dataset)
        return nullptr;
    // The new source is parented to the form, so it lives as long as the form.
    auto *source = new FormDataSource(this);
    source->setObjectName(reference);
    source->setDataset(dataset);
    m_sources.insert(reference, source);
    return source;
}

FormDataSource *TUForm::formDataSource()
{
    // Created once on first use and reused after that; it is parented to the form.
    if (!m_ownSource)
        m_ownSource = new FormDataSource(this);
    return m_ownSource;
}

void TUForm::applyOwn()
{
    setWindowTitle(stringProp(u"Caption"));
    // The client area: stored as such, or as the outer size less the frame.
    auto side = [this](const char16_t *client, const char16_t *outer, int frame) {
        if (component().hasProperty(client))
            return intProp(client);
        if (component().hasProperty(outer))
            return intProp(outer) - frame;
        return intProp(client);
    };
    // Clamped to the range 0 to 100000, so a negative or huge stored size never reaches resize.
    const QSize client(clampInt(side(u"ClientWidth", u"Width", kFrameWidth), 0, 100000),
                       clampInt(side(u"ClientHeight", u"Height", kFrameHeight), 0, 100000));
    m_designedClient = client;
    m_designedRect = QRect(QPoint(clampInt(intProp(u"Left"), -100000, 100000),
                                  clampInt(intProp(u"Top"), -100000, 100000)),
                           client);
    resize(client);
    const QString position = identProp(u"Position");
    // Any Position ending in "Center" (case ignored) centres the running form; the designer always
    // keeps the stored position.
    m_centre
        = !m_services.designing && position.endsWith(QLatin1String("Center"), Qt::CaseInsensitive);
    // Only a top-level window is moved; a form embedded in another widget keeps its place.
    if (!m_centre && isWindow())
        move(m_designedRect.topLeft());
    // Border style and stay-on-top apply only to a running top-level form, so the designer shows
    // the form without them.
    if (!m_services.designing && isWindow()) {
        applyBorderStyle(client);
        setWindowFlag(
            Qt::WindowStaysOnTopHint,
            identProp(u"FormStyle").compare(QLatin1String("fsStayOnTop"), Qt::CaseInsensitive)
                == 0);
    }
}

void TUForm::applyBorderStyle(QSize client)
{
    const QString style = identProp(u"BorderStyle", QStringLiteral("bsSizeable"));
    auto is = [&style](const char *name) {
        return style.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // fixed stays true for every style except bsSizeToolWin and the final sizeable branch; that
    // branch also takes any unknown name.
    bool fixed = true;
    if (is("bsNone")) {
        flags = Qt::Dialog | Qt::FramelessWindowHint;
    } else if (is("bsDialog")) {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    } else if (is("bsSingle")) {
        flags |= Qt::WindowMinMaxButtonsHint;
    } else if (is("bsToolWindow")) {
        // In the tool window styles the window type becomes Tool instead of Dialog, and the title
        // and close hints are kept.
        flags = (flags & ~Qt::Dialog) | Qt::Tool;
    } else if (is("bsSizeToolWin")) {
        flags = (flags & ~Qt::Dialog) | Qt::Tool;
        fixed = false;
    } else {
        flags |= Qt::WindowMinMaxButtonsHint;
        fixed = false;
    }
    m_borderStyle = style;
    // setWindowFlags replaces every flag, so the stay-on-top hint is carried over from the current
    // flags.
    setWindowFlags(flags | (windowFlags() & Qt::WindowStaysOnTopHint));
    if (fixed) {
        // A fixed style locks the window to the designed client size; the sizeable styles remove
        // any limits set earlier.
        setFixedSize(client);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TUForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The children are laid out again on every resize, using the new client size.
    layoutChildren();
}

void TUForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_placed limits centring to the first show, so a form that is hidden and shown again is not
    // moved back to the centre.
    if (m_centre && !m_placed && isWindow()) {
        m_placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            // The whole frame, caption included, is centred on the primary screen's available
            // area.
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void TUForm::commitEdits()
{
    // Only the form's controls are asked, in tree order; the form itself is not.
    for (FormControl *c : controls())
        c->commitData();
}

void TUForm::captureBaseline()
{
    m_baselineClient = size();
    m_baselinePos = pos();
}

bool TUForm::storeProperties()
{
    bool written = false;
    dfm::Component &c = component();
    auto store = [&](const QString &name, int value) {
        setStoredProperty(c, name, dfm::Value::integer(value));
        written = true;
    };
    const QSize now = size();
    // A side is written only when it changed since the baseline, and it goes back to the property
    // it was stored as. For example, a form stored with Height and now 300 high writes Height 327.
    if (now.width() != m_baselineClient.width()) {
        if (c.hasProperty(u"ClientWidth") || !c.hasProperty(u"Width"))
            store(QStringLiteral("ClientWidth"), now.width());
        else
            store(QStringLiteral("Width"), now.width() + kFrameWidth);
    }
    if (now.height() != m_baselineClient.height()) {
        if (c.hasProperty(u"ClientHeight") || !c.hasProperty(u"Height"))
            store(QStringLiteral("ClientHeight"), now.height());
        else
            store(QStringLiteral("Height"), now.height() + kFrameHeight);
    }
    // Where the form stands is the designer's business only; a running
    // form may have been centred or moved by the window system.
    if (m_services.designing && pos() != m_baselinePos) {
        if (pos().x() != m_baselinePos.x())
            store(QStringLiteral("Left"), pos().x());
        if (pos().y() != m_baselinePos.y())
            store(QStringLiteral("Top"), pos().y());
    }
    // The baseline moves to the stored state, so a second call writes nothing unless the form has
    // changed again.
    captureBaseline();
    return written;
}

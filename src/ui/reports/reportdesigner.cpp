/*
 * A visual editor for the ReportTemplate held in TReps::Report. Each page's bands are drawn one
 * under another on a QGraphicsScene at kScale scene units per millimetre, with movable and
 * resizable object items, a data tree to drag expressions from, and a stacked properties panel.
 * Every edit goes through change(), which copies the template, applies a lambda to the copy and
 * pushes a before/after SnapshotCommand. Pushing runs redo(), which assigns the template and calls
 * rebuild(), so the scene is always rebuilt from the template rather than patched. m_selection
 * (page, band and object indexes) survives rebuilds and decides what is reselected and which
 * properties are shown. m_filling mutes the widget signals while the panel or scene is being
 * filled.
 */
#include "ui/reports/reportdesigner.h"

#include "core/records/records.h"
#include "core/report/expression.h"
#include "core/report/reportengine.h"
#include "core/sql/dataset.h"
#include "ui/reports/treps.h"
#include "ui/reports/trepvariables.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsSceneMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace report;

namespace {

constexpr double kCaption = 4.0; ///< mm of band caption above each band
constexpr double kRuler = 6.0; ///< mm of ruler at the top and left

// Rounds to a whole millimetre, halves away from zero: 12.4 gives 12 and 12.5 gives 13.
double snap(double mm)
{
    return std::round(mm);
}

/// The paper sizes the page properties offer (mm, portrait).
QList<std::pair<QString, QSizeF>> paperSizes()
{
    // The order here is the order of PaperBox. showProperties matches a page's size against these
    // within half a millimetre.
    return {{QStringLiteral("A4"), QSizeF(210, 297)},
            {QStringLiteral("A3"), QSizeF(297, 420)},
            {QStringLiteral("A5"), QSizeF(148, 210)},
            {QStringLiteral("Letter"), QSizeF(215.9, 279.4)},
            {QStringLiteral("Legal"), QSizeF(215.9, 355.6)}};
}

/// The template before and after one edit.
class SnapshotCommand : public QUndoCommand
{
public:
    // Each step stores two whole template copies. The designer is not owned; the command lives on
    // the designer's undo stack.
    SnapshotCommand(TReportDesigner *designer, ReportTemplate before, ReportTemplate after)
        : m_designer(designer)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {}
    void undo() override
    {
        m_designer->tpl() = m_before;
        // The rebuild deletes every scene item, including the one whose event may have led here.
        m_designer->rebuild();
    }
    void redo() override
    {
        m_designer->tpl() = m_after;
        m_designer->rebuild();
    }

private:
    TReportDesigner *m_designer;
    ReportTemplate m_before;
    ReportTemplate m_after;
};

// Scene item for one ReportObject, known only by its band and object indexes into the current
// page. Those indexes hold only until the next rebuild, which replaces every item.
class ObjectItem : public QGraphicsRectItem
{
public:
    ObjectItem(
        TReportDesigner *designer, int band, int object, const ReportObject &o, double bandTop)
        : m_designer(designer)
        , m_band(band)
        , m_object(object)
        , m_kind(o.kind)
        , m_text(o.kind == ObjectKind::Text ? o.text : objectClassName(o.kind).mid(6))
        , m_frame(o.frame || o.kind == ObjectKind::Rectangle)
    {
        const double s = TReportDesigner::kScale;
        setRect(0, 0, std::max(o.rect.width(), 1.0) * s, std::max(o.rect.height(), 1.0) * s);
        setPos((kRuler + o.rect.x()) * s, (bandTop + o.rect.y()) * s);
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        m_bold = o.font.bold;
    }

    int band() const { return m_band; }
    int object() const { return m_object; }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        QPen pen(isSelected() ? QColor(0, 90, 200) : QColor(120, 120, 120));
        pen.setStyle(m_frame || isSelected() ? Qt::SolidLine : Qt::DotLine);
        p->setPen(pen);
        // (A bare Qt::NoBrush beside a QColor would turn into opaque black.)
        p->setBrush(isSelected() ? QBrush(QColor(220, 235, 255, 120)) : QBrush(Qt::NoBrush));
        if (m_kind == ObjectKind::Line) {
            p->drawLine(r.topLeft(), r.bottomRight());
        } else if (m_kind == ObjectKind::Ellipse) {
            p->drawEllipse(r);
        } else {
            p->drawRect(r);
        }
        if (m_kind == ObjectKind::Text || m_kind == ObjectKind::Picture) {
            QFont f = p->font();
            f.setPixelSize(11);
            f.setBold(m_bold);
            p->setFont(f);
            p->setPen(Qt::black);
            p->drawText(
                r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        }
        // A 5-unit handle is drawn only on a selected item. inHandle reacts to a 6-unit corner, so
        // the grab area is slightly larger than what is drawn.
        if (isSelected())
            p->fillRect(QRectF(r.right() - 5, r.bottom() - 5, 5, 5), QColor(0, 90, 200));
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // The value is the proposed position. Rounding each coordinate to whole millimetres makes
        // a drag that ends at 12.4 mm land at 12 mm.
        if (change == ItemPositionChange) {
            // Snap to the millimetre grid.
            const double s = TReportDesigner::kScale;
            QPointF p = value.toPointF();
            return QPointF(snap(p.x() / s) * s, snap(p.y() / s) * s);
        }
        return QGraphicsRectItem::itemChange(change, value);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override
    {
        setCursor(inHandle(event->pos()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // Resizing starts only on an item that is already selected: the first click selects it,
        // and a press on the handle afterwards resizes it.
        m_resizing = isSelected() && inHandle(event->pos());
        QGraphicsRectItem::mousePressEvent(event);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (!m_resizing) {
            QGraphicsRectItem::mouseMoveEvent(event);
            return;
        }
        const double s = TReportDesigner::kScale;
        // The pointer position relative to the item's corner becomes the new size, snapped. For
        // example, 30.6 mm across and 4.2 mm down gives 31 × 4 mm. A line may reach a height of 0,
        // while other objects keep at least 1 mm.
        const double w = std::max(1.0, snap(event->pos().x() / s)) * s;
        const double h
            = std::max(m_kind == ObjectKind::Line ? 0.0 : 1.0, snap(event->pos().y() / s)) * s;
        // Must come before the bounding rect changes, so the scene updates its index and repaints
        // the old area.
        prepareGeometryChange();
        setRect(0, 0, w, h);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        // The base handler finishes the drag first. The positions of all selected items are then
        // collected, because a drag moves every selected item together.
        QGraphicsRectItem::mouseReleaseEvent(event);
        m_resizing = false;
        // Every selected object keeps where it was put.
        QList<std::tuple<int, int, QRectF>> moved;
        for (QGraphicsItem *i : scene()->selectedItems()) {
            if (auto *o = dynamic_cast<ObjectItem *>(i))
                moved.append({o->band(),
                              o->object(),
                              o->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5)});
        }
        // Applied once this item's event is over: the page is rebuilt.
        TReportDesigner *designer = m_designer;
        // The lambda captures only the designer and a copy of the list, never this item, which the
        // first rebuild deletes. Each object becomes its own undo step, and the indexes stay valid
        // between calls because a geometry change reorders nothing.
        QMetaObject::invokeMethod(
            designer,
            [designer, moved] {
                for (const auto &[b, o, r] : moved)
                    designer->objectGeometryChanged(b, o, r);
            },
            Qt::QueuedConnection);
    }

private:
    // A 6 × 6 corner at the bottom right, in item coordinates.
    bool inHandle(const QPointF &pos) const
    {
        const QRectF r = rect();
        return pos.x() >= r.right() - 6 && pos.y() >= r.bottom() - 6;
    }

    TReportDesigner *m_designer;
    int m_band;
    int m_object;
    ObjectKind m_kind;
    QString m_text;
    bool m_frame;
    bool m_bold = false;
    bool m_resizing = false;
};

/// The data tree: dragging an item carries the text a dropped text object gets.
class DataTreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Only the first selected item is dragged. Items without drag text, such as category and
        // dataset nodes, return no data, so no drag starts from them.
        if (items.isEmpty() || items.first()->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        auto *mime = new QMimeData;
        mime->setText(items.first()->data(0, Qt::UserRole).toString());
        return mime;
    }
};

// Z value -1 keeps the band under its objects, so clicks reach the objects first. It is selectable
// but not movable, so a band can be chosen for properties or deletion.
class BandItem : public QGraphicsRectItem
{
public:
    BandItem(int band, const QRectF &r)
        : QGraphicsRectItem(r)
        , m_band(band)
    {
        setFlag(ItemIsSelectable);
        setZValue(-1);
    }
    int band() const { return m_band; }

private:
    int m_band;
};

} // namespace

ReportDesignView::ReportDesignView(TReportDesigner *designer, QWidget *parent)
    : QGraphicsView(parent)
    , m_designer(designer)
{
    setObjectName(QStringLiteral("DesignView"));
    setAcceptDrops(true);
    // A rubber band selects several items at once for delete, copy or a joint move.
    setDragMode(QGraphicsView::RubberBandDrag);
}

void ReportDesignView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any text is accepted, including text dragged from other programs; the drop turns it into a
    // text object.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void ReportDesignView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void ReportDesignView::dropEvent(QDropEvent *event)
{
    const QPointF pos = mapToScene(event->position().toPoint());
    // Checked here so that a drop outside every band is silently ignored instead of raising
    // addObject's warning.
    if (m_designer->bandAt(pos) < 0)
        return;
    // A real scene position makes addObject place the object at the drop point instead of at 0,0
    // in the selected band.
    m_designer->addObject(ObjectKind::Text, event->mimeData()->text(), pos);
    event->acceptProposedAction();
}

TReportDesigner::TReportDesigner(TReps *reps, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_reps(reps)
{
    setObjectName(QStringLiteral("TReportDesigner"));
    setWindowTitle(QStringLiteral(u"Конструктор отчета: ") + reps->fileName);
    undoStack = new QUndoStack(this);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);

    auto *bandMenu = new QMenu(this);
    // One menu entry for each band kind; choosing one appends a band of that kind below the
    // others.
    for (BandKind kind : allBandKinds()) {
        QAction *a = bandMenu->addAction(bandKindCaption(kind));
        connect(a, &QAction::triggered, this, [this, kind] { addBand(kind); });
    }
    auto *bandButton = new QToolButton(this);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral(u"Полоса"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    const auto addAction = [&](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addAction("actAddText", QStringLiteral(u"Текст"), [this] {
        addObject(ObjectKind::Text, QStringLiteral(u"Текст"));
    });
    addAction("actAddLine", QStringLiteral(u"Линия"), [this] { addObject(ObjectKind::Line); });
    addAction("actAddRect", QStringLiteral(u"Прямоугольник"), [this] {
        addObject(ObjectKind::Rectangle);
    });
    addAction("actAddShape", QStringLiteral(u"Эллипс"), [this] { addObject(ObjectKind::Ellipse); });
    addAction(
        "actAddPicture", QStringLiteral(u"Рисунок"), [this] { addObject(ObjectKind::Picture); });
    bar->addSeparator();
    actDelete = addAction("actDelete", QStringLiteral(u"Удалить"), [this] { deleteSelected(); });
    actDelete->setShortcut(QKeySequence::Delete);
    actCopy = addAction("actCopy", QStringLiteral(u"Копировать"), [this] { copySelected(); });
    actCopy->setShortcut(QKeySequence::Copy);
    actPaste = addAction("actPaste", QStringLiteral(u"Вставить"), [this] { paste(); });
    actPaste->setShortcut(QKeySequence::Paste);
    actUndo = undoStack->createUndoAction(this, QStringLiteral(u"Отменить"));
    actUndo->setObjectName(QStringLiteral("actUndo"));
    actUndo->setShortcut(QKeySequence::Undo);
    actRedo = undoStack->createRedoAction(this, QStringLiteral(u"Повторить"));
    actRedo->setObjectName(QStringLiteral("actRedo"));
    actRedo->setShortcut(QKeySequence::Redo);
    bar->addAction(actUndo);
    bar->addAction(actRedo);
    bar->addSeparator();
    actPreview = addAction("actPreview", QStringLiteral(u"Просмотр"), [this] {
        // Preview and Save both check the template first. On an error they show its text and do
        // nothing else.
        if (Status st = ReportEngine::check(tpl()); !st) {
            msg::error(st.error().text());
            return;
        }
        m_reps->Preview(this);
    });
    actSave = addAction("actSave", QStringLiteral(u"Сохранить"), [this] {
        if (Status st = ReportEngine::check(tpl()); !st) {
            msg::error(st.error().text());
            return;
        }
        // Only a successful Save clears the modified flag that reject() asks about.
        if (m_reps->Save(false, this))
            m_modified = false;
        // A new report becomes a stored one once it has a name.
    });
    actSave->setShortcut(QKeySequence::Save);
    actSaveAs = addAction(
        "actSaveAs", QStringLiteral(u"Сохранить как..."), [this] { m_reps->Save(true, this); });
    // The second row: the report's variables and its pages.
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PageBar"));
    layout->addWidget(bar);
    // addAction captured bar by reference, so after bar was reassigned above, this action and the
    // later ones land on the second toolbar.
    actVariables
        = addAction("actVariables", QStringLiteral(u"Переменные..."), [this] { editVariables(); });
    PageBox = new QComboBox(this);
    PageBox->setObjectName(QStringLiteral("PageBox"));
    PageBox->setToolTip(QStringLiteral(u"Страница шаблона"));
    bar->addWidget(PageBox);
    actAddPage = addAction("actAddPage", QStringLiteral(u"Новая страница"), [this] { addPage(); });
    actDeletePage
        = addAction("actDeletePage", QStringLiteral(u"Удалить страницу"), [this] { deletePage(); });
    connect(PageBox, &QComboBox::activated, this, [this](int index) { showPage(index); });

    auto *split = new QSplitter(this);
    layout->addWidget(split, 1);
    DataTree = new DataTreeWidget(split);
    DataTree->setObjectName(QStringLiteral("DataTree"));
    DataTree->setHeaderLabel(QStringLiteral(u"Данные"));
    DataTree->setDragEnabled(true);
    DataTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_scene = new QGraphicsScene(this);
    DesignView = new ReportDesignView(this, split);
    DesignView->setScene(m_scene);
    DesignView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Rebuilding clears and reselects items, which fires this signal; m_filling makes those calls
    // return at once.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (m_filling)
            return;
        const QList<QGraphicsItem *> items = m_scene->selectedItems();
        DesignSelection s;
        s.band = -1;
        // The first item that selectedItems returns decides the panel. An empty selection leaves
        // band at -1, which shows the page properties.
        if (!items.isEmpty()) {
            if (auto *o = dynamic_cast<ObjectItem *>(items.first())) {
                s.band = o->band();
                s.object = o->object();
            } else if (auto *b = dynamic_cast<BandItem *>(items.first())) {
                s.band = b->band();
            }
        }
        m_selection = s;
        showProperties();
    });

    // Properties: of an object, of a band, or none.
    m_props = new QStackedWidget(split);
    auto *pagePage = new QWidget(m_props);
    auto *pageForm = new QFormLayout(pagePage);
    auto *pageHint = new QLabel(QStringLiteral(u"Свойства страницы. Выберите полосу или объект, "
                                               u"чтобы изменить их свойства."),
                                pagePage);
    pageHint->setWordWrap(true);
    pageForm->addRow(pageHint);
    PaperBox = new QComboBox(pagePage);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    for (const auto &[name, size] : paperSizes())
        PaperBox->addItem(name, size);
    LandscapeBox = new QCheckBox(QStringLiteral(u"Альбомная"), pagePage);
    LandscapeBox->setObjectName(QStringLiteral("LandscapeBox"));
    const auto margin = [&](const char *name) {
        auto *s = new QDoubleSpinBox(pagePage);
        s->setObjectName(QLatin1String(name));
        // Margins run from 0 to 100 mm with one decimal.
        s->setRange(0, 100);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(u" мм"));
        return s;
    };
    MarginLeftEdit = margin("MarginLeftEdit");
    MarginTopEdit = margin("MarginTopEdit");
    MarginRightEdit = margin("MarginRightEdit");
    MarginBottomEdit = margin("MarginBottomEdit");
    pageForm->addRow(QStringLiteral(u"Размер бумаги"), PaperBox);
    pageForm->addRow(LandscapeBox);
    pageForm->addRow(QStringLiteral(u"Поле слева"), MarginLeftEdit);
    pageForm->addRow(QStringLiteral(u"Поле сверху"), MarginTopEdit);
    pageForm->addRow(QStringLiteral(u"Поле справа"), MarginRightEdit);
    pageForm->addRow(QStringLiteral(u"Поле снизу"), MarginBottomEdit);
    m_props->addWidget(pagePage);
    auto *objPage = new QWidget(m_props);
    auto *objForm = new QFormLayout(objPage);
    NameEdit = new QLineEdit(objPage);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    TextEdit = new QLineEdit(objPage);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    CheckLabel = new QLabel(objPage);
    CheckLabel->setObjectName(QStringLiteral("CheckLabel"));
    CheckLabel->setWordWrap(true);
    const auto spin = [&](const char *name) {
        auto *s = new QDoubleSpinBox(objPage);
        s->setObjectName(QLatin1String(name));
        // Object position and size run from 0 to 2000 mm with one decimal.
        s->setRange(0, 2000);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(u" мм"));
        return s;
    };
    LeftEdit = spin("LeftEdit");
    TopEdit = spin("TopEdit");
    WidthEdit = spin("WidthEdit");
    HeightEdit = spin("HeightEdit");
    BoldBox = new QCheckBox(QStringLiteral(u"Полужирный"), objPage);
    BoldBox->setObjectName(QStringLiteral("BoldBox"));
    ItalicBox = new QCheckBox(QStringLiteral(u"Курсив"), objPage);
    ItalicBox->setObjectName(QStringLiteral("ItalicBox"));
    WordWrapBox = new QCheckBox(QStringLiteral(u"Перенос слов"), objPage);
    WordWrapBox->setObjectName(QStringLiteral("WordWrapBox"));
    FontBox = new QFontComboBox(objPage);
    FontBox->setObjectName(QStringLiteral("FontBox"));
    FontSizeEdit = new QDoubleSpinBox(objPage);
    FontSizeEdit->setObjectName(QStringLiteral("FontSizeEdit"));
    FontSizeEdit->setRange(4, 96);
    FontSizeEdit->setDecimals(1);
    FontSizeEdit->setSuffix(QStringLiteral(u" пт"));
    PictureFieldBox = new QComboBox(objPage);
    PictureFieldBox->setObjectName(QStringLiteral("PictureFieldBox"));
    PictureFieldBox->setEditable(true);
    PictureFieldBox->setToolTip(
        QStringLiteral(u"Поле, в котором хранится рисунок (пусто: рисунок из файла)"));
    AlignBox = new QComboBox(objPage);
    AlignBox->setObjectName(QStringLiteral("AlignBox"));
    AlignBox->addItems(
        {QStringLiteral(u"Слева"), QStringLiteral(u"По центру"), QStringLiteral(u"Справа")});
    FrameBox = new QCheckBox(QStringLiteral(u"Рамка"), objPage);
    FrameBox->setObjectName(QStringLiteral("FrameBox"));
    StretchBox = new QCheckBox(QStringLiteral(u"Растягивать по тексту"), objPage);
    StretchBox->setObjectName(QStringLiteral("StretchBox"));
    FormatEdit = new QLineEdit(objPage);
    FormatEdit->setObjectName(QStringLiteral("FormatEdit"));
    FormatEdit->setPlaceholderText(QStringLiteral("0.00 / dd.mm.yyyy hh:nn"));
    objForm->addRow(QStringLiteral(u"Имя"), NameEdit);
    objForm->addRow(QStringLiteral(u"Текст"), TextEdit);
    objForm->addRow(CheckLabel);
    objForm->addRow(QStringLiteral(u"Слева"), LeftEdit);
    objForm->addRow(QStringLiteral(u"Сверху"), TopEdit);
    objForm->addRow(QStringLiteral(u"Ширина"), WidthEdit);
    objForm->addRow(QStringLiteral(u"Высота"), HeightEdit);
    objForm->addRow(QStringLiteral(u"Выравнивание"), AlignBox);
    objForm->addRow(QStringLiteral(u"Формат"), FormatEdit);
    objForm->addRow(QStringLiteral(u"Шрифт"), FontBox);
    objForm->addRow(QStringLiteral(u"Размер"), FontSizeEdit);
    objForm->addRow(BoldBox);
    objForm->addRow(ItalicBox);
    objForm->addRow(WordWrapBox);
    objForm->addRow(QStringLiteral(u"Поле рисунка"), PictureFieldBox);
    objForm->addRow(FrameBox);
    objForm->addRow(StretchBox);
    m_props->addWidget(objPage);
    auto *bandPage = new QWidget(m_props);
    auto *bandForm = new QFormLayout(bandPage);
    BandHeightEdit = new QDoubleSpinBox(bandPage);
    BandHeightEdit->setObjectName(QStringLiteral("BandHeightEdit"));
    // Band height runs from 1 to 1000 mm; no decimals are set here.
    BandHeightEdit->setRange(1, 1000);
    BandHeightEdit->setSuffix(QStringLiteral(u" мм"));
    DataSetBox = new QComboBox(bandPage);
    DataSetBox->setObjectName(QStringLiteral("DataSetBox"));
    FilterEdit = new QLineEdit(bandPage);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    ConditionEdit = new QLineEdit(bandPage);
    ConditionEdit->setObjectName(QStringLiteral("ConditionEdit"));
    VisibleEdit = new QLineEdit(bandPage);
    VisibleEdit->setObjectName(QStringLiteral("VisibleEdit"));
    bandForm->addRow(QStringLiteral(u"Высота"), BandHeightEdit);
    bandForm->addRow(QStringLiteral(u"Набор данных"), DataSetBox);
    bandForm->addRow(QStringLiteral(u"Фильтр"), FilterEdit);
    bandForm->addRow(QStringLiteral(u"Условие группы"), ConditionEdit);
    ChildBandBox = new QComboBox(bandPage);
    ChildBandBox->setObjectName(QStringLiteral("ChildBandBox"));
    ChildBandBox->setToolTip(QStringLiteral(u"Дочерняя полоса, печатаемая сразу после этой"));
    BandStretchBox = new QCheckBox(QStringLiteral(u"Растягивать по объектам"), bandPage);
    BandStretchBox->setObjectName(QStringLiteral("BandStretchBox"));
    bandForm->addRow(QStringLiteral(u"Видимость"), VisibleEdit);
    bandForm->addRow(QStringLiteral(u"Дочерняя полоса"), ChildBandBox);
    bandForm->addRow(BandStretchBox);
    m_props->addWidget(bandPage);
    // Initial widths of the data tree, the canvas and the properties panel.
    split->setSizes({220, 700, 280});

    // Expressions are checked as they are typed.
    connect(TextEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // This only reports on the text; the text itself is written to the template on
        // editingFinished.
        const QString problem = checkText(text);
        CheckLabel->setText(problem.isEmpty() ? QStringLiteral(u"Выражения верны") : problem);
        CheckLabel->setStyleSheet(problem.isEmpty() ? QStringLiteral("color: darkgreen")
                                                    : QStringLiteral("color: red"));
    });
    // Each of these calls applyProperties, which writes every field of the panel back. change()
    // pushes nothing when the result equals the template, so leaving an unchanged field adds no
    // undo step.
    for (QLineEdit *e : {NameEdit, TextEdit, FormatEdit, FilterEdit, ConditionEdit, VisibleEdit})
        connect(e, &QLineEdit::editingFinished, this, &TReportDesigner::applyProperties);
    for (QDoubleSpinBox *s :
         {LeftEdit, TopEdit, WidthEdit, HeightEdit, BandHeightEdit, FontSizeEdit})
        connect(s, &QDoubleSpinBox::editingFinished, this, &TReportDesigner::applyProperties);
    for (QCheckBox *c : {BoldBox, ItalicBox, WordWrapBox, FrameBox, StretchBox, BandStretchBox})
        connect(c, &QCheckBox::toggled, this, &TReportDesigner::applyProperties);
    for (QComboBox *c : {AlignBox, DataSetBox, ChildBandBox, PictureFieldBox})
        connect(c, &QComboBox::activated, this, &TReportDesigner::applyProperties);
    // Unlike activated, this signal also fires on setCurrentFont in showProperties; m_filling is
    // what stops that from writing back.
    connect(FontBox, &QFontComboBox::currentFontChanged, this, &TReportDesigner::applyProperties);
    // Field names typed into the editable combo box are applied when its editor finishes.
    connect(PictureFieldBox->lineEdit(),
            &QLineEdit::editingFinished,
            this,
            &TReportDesigner::applyProperties);
    for (QDoubleSpinBox *s : {MarginLeftEdit, MarginTopEdit, MarginRightEdit, MarginBottomEdit})
        connect(s, &QDoubleSpinBox::editingFinished, this, &TReportDesigner::applyPageProperties);
    connect(LandscapeBox, &QCheckBox::toggled, this, &TReportDesigner::applyPageProperties);
    connect(PaperBox, &QComboBox::activated, this, &TReportDesigner::applyPageProperties);

    // rebuild and the other methods index pages[m_selection.page] without checking, so at least
    // one page must exist. This page is added directly, with no undo step and no modified flag.
    if (tpl().pages.isEmpty()) {
        ReportPage page;
        page.name = QStringLiteral("Page1");
        tpl().pages.append(page);
    }
    fillDataTree();
    rebuild();
    resize(1200, 800);
}

// A reference into TReps, so Preview and Save see every edit at once.
ReportTemplate &TReportDesigner::tpl()
{
    return m_reps->Report;
}

void TReportDesigner::reject()
{
    // A no in the question keeps the designer open; an unmodified report closes without asking.
    if (m_modified
        && !msg::ask(QStringLiteral(u"Конструктор отчета"),
                     QStringLiteral(u"Отчет изменен. Закрыть без сохранения?")))
        return;
    QDialog::reject();
}

void TReportDesigner::fillDataTree()
{
    DataTree->clear();
    const auto item = [](QTreeWidgetItem *parent,
                         const QString &text,
                         const QString &drag,
                         const QString &hint = {}) {
        // Drag text is stored only when it is not empty, and the tooltip falls back to the drag
        // text.
        auto *i = new QTreeWidgetItem(parent, {text});
        if (!drag.isEmpty())
            i->setData(0, Qt::UserRole, drag);
        i->setToolTip(0, hint.isEmpty() ? drag : hint);
        return i;
    };
    auto *sets = new QTreeWidgetItem(DataTree, {QStringLiteral(u"Наборы данных")});
    for (const QString &ds : m_reps->dictionary.enabledDatasets()) {
        auto *dsItem = item(sets, ds, QString());
        Dataset *d = nullptr;
        // Fields are listed only when a records source exists. kRecordsDataset maps to the record
        // dataset and every other name to the history dataset.
        if (const JournalRecords *records = m_reps->sources().records)
            d = ds == kRecordsDataset ? records->recordDataset() : records->historyDataset();
        if (d) {
            // A label that differs from the name is shown in brackets. The drag text for field F
            // of dataset X is [X."F"].
            for (const DatasetField &f : d->fields())
                item(dsItem,
                     f.label() == f.name
                         ? f.name
                         : f.name + QStringLiteral(" (") + f.label() + QLatin1Char(')'),
                     QStringLiteral("[%1.\"%2\"]").arg(ds, f.name));
        }
    }
    auto *vars = new QTreeWidgetItem(DataTree, {QStringLiteral(u"Переменные")});
    // The fixed variables come first, then the template's own. The tooltip of a template variable
    // is its expression.
    for (const char *v : {"PAGE#", "TOTALPAGES", "LINE#", "DATE", "TIME", "STARTDATE", "ENDDATE"})
        item(vars, QLatin1String(v), QStringLiteral("[%1]").arg(QLatin1String(v)));
    for (const ReportVariable &v : tpl().variables)
        item(vars, v.name, QStringLiteral("[%1]").arg(v.name), v.expression);
    auto *funcs = new QTreeWidgetItem(DataTree, {QStringLiteral(u"Функции")});
    QHash<QString, QTreeWidgetItem *> categories;
    for (const FunctionInfo &f : builtinFunctions()) {
        // The reference into the hash creates each category node the first time its name appears.
        QTreeWidgetItem *&cat = categories[f.category];
        if (!cat)
            cat = new QTreeWidgetItem(funcs, {f.category});
        // The drag text is the description up to its first '/' in square brackets; a description
        // without '/' is used whole.
        item(cat,
             f.name,
             QStringLiteral("[%1]").arg(f.description.section(QLatin1Char('/'), 0, 0)),
             f.description);
    }
    DataTree->expandToDepth(1);
}

double TReportDesigner::bandY(int band) const
{
    // An index outside the current page's bands gives 0.
    return band >= 0 && band < m_bandY.size() ? m_bandY[band] : 0;
}

void TReportDesigner::rebuild()
{
    m_filling = true;
    m_scene->clear();
    m_bandY.clear();
    const double s = kScale;
    // An undone page leaves the selection on the page before it.
    m_selection.page = std::clamp(m_selection.page, 0, int(tpl().pages.size()) - 1);
    ReportPage &page = tpl().pages[m_selection.page];
    const double width = page.paperSize().width() - page.marginLeft - page.marginRight;
    // Rulers of millimetres.
    QFont small;
    small.setPixelSize(9);
    // A mark every 10 mm, labelled in centimetres: at 30 mm it reads 3.
    for (int mm = 0; mm <= int(width); mm += 10) {
        m_scene->addLine((kRuler + mm) * s, 0, (kRuler + mm) * s, kRuler * s * 0.6, QPen(Qt::gray));
        auto *t = m_scene->addSimpleText(QString::number(mm / 10), small);
        t->setPos((kRuler + mm) * s + 2, 0);
    }
    // Bands one below the other in the order of their places.
    QList<int> order;
    // Bands are drawn in order of their top value, not their list order; stable_sort keeps list
    // order for equal tops. Items still carry list indexes, so m_bandY is indexed by list
    // position.
    for (int i = 0; i < page.bands.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return page.bands[a].top < page.bands[b].top;
    });
    m_bandY = QList<double>(page.bands.size(), 0);
    // y is in millimetres from the scene top. Example: the first band of height 10 has its caption
    // at 6, its body from 10 to 20, and the next caption at 22.
    double y = kRuler;
    for (int i : order) {
        const ReportBand &b = page.bands[i];
        auto *caption = m_scene->addSimpleText(
            bandKindCaption(b.kind) + QStringLiteral(": ") + b.name, small);
        caption->setPos(kRuler * s, y * s);
        y += kCaption;
        m_bandY[i] = y;
        auto *bandItem = new BandItem(i, QRectF(kRuler * s, y * s, width * s, b.height * s));
        bandItem->setBrush(QColor(250, 250, 245));
        bandItem->setPen(QPen(QColor(150, 150, 200), 1, Qt::DashLine));
        m_scene->addItem(bandItem);
        for (int o = 0; o < b.objects.size(); ++o) {
            auto *item = new ObjectItem(this, i, o, b.objects[o], y);
            m_scene->addItem(item);
            if (m_selection.band == i && m_selection.object == o)
                item->setSelected(true);
        }
        if (m_selection.band == i && m_selection.object < 0)
            bandItem->setSelected(true);
        // The left ruler: marks every 5 mm of the band, numbered every 10 mm.
        for (int mm = 0; mm <= int(b.height); mm += 5) {
            // The mark is 4 mm long on each 10 mm and 2 mm on each 5 mm.
            m_scene->addLine(0, (y + mm) * s, (mm % 10 ? 2 : 4) * s, (y + mm) * s, QPen(Qt::gray));
            if (mm % 10 == 0 && mm > 0) {
                auto *t = m_scene->addSimpleText(QString::number(mm / 10), small);
                t->setPos(0, (y + mm) * s + 1);
            }
        }
        y += b.height + 2;
    }
    // Leaves 10 mm to the right of the band width and 20 mm below the last band.
    m_scene->setSceneRect(0, 0, (kRuler + width + 10) * s, (y + 20) * s);
    fillPageBox();
    m_filling = false;
    // Called after m_filling is cleared; it sets and clears the flag itself while filling the
    // panel.
    showProperties();
}

void TReportDesigner::change(const std::function<void(ReportTemplate &)> &edit)
{
    // edit runs synchronously on the copy, so lambdas that capture locals by reference are valid
    // here. Comparing with operator== drops edits that change nothing: they push no step and leave
    // m_modified alone.
    ReportTemplate before = tpl();
    ReportTemplate after = before;
    edit(after);
    if (after == before)
        return;
    m_modified = true;
    // The push runs redo(), which installs the new template and rebuilds the scene.
    undoStack->push(new SnapshotCommand(this, before, after));
}

void TReportDesigner::select(const DesignSelection &selection)
{
    m_selection = selection;
    rebuild();
}

int TReportDesigner::bandAt(const QPointF &scenePos) const
{
    // value() gives an empty page for a bad index, so the result is then -1. Both band edges
    // count, and the caption strips between bands match no band.
    const ReportPage &page = m_reps->Report.pages.value(m_selection.page);
    for (int i = 0; i < page.bands.size() && i < m_bandY.size(); ++i) {
        const double top = m_bandY[i] * kScale;
        if (scenePos.y() >= top && scenePos.y() <= top + page.bands[i].height * kScale)
            return i;
    }
    return -1;
}

void TReportDesigner::addBand(BandKind kind)
{
    const ReportPage &page = tpl().pages[m_selection.page];
    double top = 0;
    QStringList names;
    for (const ReportBand &b : page.bands) {
        // Example: bands at top 0 height 10 and top 11 height 6 give a new top of 18, so the new
        // band sorts last.
        top = std::max(top, b.top + b.height + 1);
        names << b.name;
    }
    ReportBand band;
    band.kind = kind;
    // The name is bandKindName from its third character plus the first unused number: with numbers
    // 1 and 3 taken, it gets 2.
    const QString base = bandKindName(kind).mid(2);
    int n = 1;
    while (names.contains(base + QString::number(n)))
        ++n;
    band.name = base + QString::number(n);
    band.top = top;
    // Master data bands start 6 mm high and the others 10 mm, with preset datasets and a group
    // condition.
    band.height = kind == BandKind::MasterData ? 6 : 10;
    if (kind == BandKind::MasterData)
        band.dataset = kRecordsDataset;
    if (kind == BandKind::DetailData)
        band.dataset = kHistoryDataset;
    if (kind == BandKind::GroupHeader)
        band.groupCondition = QStringLiteral("FULLPATH");
    // Taken before change(), which replaces the template that page refers into. The new band's
    // index equals the old band count.
    const int index = int(page.bands.size());
    change([&](ReportTemplate &t) { t.pages[m_selection.page].bands.append(band); });
    // change() has already rebuilt once with the old selection; select rebuilds again with the new
    // band selected.
    select({m_selection.page, index, -1});
}

void TReportDesigner::addObject(ObjectKind kind, const QString &text, QPointF scenePos)
{
    // A negative x means there is no drop point: the selected band is used and the object is
    // placed at 0,0.
    int band = scenePos.x() >= 0 ? bandAt(scenePos) : m_selection.band;
    const ReportPage &page = tpl().pages[m_selection.page];
    if (band < 0 || band >= page.bands.size()) {
        msg::warning(QStringLiteral(u"Сначала выберите полосу, на которую поместить объект"));
        return;
    }
    ReportObject o;
    o.kind = kind;
    QStringList names;
    for (const ReportBand &b : page.bands) {
        for (const ReportObject &x : b.objects)
            names << x.name;
    }
    // Object names are made unique across every band of the page; the base is objectClassName from
    // the seventh character.
    const QString base = objectClassName(kind).mid(6);
    int n = 1;
    while (names.contains(base + QString::number(n)))
        ++n;
    o.name = base + QString::number(n);
    double x = 0, y = 0;
    if (scenePos.x() >= 0) {
        // Scene to millimetres: subtract the ruler across and the band's top down, then snap and
        // clamp at 0. Example: a drop 20.4 mm from the left gives x = 14.
        x = std::max(0.0, snap(scenePos.x() / kScale - kRuler));
        y = std::max(0.0, snap(scenePos.y() / kScale - bandY(band)));
    }
    // Lines start at 50 × 0 mm and other objects at 40 × 5 mm; a picture is then made 20 mm high.
    o.rect = QRectF(x, y, kind == ObjectKind::Line ? 50 : 40, kind == ObjectKind::Line ? 0 : 5);
    o.text = text;
    if (kind == ObjectKind::Picture) {
        QFileDialog dialog(this, QStringLiteral(u"Рисунок"));
        dialog.setNameFilter(QStringLiteral(u"Рисунки (*.png *.jpg *.jpeg *.bmp)"));
        // Cancelling, or choosing no file, adds nothing. The file's bytes are stored in the object
        // itself.
        if (runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        QFile f(dialog.selectedFiles().first());
        if (!f.open(QIODevice::ReadOnly)) {
            msg::error(QStringLiteral(u"Не удалось открыть файл %1").arg(f.fileName()));
            return;
        }
        o.picture = f.readAll();
        o.rect.setHeight(20);
    }
    // Taken before change() for the same reason as in addBand; the new object's index equals the
    // old count.
    const int index = int(page.bands[band].objects.size());
    change([&](ReportTemplate &t) { t.pages[m_selection.page].bands[band].objects.append(o); });
    select({m_selection.page, band, index});
}

void TReportDesigner::deleteSelected()
{
    QList<QPair<int, int>> objects;
    QList<int> bands;
    for (QGraphicsItem *i : m_scene->selectedItems()) {
        if (auto *o = dynamic_cast<ObjectItem *>(i))
            objects.append({o->band(), o->object()});
        else if (auto *b = dynamic_cast<BandItem *>(i))
            bands.append(b->band());
    }
    if (objects.isEmpty() && bands.isEmpty())
        return;
    // Descending (band, object) pairs remove higher indexes first, so earlier removals never shift
    // the later ones. Objects are removed before bands, while band indexes are still the old ones.
    // Example: objects 1 and 3 of band 0 go as 3, then 1.
    std::sort(objects.begin(), objects.end(), [](auto a, auto b) { return a > b; });
    std::sort(bands.begin(), bands.end(), std::greater<int>());
    change([&](ReportTemplate &t) {
        ReportPage &p = t.pages[m_selection.page];
        for (const auto &[b, o] : objects)
            p.bands[b].objects.removeAt(o);
        for (int b : bands)
            p.bands.removeAt(b);
    });
    // Clearing the selection shows the page properties after the rebuild.
    select({m_selection.page, -1, -1});
}

namespace {
QList<ReportObject> &clipboard()
{
    // One list for the whole process, shared by every designer and kept after one closes; it is
    // separate from the system clipboard.
    static QList<ReportObject> objects;
    return objects;
}
} // namespace

void TReportDesigner::copySelected()
{
    // Cleared first, so copying with no object selected empties the list.
    clipboard().clear();
    const ReportPage &page = tpl().pages[m_selection.page];
    for (QGraphicsItem *i : m_scene->selectedItems()) {
        if (auto *o = dynamic_cast<ObjectItem *>(i))
            clipboard().append(page.bands[o->band()].objects[o->object()]);
    }
}

void TReportDesigner::paste()
{
    const int band = m_selection.band;
    // With an object selected, its band receives the paste. Pasted objects get "_1" added to their
    // names and move 2 mm right and down; the selection is left as it was.
    if (clipboard().isEmpty() || band < 0)
        return;
    change([&](ReportTemplate &t) {
        QList<ReportObject> &objects = t.pages[m_selection.page].bands[band].objects;
        for (ReportObject o : clipboard()) {
            o.name += QStringLiteral("_1");
            o.rect.translate(2, 2);
            objects.append(o);
        }
    });
}

void TReportDesigner::objectGeometryChanged(int band, int object, const QRectF &sceneRect)
{
    const ReportPage &page = tpl().pages[m_selection.page];
    if (band < 0 || band >= page.bands.size() || object < 0
        || object >= page.bands[band].objects.size())
        return;
    const ReportObject &o = page.bands[band].objects[object];
    // The inverse of ObjectItem's placement. Example: a scene x of (6 + 14.2) × kScale gives 14.
    // Lines may keep a height of 0, while other objects get at least 1 mm.
    QRectF r(snap(sceneRect.x() / kScale - kRuler),
             snap(sceneRect.y() / kScale - bandY(band)),
             snap(sceneRect.width() / kScale),
             o.kind == ObjectKind::Line ? snap(sceneRect.height() / kScale)
                                        : std::max(1.0, snap(sceneRect.height() / kScale)));
    r.moveLeft(std::max(0.0, r.x()));
    r.moveTop(std::max(0.0, r.y()));
    // A click without a move gives back the same rect and adds no undo step.
    if (r == o.rect)
        return;
    // Selects the object so the rebuild reselects it; after a joint move, the last object applied
    // ends up selected.
    m_selection = {m_selection.page, band, object};
    change(
        [&](ReportTemplate &t) { t.pages[m_selection.page].bands[band].objects[object].rect = r; });
}

QString TReportDesigner::checkText(const QString &text)
{
    auto t = TextTemplate::parse(text);
    // An empty result means the text is correct. Parse errors come back as the parser's own text.
    if (!t)
        return t.error().text();
    // Functions the language does not have are caught here too.
    QString problem;
    QStringList known;
    for (const FunctionInfo &f : builtinFunctions())
        known << f.name;
    t->forEachExpression([&](const Expression &e) {
        // Walks every call node recursively through a std::function that refers to itself. Only
        // the first unknown function is reported.
        std::function<void(const ExprNode *)> visit = [&](const ExprNode *n) {
            if (n->type == ExprNode::Type::Call && !known.contains(n->name) && problem.isEmpty())
                problem = QStringLiteral(u"Ошибка в выражении «%1»: неизвестная функция %2")
                              .arg(e.text(), n->name);
            for (const auto &a : n->args)
                visit(a.get());
        };
        visit(e.root());
    });
    return problem;
}

void TReportDesigner::showProperties()
{
    m_filling = true;
    const ReportPage &page = tpl().pages[m_selection.page];
    // The panel follows m_selection: an invalid band shows the page, an invalid object shows the
    // band, and anything else shows the object. m_filling stops the setters from writing back.
    if (m_selection.band < 0 || m_selection.band >= page.bands.size()) {
        m_props->setCurrentIndex(0);
        int paper = -1;
        for (int i = 0; i < PaperBox->count(); ++i) {
            const QSizeF size = PaperBox->itemData(i).toSizeF();
            // Compared with page.size within 0.5 mm each way, so 210 × 297 matches A4. Orientation
            // is a separate check box.
            if (std::abs(size.width() - page.size.width()) < 0.5
                && std::abs(size.height() - page.size.height()) < 0.5)
                paper = i;
        }
        if (paper < 0) {
            // A size matching no entry gets its own entry, which stays in PaperBox for later
            // matches.
            PaperBox->addItem(
                QStringLiteral(u"%1 × %2 мм").arg(page.size.width()).arg(page.size.height()),
                page.size);
            paper = PaperBox->count() - 1;
        }
        PaperBox->setCurrentIndex(paper);
        LandscapeBox->setChecked(page.landscape);
        MarginLeftEdit->setValue(page.marginLeft);
        MarginTopEdit->setValue(page.marginTop);
        MarginRightEdit->setValue(page.marginRight);
        MarginBottomEdit->setValue(page.marginBottom);
        m_filling = false;
        return;
    }
    const ReportBand &b = page.bands[m_selection.band];
    if (m_selection.object < 0 || m_selection.object >= b.objects.size()) {
        m_props->setCurrentIndex(2);
        BandHeightEdit->setValue(b.height);
        DataSetBox->clear();
        // The empty entry means no dataset. The box can be changed only for master and detail data
        // bands.
        DataSetBox->addItem(QString());
        DataSetBox->addItems(m_reps->dictionary.enabledDatasets());
        DataSetBox->setCurrentText(b.dataset);
        DataSetBox->setEnabled(b.kind == BandKind::MasterData || b.kind == BandKind::DetailData);
        FilterEdit->setText(b.filter);
        ConditionEdit->setText(b.groupCondition);
        ConditionEdit->setEnabled(b.kind == BandKind::GroupHeader);
        VisibleEdit->setText(b.visibleExpression);
        ChildBandBox->clear();
        ChildBandBox->addItem(QString());
        // Offers the page's other child bands; a band is never offered as its own child.
        for (const ReportBand &other : page.bands) {
            if (other.kind == BandKind::Child && &other != &b)
                ChildBandBox->addItem(other.name);
        }
        ChildBandBox->setCurrentText(b.childBand);
        BandStretchBox->setChecked(b.stretch);
        m_filling = false;
        return;
    }
    const ReportObject &o = b.objects[m_selection.object];
    m_props->setCurrentIndex(1);
    NameEdit->setText(o.name);
    TextEdit->setText(o.text);
    TextEdit->setEnabled(o.kind == ObjectKind::Text);
    LeftEdit->setValue(o.rect.x());
    TopEdit->setValue(o.rect.y());
    WidthEdit->setValue(o.rect.width());
    HeightEdit->setValue(o.rect.height());
    BoldBox->setChecked(o.font.bold);
    ItalicBox->setChecked(o.font.italic);
    WordWrapBox->setChecked(o.wordWrap);
    FontBox->setCurrentFont(QFont(o.font.family));
    FontSizeEdit->setValue(o.font.size);
    const bool text = o.kind == ObjectKind::Text;
    // Font, alignment, format and stretch apply only to text objects and are disabled for the
    // other kinds.
    for (QWidget *w : std::initializer_list<QWidget *> {FontBox,
                                                        FontSizeEdit,
                                                        BoldBox,
                                                        ItalicBox,
                                                        WordWrapBox,
                                                        AlignBox,
                                                        FormatEdit,
                                                        StretchBox})
        w->setEnabled(text);
    PictureFieldBox->clear();
    PictureFieldBox->addItem(QString());
    const JournalRecords *records = m_reps->sources().records;
    if (records && records->recordDataset()) {
        for (const DatasetField &f : records->recordDataset()->fields())
            PictureFieldBox->addItem(f.name);
    }
    // On the editable box this sets the text even when the field is not in the list.
    PictureFieldBox->setCurrentText(o.field);
    PictureFieldBox->setEnabled(o.kind == ObjectKind::Picture);
    // The index is used as the HAlign value, so the box's item order must match that enum.
    AlignBox->setCurrentIndex(int(o.align));
    FrameBox->setChecked(o.frame);
    StretchBox->setChecked(o.stretch);
    FormatEdit->setText(o.displayFormat);
    m_filling = false;
}

void TReportDesigner::applyProperties()
{
    // Page properties have their own handler; with no band selected there is nothing to write
    // here.
    if (m_filling || m_selection.band < 0)
        return;
    const DesignSelection s = m_selection;
    change([&](ReportTemplate &t) {
        ReportPage &page = t.pages[s.page];
        if (s.band >= page.bands.size())
            return;
        ReportBand &b = page.bands[s.band];
        if (s.object < 0) {
            b.height = BandHeightEdit->value();
            // A disabled box is skipped, so its text cannot overwrite the dataset of other band
            // kinds.
            if (DataSetBox->isEnabled())
                b.dataset = DataSetBox->currentText();
            b.filter = FilterEdit->text();
            b.groupCondition = ConditionEdit->text();
            b.visibleExpression = VisibleEdit->text();
            b.childBand = ChildBandBox->currentText();
            b.stretch = BandStretchBox->isChecked();
            return;
        }
        if (s.object >= b.objects.size())
            return;
        ReportObject &o = b.objects[s.object];
        // A blank name is ignored and the old one is kept.
        if (!NameEdit->text().trimmed().isEmpty())
            o.name = NameEdit->text().trimmed();
        if (o.kind == ObjectKind::Text)
            o.text = TextEdit->text();
        o.rect
            = QRectF(LeftEdit->value(), TopEdit->value(), WidthEdit->value(), HeightEdit->value());
        if (o.kind == ObjectKind::Text) {
            o.font.bold = BoldBox->isChecked();
            o.font.italic = ItalicBox->isChecked();
            o.font.family = FontBox->currentFont().family();
            o.font.size = FontSizeEdit->value();
            o.wordWrap = WordWrapBox->isChecked();
        }
        if (o.kind == ObjectKind::Picture)
            o.field = PictureFieldBox->currentText().trimmed();
        // Written for every kind. For non-text objects the disabled widgets still hold what
        // showProperties put there, so these values stay the same.
        o.align = HAlign(AlignBox->currentIndex());
        o.frame = FrameBox->isChecked();
        o.stretch = StretchBox->isChecked();
        o.displayFormat = FormatEdit->text();
    });
}

void TReportDesigner::applyPageProperties()
{
    if (m_filling)
        return;
    const int index = m_selection.page;
    change([&](ReportTemplate &t) {
        if (index < 0 || index >= t.pages.size())
            return;
        ReportPage &page = t.pages[index];
        // The size comes from PaperBox's item data, including any custom entry showProperties
        // added.
        page.size = PaperBox->currentData().toSizeF();
        page.landscape = LandscapeBox->isChecked();
        page.marginLeft = MarginLeftEdit->value();
        page.marginTop = MarginTopEdit->value();
        page.marginRight = MarginRightEdit->value();
        page.marginBottom = MarginBottomEdit->value();
    });
}

void TReportDesigner::fillPageBox()
{
    // Blocked so that clearing and refilling the box during a rebuild does not loop back into
    // showPage.
    PageBox->blockSignals(true);
    PageBox->clear();
    for (int i = 0; i < tpl().pages.size(); ++i)
        PageBox->addItem(QStringLiteral(u"Страница %1").arg(i + 1));
    PageBox->setCurrentIndex(m_selection.page);
    PageBox->blockSignals(false);
    // The last remaining page cannot be deleted.
    actDeletePage->setEnabled(tpl().pages.size() > 1);
}

void TReportDesigner::showPage(int page)
{
    if (page < 0 || page >= tpl().pages.size())
        return;
    // Switching pages clears the band and object selection.
    m_selection = {page, -1, -1};
    rebuild();
}

void TReportDesigner::addPage()
{
    QStringList names;
    for (const ReportPage &p : tpl().pages)
        names << p.name;
    ReportPage page;
    if (!tpl().pages.isEmpty()) {
        const ReportPage &last = tpl().pages.last();
        page.size = last.size;
        page.landscape = last.landscape;
        page.marginLeft = last.marginLeft;
        page.marginTop = last.marginTop;
        page.marginRight = last.marginRight;
        page.marginBottom = last.marginBottom;
    }
    // New pages are named PageN, starting from the page count plus one and skipping taken names.
    // They copy the last page's paper and margins but no bands.
    int n = int(tpl().pages.size()) + 1;
    while (names.contains(QStringLiteral("Page%1").arg(n)))
        ++n;
    page.name = QStringLiteral("Page%1").arg(n);
    const int index = int(tpl().pages.size());
    // Set before change() so that redo's rebuild shows the new page; undo clamps the selection
    // back.
    m_selection = {index, -1, -1};
    change([&](ReportTemplate &t) { t.pages.append(page); });
}

void TReportDesigner::deletePage()
{
    if (tpl().pages.size() <= 1)
        return;
    const int index = m_selection.page;
    if (!msg::askYesNo(QStringLiteral(u"Удаление"),
                       QStringLiteral(u"Удалить страницу %1 со всеми ее полосами?").arg(index + 1)))
        return;
    // The page before the deleted one is shown, or the new first page when page 0 is deleted.
    m_selection = {std::max(0, index - 1), -1, -1};
    change([&](ReportTemplate &t) { t.pages.removeAt(index); });
}

void TReportDesigner::editVariables()
{
    // The dialog works on a copy of the variables, and the template changes only on OK with a
    // different list.
    TRepVariables dialog(tpl().variables, this);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    const QList<ReportVariable> variables = dialog.variables();
    if (variables == tpl().variables)
        return;
    change([&](ReportTemplate &t) { t.variables = variables; });
    // Refilled so the Variables branch lists the new names.
    fillDataTree();
}

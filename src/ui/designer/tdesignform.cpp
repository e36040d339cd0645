/*
 * The main window of the form designer. Attach builds a live form from a component tree in design
 * mode, places it in a FormFrame inside a scrolling work sheet, covers it with a DesignSurface and
 * creates a FormDocument over its root. It then wires the surface, the document, the property
 * inspector (ToiForm) and the grid columns editor to one another. Menus and tool bars route to
 * loading and saving (database or file), the clipboard, undo, arranging, tab order, checking and
 * preview. m_selected tracks what the inspector edits, which may be a column or non-visual
 * component outside the surface selection. Most commands return early until a form is attached.
 */
#include "ui/designer/tdesignform.h"

#include "core/codec/cp1251.h"
#include "core/common/settings.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/textstream.h"
#include "core/formdesign/autocolumns.h"
#include "core/formdesign/designrules.h"
#include "core/formdesign/formcheck.h"
#include "core/formdesign/formdocument.h"
#include "core/forms/controlclasses.h"
#include "ui/designer/designsurface.h"
#include "ui/designer/tgrcolumns.h"
#include "ui/designer/toiform.h"
#include "ui/designer/ttaborderform.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widgetmessages.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using dfm::Component;

namespace {

// Settings group for the window geometry and the inspector mode. The inspector's own geometry is
// kept outside this group.
const QString kSettingsGroup = QStringLiteral("TDesignForm");

// Case-insensitive class-name test. A null component never matches.
bool isClass(const Component *c, const char *name)
{
    return c && c->className().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

/// A small picture of the control a tool inserts.
QIcon toolIcon(const QString &cls)
{
    // Draws a 24 by 24 picture for the tool that inserts cls. A class not named below leaves the
    // pixmap fully transparent.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(30, 30, 30);
    const QColor field(Qt::white);
    auto box = [&](QRect r) {
        p.setPen(QColor(110, 110, 110));
        p.setBrush(field);
        p.drawRect(r);
    };
    auto text = [&](QRect r, const QString &t, int px, bool bold = false) {
        QFont f = QApplication::font();
        f.setPixelSize(px);
        f.setBold(bold);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, t);
    };
    auto arrowButton = [&](QRect r) {
        p.setPen(QColor(110, 110, 110));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(r);
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        const QPoint c = r.center();
        QPolygon tri;
        tri << QPoint(c.x() - 2, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1)
            << QPoint(c.x(), c.y() + 2);
        p.drawPolygon(tri);
    };
    // Lowercased so the class names below match whatever case the tool table uses.
    const QString c = cls.toLower();
    if (c == QLatin1String("tlabel")) {
        text(pm.rect(), QStringLiteral("A"), 18, true);
    } else if (c == QLatin1String("tdbtext")) {
        text(QRect(0, 0, 24, 20), QStringLiteral("A"), 16, true);
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawLine(4, 21, 20, 21);
    } else if (c == QLatin1String("tbevel")) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(3, 5, 17, 13);
        p.setPen(Qt::white);
        p.drawRect(4, 6, 17, 13);
    } else if (c == QLatin1String("tpanel")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(2, 5, 20, 14);
        p.setPen(Qt::white);
        p.drawLine(2, 5, 21, 5);
        p.drawLine(2, 5, 2, 18);
        p.setPen(QColor(90, 90, 90));
        p.drawLine(2, 19, 22, 19);
        p.drawLine(22, 5, 22, 19);
    } else if (c == QLatin1String("tgroupbox")) {
        p.setPen(QColor(110, 110, 110));
        p.drawRect(2, 7, 19, 14);
        p.fillRect(4, 4, 10, 6, Qt::transparent);
        text(QRect(4, 1, 12, 10), QStringLiteral("ab"), 8);
    } else if (c == QLatin1String("timage") || c == QLatin1String("tdxdbgraphicedit")) {
        box(QRect(2, 3, 19, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 140, 60));
        QPolygon hill;
        hill << QPoint(3, 19) << QPoint(9, 10) << QPoint(14, 16) << QPoint(17, 12)
             << QPoint(21, 19);
        p.drawPolygon(hill);
        p.setBrush(QColor(230, 180, 0));
        p.drawEllipse(QPoint(16, 7), 2, 2);
        // The graphic edit reuses the image picture and adds the same blue underline that the
        // TDBText icon has.
        if (c == QLatin1String("tdxdbgraphicedit")) {
            p.setPen(QPen(QColor(0, 0, 160), 2));
            p.drawLine(2, 22, 21, 22);
        }
    } else if (c == QLatin1String("tdxdbedit")) {
        box(QRect(1, 6, 21, 11));
        text(QRect(2, 6, 18, 11), QStringLiteral("ab|"), 9);
    } else if (c == QLatin1String("tdxdbmemo")) {
        box(QRect(2, 2, 19, 19));
        p.setPen(ink);
        for (int y = 6; y <= 17; y += 4)
            p.drawLine(5, y, 17, y);
    } else if (c == QLatin1String("tdxdbpickedit") || c == QLatin1String("tdxdblookupedit")
               || c == QLatin1String("teqrefcombo")) {
        box(QRect(1, 6, 21, 11));
        arrowButton(QRect(15, 7, 6, 9));
        if (c == QLatin1String("tdxdblookupedit"))
            text(QRect(2, 6, 13, 11), QStringLiteral("..."), 9, true);
        else if (c == QLatin1String("teqrefcombo")) {
            p.setPen(ink);
            p.drawLine(4, 9, 4, 14);
            p.drawLine(4, 11, 9, 11);
            p.drawLine(4, 14, 9, 14);
        } else
            text(QRect(2, 6, 13, 11), QStringLiteral("ab"), 9);
    } else if (c == QLatin1String("tdxdbcalcedit")) {
        box(QRect(1, 6, 21, 11));
        arrowButton(QRect(15, 7, 6, 9));
        text(QRect(2, 6, 13, 11), QStringLiteral("12"), 9);
    } else if (c == QLatin1String("tdxdbdateeditex")) {
        box(QRect(3, 4, 17, 16));
        p.fillRect(QRect(4, 5, 16, 4), QColor(170, 30, 30));
        text(QRect(3, 9, 17, 11), QStringLiteral("31"), 9, true);
    } else if (c == QLatin1String("tdxdbtimeeditex")) {
        p.setPen(ink);
        p.setBrush(field);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(QPoint(12, 12), 9, 9);
        p.drawLine(12, 12, 12, 6);
        p.drawLine(12, 12, 16, 14);
    } else if (c == QLatin1String("tdxdbcheckedit")) {
        box(QRect(5, 5, 13, 13));
        p.setPen(QPen(ink, 2));
        p.drawLine(8, 11, 11, 14);
        p.drawLine(11, 14, 16, 7);
    } else if (c == QLatin1String("tdxdbgrid")) {
        box(QRect(1, 3, 21, 17));
        p.fillRect(QRect(2, 4, 20, 4), QColor(200, 200, 200));
        p.setPen(QColor(130, 130, 130));
        for (int y = 8; y < 20; y += 4)
            p.drawLine(2, y, 21, y);
        p.drawLine(8, 4, 8, 19);
        p.drawLine(15, 4, 15, 19);
    } else if (c == QLatin1String("tdxdbmruedit")) {
        box(QRect(1, 6, 21, 11));
        arrowButton(QRect(15, 7, 6, 9));
    }
    return QIcon(pm);
}

} // namespace

/// The sheet the designed form lies on in the work area: a window frame
/// with the form's caption, and a grip at its lower right corner that sizes
/// the form.
class FormFrame : public QWidget
{
public:
    // kBorder is the frame's edge, kTitle is the caption band, and kGrip is extra room at the
    // right and bottom for the sizing grip.
    static constexpr int kBorder = 4;
    static constexpr int kTitle = 22;
    static constexpr int kGrip = 10;

    explicit FormFrame(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("FormFrame"));
        setMouseTracking(true);
    }

    // Places the form under the caption band at (4, 26). It filters the form's events so the frame
    // follows its resizes and title changes.
    void setForm(TUForm *form, formdesign::FormDocument *doc)
    {
        m_form = form;
        m_watched = form;
        m_doc = doc;
        if (form) {
            form->move(kBorder, kBorder + kTitle);
            form->installEventFilter(this);
            fit();
        }
    }
    // The frame's size is the form's size plus both borders and the grip, plus the caption band
    // vertically. For example, a 400 by 300 form gives 418 by 340.
    void fit()
    {
        if (m_form)
            resize(m_form->width() + 2 * kBorder + kGrip,
                   m_form->height() + 2 * kBorder + kTitle + kGrip);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared by address: the form may be half destroyed (hidden by
        // ~QDialog), when it is no longer a TUForm to look at.
        if (watched == m_watched && event->type() == QEvent::Resize)
            fit();
        if (watched == m_watched && event->type() == QEvent::WindowTitleChange)
            update();
        return QWidget::eventFilter(watched, event);
    }
    // The painted window frame. The strip of kGrip pixels at the right and bottom is left outside
    // it for the grip.
    QRect frameRect() const { return QRect(0, 0, width() - kGrip, height() - kGrip); }
    QRect gripRect() const
    {
        const QRect f = frameRect();
        // A 16-pixel square that starts 6 pixels inside the frame's lower-right corner, so the
        // grip can be caught on or just outside the corner.
        return QRect(f.right() - 6, f.bottom() - 6, kGrip + 6, kGrip + 6);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect f = frameRect();
        p.fillRect(f, palette().color(QPalette::Button));
        p.setPen(QColor(64, 64, 64));
        p.drawRect(f.adjusted(0, 0, -1, -1));
        QLinearGradient g(0, 0, f.width(), 0);
        g.setColorAt(0, QColor(10, 36, 106));
        g.setColorAt(1, QColor(166, 202, 240));
        p.fillRect(QRect(kBorder, kBorder, f.width() - 2 * kBorder, kTitle - 2), g);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        if (m_form)
            p.drawText(QRect(kBorder + 6, kBorder, f.width() - 3 * kBorder, kTitle - 2),
                       Qt::AlignVCenter | Qt::AlignLeft,
                       m_form->windowTitle());
        p.setPen(QColor(100, 100, 100));
        for (int i = 0; i < 3; ++i)
            p.drawLine(
                f.right() - 2 - 4 * i, f.bottom() + 1, f.right() + 1, f.bottom() - 2 - 4 * i);
        // While sizing, only a dotted outline of the proposed size is drawn at the form's
        // position. The form itself is resized on release.
        if (m_sizing) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(m_form->pos(), m_newSize));
        }
    }
    // Only a left press inside the grip starts sizing, and the proposed size starts at the form's
    // current size.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (m_form && gripRect().contains(e->position().toPoint())
            && e->button() == Qt::LeftButton) {
            m_sizing = true;
            m_start = e->position().toPoint();
            m_newSize = m_form->size();
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        if (!m_sizing) {
            setCursor(gripRect().contains(pos) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
            return;
        }
        const QPoint d = pos - m_start;
        // The drag distance is added to the form's unchanged size, with a floor of 80 by 40. For
        // example, a 400 by 300 form dragged by (+30, −280) proposes 430 by 40.
        m_newSize = QSize(qMax(80, m_form->width() + d.x()), qMax(40, m_form->height() + d.y()));
        // The frame grows so the outline stays inside it, but it never shrinks during the drag.
        // fit() on release restores its exact size.
        if (width() < m_form->x() + m_newSize.width() + kGrip + kBorder
            || height() < m_form->y() + m_newSize.height() + kGrip + kBorder)
            resize(qMax(width(), m_form->x() + m_newSize.width() + kGrip + kBorder),
                   qMax(height(), m_form->y() + m_newSize.height() + kGrip + kBorder));
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!m_sizing)
            return;
        m_sizing = false;
        // A property is written only when the size differs. It goes through the document as one
        // setProperties call on the root, not through the form directly.
        if (m_newSize != m_form->size() && m_doc) {
            // The stored size: the client size, or the outer size where the
            // form stores that.
            Component &root = m_form->root();
            dfm::PropertyList props = root.properties();
            // Writes the client property when the root has it or lacks the outer one. Otherwise it
            // writes the outer property with the frame added. For example, a root with Width but
            // no ClientWidth and a new width of 430 gets Width = 430 + TUForm::kFrameWidth.
            auto side = [&](const char *client, const char *outer, int value, int frame) {
                if (root.hasProperty(QString::fromLatin1(client))
                    || !root.hasProperty(QString::fromLatin1(outer)))
                    props.set(QLatin1String(client), dfm::Value::integer(value));
                else
                    props.set(QLatin1String(outer), dfm::Value::integer(value + frame));
            };
            if (m_newSize.width() != m_form->width())
                side("ClientWidth", "Width", m_newSize.width(), TUForm::kFrameWidth);
            if (m_newSize.height() != m_form->height())
                side("ClientHeight", "Height", m_newSize.height(), TUForm::kFrameHeight);
            m_doc->setProperties(root, props);
        }
        // Recomputes the frame from the form's size, which undoes any growth made during the drag.
        fit();
    }

private:
    // Becomes null once the form is destroyed. m_watched keeps the raw address, used only for
    // comparison in eventFilter.
    QPointer<TUForm> m_form;
    const QObject *m_watched = nullptr; ///< the form whose events are filtered
    formdesign::FormDocument *m_doc = nullptr;
    bool m_sizing = false;
    QPoint m_start;
    QSize m_newSize;
};

// A shared, assignable chooser: callers get a reference and can replace the function. An empty
// result means cancelled. A saved name without a suffix gets ".frm".
TDesignForm::FileChooser &TDesignForm::fileChooser()
{
    static FileChooser chooser = [](QWidget *parent, bool save, const QString &start) {
        const QString filter = QStringLiteral("Forms (*.frm)");
        QString name = save ? QFileDialog::getSaveFileName(parent, QString(), start, filter)
                            : QFileDialog::getOpenFileName(parent, QString(), start, filter);
        if (save && !name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".frm");
        return name;
    };
    return chooser;
}

TDesignForm::TDesignForm(const Target &target, QWidget *parent)
    : QMainWindow(parent)
    , m_target(target)
{
    setObjectName(QStringLiteral("TDesignForm"));
    setWindowTitle(QStringLiteral(u"Дизайнер форм"));
    // Closing does not delete the window, so closeEvent can hide it and emit closed while the
    // object stays.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The scroll area holds a plain sheet widget, and the FormFrame sits at (16, 16) on it. Attach
    // sizes the sheet to the frame.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("WorkArea"));
    // Not resizable, so the sheet keeps the size Attach gives it and the scroll area scrolls
    // instead of squeezing it.
    m_scroll->setWidgetResizable(false);
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Window, theme::workspaceColor());
    m_scroll->setPalette(pal);
    m_scroll->setBackgroundRole(QPalette::Window);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("WorkSheet"));
    holder->setAutoFillBackground(false);
    m_frame = new FormFrame(holder);
    m_frame->move(16, 16);
    m_scroll->setWidget(holder);
    setCentralWidget(m_scroll);

    buildMenus();
    buildToolBars();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("DesignStatus"));
    statusBar()->addWidget(m_status, 1);

    m_context = new QMenu(this);
    m_context->setObjectName(QStringLiteral("DesignContextMenu"));
    QAction *ctxSave = m_context->addAction(QStringLiteral(u"Сохранить в файл"));
    ctxSave->setObjectName(QStringLiteral("ctxSaveToFile"));
    connect(ctxSave, &QAction::triggered, this, &TDesignForm::saveToFile);
    QAction *ctxLoad = m_context->addAction(QStringLiteral(u"Загрузить из файла"));
    ctxLoad->setObjectName(QStringLiteral("ctxLoadFromFile"));
    connect(ctxLoad, &QAction::triggered, this, &TDesignForm::loadFromFile);
    m_context->addSeparator();
    QAction *ctxProps = m_context->addAction(QStringLiteral(u"Свойства"));
    ctxProps->setObjectName(QStringLiteral("ctxProperties"));
    connect(ctxProps, &QAction::triggered, this, &TDesignForm::showInspector);

    m_oi = new ToiForm(this);
    connect(m_oi, &ToiForm::componentChosen, this, &TDesignForm::onComponentChosen);
    connect(m_oi, &ToiForm::edited, this, [this] { setModified(); });
    connect(m_oi, &ToiForm::columnsEditorRequested, this, [this](Component *grid, int page) {
        if (m_columns)
            m_columns->openFor(grid, page);
    });
    // Keeps the View menu in step when the inspector changes its own page, where page 1 is
    // extended. The check stops a second setInspectorMode when the menu already matches.
    connect(m_oi, &ToiForm::pageChanged, this, [this](int page) {
        QAction *a = page == 1 ? actExtendedOI : actSimpleOI;
        if (!a->isChecked())
            setInspectorMode(page == 1);
    });

    // Starts unmodified and with no file name. restorePlacement runs last because it sets the
    // inspector mode actions and the inspector's geometry, which must exist first.
    m_fileName.clear();
    m_modified = false;
    restorePlacement();
}

TDesignForm::~TDesignForm()
{
    // The surface and the controls go before the document they listen to.
    delete m_form;
}

void TDesignForm::buildMenus()
{
    // Creates a named menu action and gives it a shortcut only when key is not empty.
    auto make
        = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &key) {
              QAction *a = menu->addAction(text);
              a->setObjectName(QLatin1String(name));
              if (!key.isEmpty())
                  a->setShortcut(key);
              return a;
          };
    QMenu *file = menuBar()->addMenu(QStringLiteral(u"&Файл"));
    file->setObjectName(QStringLiteral("mnuFile"));
    actOpen
        = make(file, "actOpen", QStringLiteral(u"Открыть"), QKeySequence(QStringLiteral("Ctrl+O")));
    actLoadFile = make(file, "actLoadFile", QStringLiteral(u"Загрузить из файла..."), {});
    actSave = make(
        file, "actSave", QStringLiteral(u"Сохранить"), QKeySequence(QStringLiteral("Ctrl+S")));
    actSaveFile = make(file, "actSaveFile", QStringLiteral(u"Сохранить в файле..."), {});
    file->addSeparator();
    actExit
        = make(file, "actExit", QStringLiteral(u"Выход"), QKeySequence(QStringLiteral("Alt+F4")));
    connect(actOpen, &QAction::triggered, this, &TDesignForm::openFromDatabase);
    connect(actLoadFile, &QAction::triggered, this, &TDesignForm::loadFromFile);
    connect(actSave, &QAction::triggered, this, [this] { SaveUserForm(); });
    connect(actSaveFile, &QAction::triggered, this, &TDesignForm::saveToFile);
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral(u"Редактирование"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    actUndo
        = make(edit, "actUndo", QStringLiteral(u"Откат"), QKeySequence(QStringLiteral("Ctrl+Z")));
    actCut
        = make(edit, "actCut", QStringLiteral(u"Вырезать"), QKeySequence(QStringLiteral("Ctrl+X")));
    actCopy = make(
        edit, "actCopy", QStringLiteral(u"Копировать"), QKeySequence(QStringLiteral("Ctrl+C")));
    actPaste = make(
        edit, "actPaste", QStringLiteral(u"Вставить"), QKeySequence(QStringLiteral("Ctrl+V")));
    actDelete = make(
        edit, "actDelete", QStringLiteral(u"Удалить"), QKeySequence(QStringLiteral("Ctrl+Del")));
    // Undo stays disabled until the document reports canUndoChanged after Attach.
    actUndo->setEnabled(false);
    connect(actUndo, &QAction::triggered, this, &TDesignForm::Undo);
    connect(actCut, &QAction::triggered, this, &TDesignForm::Cut);
    connect(actCopy, &QAction::triggered, this, &TDesignForm::Copy);
    connect(actPaste, &QAction::triggered, this, &TDesignForm::Paste);
    connect(actDelete, &QAction::triggered, this, &TDesignForm::DeleteSelection);

    // Arranging a multiple selection; the first control chosen is the reference.
    QMenu *arrange = menuBar()->addMenu(QStringLiteral(u"Расположение"));
    arrange->setObjectName(QStringLiteral("mnuArrange"));
    const QList<std::pair<formdesign::Arrange, QString>> arrangements = {
        {formdesign::Arrange::Lefts, QStringLiteral(u"Выровнять левые края")},
        {formdesign::Arrange::Rights, QStringLiteral(u"Выровнять правые края")},
        {formdesign::Arrange::Tops, QStringLiteral(u"Выровнять верхние края")},
        {formdesign::Arrange::Bottoms, QStringLiteral(u"Выровнять нижние края")},
        {formdesign::Arrange::HorizontalCentres, QStringLiteral(u"Центры по вертикальной линии")},
        {formdesign::Arrange::VerticalCentres, QStringLiteral(u"Центры по горизонтальной линии")},
        {formdesign::Arrange::SameWidth, QStringLiteral(u"Одинаковая ширина")},
        {formdesign::Arrange::SameHeight, QStringLiteral(u"Одинаковая высота")},
        {formdesign::Arrange::SpreadHorizontally,
         QStringLiteral(u"Равные промежутки по горизонтали")},
        {formdesign::Arrange::SpreadVertically, QStringLiteral(u"Равные промежутки по вертикали")},
    };
    // The init-capture copies the structured binding into the lambda. Separators after
    // VerticalCentres and SameHeight split the alignment, sizing and spacing groups.
    for (const auto &[how, text] : arrangements) {
        QAction *a = arrange->addAction(text);
        connect(a, &QAction::triggered, this, [this, how = how] {
            if (m_surface)
                m_surface->arrangeSelection(how);
        });
        if (how == formdesign::Arrange::VerticalCentres || how == formdesign::Arrange::SameHeight)
            arrange->addSeparator();
    }

    arrange->addSeparator();
    actTabOrder = arrange->addAction(QStringLiteral(u"Порядок обхода..."));
    actTabOrder->setObjectName(QStringLiteral("actTabOrder"));
    connect(actTabOrder, &QAction::triggered, this, &TDesignForm::editTabOrder);
    actCheckForm = arrange->addAction(QStringLiteral(u"Проверить форму"));
    actCheckForm->setObjectName(QStringLiteral("actCheckForm"));
    connect(actCheckForm, &QAction::triggered, this, &TDesignForm::CheckForm);

    QMenu *view = menuBar()->addMenu(QStringLiteral(u"&Вид"));
    view->setObjectName(QStringLiteral("mnuView"));
    actInspector = make(
        view, "actInspector", QStringLiteral(u"Редактор свойств"), QKeySequence(Qt::Key_F11));
    view->addSeparator();
    actSimpleOI = make(view, "actSimpleOI", QStringLiteral(u"Простой Редактор свойств"), {});
    actExtendedOI
        = make(view, "actExtendedOI", QStringLiteral(u"Расширенный Редактор свойств"), {});
    // The exclusive group keeps exactly one of the simple and extended inspector modes checked.
    auto *modes = new QActionGroup(this);
    for (QAction *a : {actSimpleOI, actExtendedOI}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    actSimpleOI->setChecked(true);
    connect(actInspector, &QAction::triggered, this, &TDesignForm::showInspector);
    view->addSeparator();
    actPreview = make(
        view, "actPreview", QStringLiteral(u"Просмотр на записях"), QKeySequence(Qt::Key_F9));
    actPreview->setToolTip(QStringLiteral(u"Форма, как она сейчас нарисована, на записях журнала "
                                          u"(только чтение, ничего не сохраняется)"));
    // Preview is possible only when the target supplies a preview function, and btnPreview copies
    // this state later.
    actPreview->setEnabled(bool(m_target.preview));
    connect(actPreview, &QAction::triggered, this, &TDesignForm::Preview);
    connect(actSimpleOI, &QAction::triggered, this, [this] { setInspectorMode(false); });
    connect(actExtendedOI, &QAction::triggered, this, [this] { setInspectorMode(true); });
}

// Opens the inspector on the page the View menu has checked, where 1 is extended and 0 is simple.
void TDesignForm::showInspector()
{
    m_oi->setPage(actExtendedOI->isChecked() ? 1 : 0);
    m_oi->show();
    m_oi->raise();
}

void TDesignForm::setInspectorMode(bool extended)
{
    actExtendedOI->setChecked(extended);
    actSimpleOI->setChecked(!extended);
    // The extended page works on the component alone: the designer's
    // selection is cleared, the chosen component stays in the inspector.
    if (extended && m_surface) {
        // clearSelection emits selectionChanged, and onSelectionChanged then clears m_selected
        // when it is a visual control. Saving and restoring it keeps the inspector on the same
        // component.
        dfm::Component *keep = m_selected;
        m_surface->clearSelection();
        m_selected = keep;
    }
    m_oi->setPage(extended ? 1 : 0);
    m_oi->showComponent(m_selected);
}

// Handles a component picked in the inspector. Null clears everything. A visual control is
// selected on the surface, and selectionChanged then updates m_selected and the inspector.
void TDesignForm::onComponentChosen(dfm::Component *c)
{
    if (!m_surface)
        return;
    if (!c) {
        m_surface->clearSelection();
        m_selected = nullptr;
        m_oi->showComponent(nullptr);
        return;
    }
    const forms::ControlClass *cls = forms::controlClass(c->className());
    if (cls && cls->isVisual()) {
        m_surface->select(c);
    } else {
        // A column or a non-visual component: edited in the inspector alone.
        m_surface->clearSelection();
        // The surface cannot hold this component, so it is tracked in m_selected alone. Choosing
        // it counts as a change.
        m_selected = c;
        setModified();
        m_oi->showComponent(c);
    }
}

// Runs before the document removes c. Each held reference (m_selected, the columns editor's grid
// and the inspector's component) is dropped when c is that component or one of its ancestors, so
// none of them points into the removed subtree.
void TDesignForm::onAboutToRemove(dfm::Component *c)
{
    for (const Component *p = m_selected; p; p = p->parent()) {
        if (p == c) {
            m_selected = nullptr;
            break;
        }
    }
    for (const Component *p = m_columns ? m_columns->grid() : nullptr; p; p = p->parent()) {
        if (p == c) {
            m_columns->detach();
            break;
        }
    }
    for (const Component *p = m_oi->shownComponent(); p; p = p->parent()) {
        if (p == c) {
            m_oi->showComponent(nullptr);
            break;
        }
    }
}

void TDesignForm::buildToolBars()
{
    QStyle *st = style();
    // Adds an auto-raised tool button with a 24-pixel icon to a bar and returns it.
    auto button = [](QToolBar *bar, const QString &name, const QString &hint, const QIcon &icon) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        bar->addWidget(b);
        return b;
    };
    QToolBar *fileBar = addToolBar(QStringLiteral(u"Файл"));
    fileBar->setObjectName(QStringLiteral("FileBar"));
    frTBButton1 = button(fileBar,
                         QStringLiteral("frTBButton1"),
                         QStringLiteral(u"Загрузить из файла"),
                         st->standardIcon(QStyle::SP_DialogOpenButton));
    frTBButton2 = button(fileBar,
                         QStringLiteral("frTBButton2"),
                         QStringLiteral(u"Сохранить"),
                         st->standardIcon(QStyle::SP_DialogSaveButton));
    connect(frTBButton1, &QToolButton::clicked, this, &TDesignForm::loadFromFile);
    connect(frTBButton2, &QToolButton::clicked, this, [this] { SaveUserForm(); });
    btnPreview = button(fileBar,
                        QStringLiteral("btnPreview"),
                        actPreview->toolTip(),
                        st->standardIcon(QStyle::SP_MediaPlay));
    btnPreview->setEnabled(actPreview->isEnabled());
    connect(btnPreview, &QToolButton::clicked, this, &TDesignForm::Preview);

    QToolBar *editBar = addToolBar(QStringLiteral(u"Правка"));
    editBar->setObjectName(QStringLiteral("EditBar"));
    // Builds an icon from a text glyph drawn in a 17-pixel font.
    auto drawn = [](const char *glyph) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QFont f = QApplication::font();
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(QColor(30, 30, 30));
        p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8(glyph));
        return QIcon(pm);
    };
    btnCut = button(
        editBar, QStringLiteral("btnCut"), QStringLiteral(u"Вырезать"), drawn("\xE2\x9C\x82"));
    // Copy is drawn as two overlapping sheets and paste as a sheet on a board. The grey lines
    // stand for text on the front sheet.
    auto pages = [](bool clipboard) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QColor(40, 40, 40));
        p.setBrush(Qt::white);
        if (clipboard) {
            p.setBrush(QColor(190, 150, 90));
            p.drawRect(4, 4, 15, 18);
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(8, 2, 7, 4);
            p.setBrush(Qt::white);
            p.drawRect(7, 8, 9, 11);
        } else {
            p.drawRect(3, 3, 11, 14);
            p.drawRect(9, 7, 11, 14);
        }
        p.setPen(QColor(120, 120, 120));
        const int x = clipboard ? 9 : 11;
        for (int y = 11; y < (clipboard ? 18 : 20); y += 3)
            p.drawLine(x, y, x + (clipboard ? 5 : 7), y);
        return QIcon(pm);
    };
    btnCopy
        = button(editBar, QStringLiteral("btnCopy"), QStringLiteral(u"Копировать"), pages(false));
    btnPaste
        = button(editBar, QStringLiteral("btnPaste"), QStringLiteral(u"Вставить"), pages(true));
    UndoBtn = button(
        editBar, QStringLiteral("UndoBtn"), QStringLiteral(u"Откат"), drawn("\xE2\x86\xB6"));
    UndoBtn->setEnabled(false);
    connect(btnCut, &QToolButton::clicked, this, &TDesignForm::Cut);
    connect(btnCopy, &QToolButton::clicked, this, &TDesignForm::Copy);
    connect(btnPaste, &QToolButton::clicked, this, &TDesignForm::Paste);
    connect(UndoBtn, &QToolButton::clicked, this, &TDesignForm::Undo);

    // Builds one control palette: an exclusive button group led by a checked no-tool arrow button.
    // The group is written back through the reference argument, into m_standard or m_dataAccess.
    auto toolBar = [&](const QString &title,
                       const char *name,
                       const char *none,
                       bool standard,
                       Qt::ToolBarArea area,
                       QButtonGroup *&group) {
        QToolBar *bar = new QToolBar(title, this);
        bar->setObjectName(QLatin1String(name));
        addToolBar(area, bar);
        group = new QButtonGroup(this);
        group->setExclusive(true);
        QToolButton *noTool = button(bar, QLatin1String(none), QString(), [] {
            QPixmap pm(24, 24);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            p.setPen(QColor(20, 20, 20));
            QPolygon arrow;
            arrow << QPoint(7, 3) << QPoint(7, 19) << QPoint(11, 15) << QPoint(14, 21)
                  << QPoint(16, 20) << QPoint(13, 14) << QPoint(18, 14);
            p.drawPolygon(arrow);
            return QIcon(pm);
        }());
        noTool->setCheckable(true);
        noTool->setChecked(true);
        group->addButton(noTool);
        auto add = [&](const formdesign::DesignTool &t) {
            QToolButton *b = button(bar, t.button, t.hint, toolIcon(t.className));
            b->setCheckable(true);
            group->addButton(b);
            return b;
        };
        // The buttons in the order of their bar.
        const QStringList order = standard ? QStringList {QStringLiteral("BLabel"),
                                                          QStringLiteral("BBevel"),
                                                          QStringLiteral("BPanel"),
                                                          QStringLiteral("BGroupBox"),
                                                          QStringLiteral("BImage")}
                                           : QStringList {QStringLiteral("BDBText"),
                                                          QStringLiteral("BDBEdit"),
                                                          QStringLiteral("BDBComboBox"),
                                                          QStringLiteral("BDBMRUEdit"),
                                                          QStringLiteral("BDBCalcEdit"),
                                                          QStringLiteral("BDBDateEdit"),
                                                          QStringLiteral("BTimeEdit"),
                                                          QStringLiteral("BDBCheckBox"),
                                                          QStringLiteral("BDBMemo"),
                                                          QStringLiteral("BDBLookupComboBox"),
                                                          QStringLiteral("EQRef"),
                                                          QStringLiteral("BDBImage"),
                                                          QStringLiteral("BGrid")};
        // Buttons appear in the order of this list. Each name is looked up among designTools by
        // button name, and a name with no tool adds no button.
        for (const QString &buttonName : order) {
            if (buttonName == QLatin1String("BDBMRUEdit")) {
                // Offered by no bar: the recent-values editor inserts nothing.
                QToolButton *b = button(bar,
                                        buttonName,
                                        QStringLiteral(u"Поле с историей ввода"),
                                        toolIcon(QStringLiteral("TdxDBMRUEdit")));
                b->setCheckable(true);
                group->addButton(b);
                // The action of the widget just added is hidden. The button stays in the group and
                // can still be found by name, but it is never shown.
                bar->actions().last()->setVisible(false);
                continue;
            }
            // Every tool whose button matches is added, so two tools sharing a button name would
            // give two buttons.
            for (const formdesign::DesignTool &t : formdesign::designTools()) {
                if (t.button == buttonName)
                    add(t);
            }
        }
        return bar;
    };
    addToolBarBreak();
    toolBar(QStringLiteral(u"Стандартные"),
            "StandardBar",
            "BNone",
            true,
            Qt::TopToolBarArea,
            m_standard);
    toolBar(QStringLiteral(u"Доступ к БД"),
            "DataAccessBar",
            "BNone1",
            false,
            Qt::LeftToolBarArea,
            m_dataAccess);
}

// Finds a descendant widget by object name, which is how the palette buttons are reached after
// creation.
QToolButton *TDesignForm::toolButton(const QString &name) const
{
    return findChild<QToolButton *>(name);
}

// Returns the class of the first checked tool, in designTools order, or empty when none is
// checked. Both palettes are then reset to their no-tool buttons, so each tool inserts once per
// click.
QString TDesignForm::GetControlClass()
{
    QString cls;
    for (const formdesign::DesignTool &t : formdesign::designTools()) {
        QToolButton *b = toolButton(t.button);
        if (b && b->isChecked()) {
            cls = t.className;
            break;
        }
    }
    for (const char *none : {"BNone", "BNone1"}) {
        if (QToolButton *b = toolButton(QLatin1String(none)))
            b->setChecked(true);
    }
    return cls;
}

// --- The designed form ---

bool TDesignForm::Attach(std::unique_ptr<Component> root)
{
    // Built in design mode with the frame as parent. On failure the error is shown and the old
    // form, document and surface stay as they were.
    forms::FormServices services;
    services.designing = true;
    QWidget *sheet = m_frame;
    Result<std::unique_ptr<TUForm>> built = forms::buildForm(std::move(root), services, sheet);
    if (!built) {
        msg::error(built.error().text());
        return false;
    }
    // The old form goes first: its surface listens to the old document.
    delete m_form;
    // The old surface and everything selected belonged to the deleted form, so these pointers must
    // not outlive it.
    m_surface = nullptr;
    m_selected = nullptr;
    TUForm *form = built->release();
    // Plain widget flags embed the built form in the frame as a child instead of a top-level
    // window.
    form->setWindowFlags(Qt::Widget);
    form->setParent(sheet);
    // The new document replaces the old one only after the old form is gone. The surface is
    // constructed after it because it takes the document.
    m_doc = std::make_unique<formdesign::FormDocument>(form->root());
    m_form = form;
    m_surface = new DesignSurface(*form, *m_doc);
    m_surface->controlClassQuery = [this] { return GetControlClass(); };
    m_surface->deleteQuery = [this](const QList<Component *> &sel) { return deleteQuery(sel); };
    connect(m_surface, &DesignSurface::selectionChanged, this, &TDesignForm::onSelectionChanged);
    connect(m_surface, &DesignSurface::controlInserted, this, &TDesignForm::onInserted);
    connect(m_surface, &DesignSurface::formClicked, this, [this] {
        m_selected = nullptr;
        m_oi->showComponent(nullptr);
        updateStatus();
    });
    connect(m_surface, &DesignSurface::escapePressed, this, [this] {
        m_selected = nullptr;
        m_oi->showComponent(nullptr);
        updateStatus();
    });
    connect(m_surface, &DesignSurface::inspectorRequested, this, &TDesignForm::showInspector);
    connect(m_doc.get(),
            &formdesign::FormDocument::componentAboutToBeRemoved,
            this,
            &TDesignForm::onAboutToRemove);
    connect(m_surface, &DesignSurface::contextMenuRequested, this, [this](QPoint at) {
        m_context->popup(at);
    });
    connect(m_doc.get(), &formdesign::FormDocument::canUndoChanged, this, [this](bool can) {
        actUndo->setEnabled(can);
        UndoBtn->setEnabled(can);
    });
    // Any document change marks the form modified, refreshes the status line and re-shows the
    // inspector's component so it displays the new values.
    connect(m_doc.get(), &formdesign::FormDocument::changed, this, [this] {
        setModified();
        updateStatus();
        m_oi->showComponent(m_oi->shownComponent());
    });
    actUndo->setEnabled(false);
    UndoBtn->setEnabled(false);
    // The columns editor works on one document, so it is recreated for each attached form.
    delete m_columns;
    m_columns = new TGrColumns(*m_doc, this);
    // The columns editor receives only each record field's name and its dateTime flag.
    m_columns->recordFields = [this] {
        QList<formdesign::RecordField> fields;
        if (m_target.recordFields) {
            for (const formdesign::RecordFieldInfo &f : m_target.recordFields())
                fields.append({f.name, f.dateTime});
        }
        return fields;
    };
    m_columns->displayName = [this](const QString &key) {
        return formdesign::FieldDisplayName(key, m_target.rusName);
    };
    connect(m_columns,
            &TGrColumns::gridItemChosen,
            this,
            [this](Component *grid, const formdesign::GridItemRef &item) {
                if (!grid)
                    return;
                m_selected = grid;
                m_oi->showGridItem(grid, item);
            });
    // A null column falls back to the grid itself. Only choosing an actual column marks the form
    // modified.
    connect(m_columns, &TGrColumns::columnChosen, this, [this](Component *column) {
        m_selected = column ? column : m_columns->grid();
        if (column)
            setModified();
        m_oi->showComponent(m_selected);
    });
    m_frame->setForm(form, m_doc.get());
    m_oi->fillForForm(form,
                      m_doc.get(),
                      m_target.recordFields ? m_target.recordFields()
                                            : QList<formdesign::RecordFieldInfo> {});
    form->show();
    // Raised above the form's controls so the surface receives the mouse events. The sheet is then
    // sized to the frame plus a 16-pixel margin; for example, a 418-pixel frame at x 16 gives a
    // 450-pixel sheet.
    m_surface->raise();
    m_frame->parentWidget()->resize(m_frame->x() + m_frame->width() + 16,
                                    m_frame->y() + m_frame->height() + 16);
    m_surface->setFocus();
    updateStatus();
    return true;
}

// The current tree in binary form. It is empty when no form is attached or writing fails.
QByteArray TDesignForm::formBytes() const
{
    if (!m_form)
        return {};
    Result<QByteArray> bytes = dfm::writeBinary(m_form->root());
    return bytes ? *bytes : QByteArray();
}

void TDesignForm::setModified(bool on)
{
    m_modified = on;
}

void TDesignForm::onSelectionChanged()
{
    const QList<Component *> &sel = m_surface->selection();
    // Choosing a control for editing counts as a change of the form.
    if (!sel.isEmpty()) {
        m_selected = sel.last();
        setModified();
        m_oi->showComponent(m_selected);
    } else if (m_selected && forms::controlClass(m_selected->className())
               && forms::controlClass(m_selected->className())->isVisual()) {
        m_selected = nullptr;
    }
    updateStatus();
}

void TDesignForm::onInserted(Component *c)
{
    m_selected = c;
    m_oi->showComponent(c);
    setModified();
    updateStatus();
}

// Shows the form's name and class with no selection, a count for several controls, and for one
// control its name, class, position and size. Missing or non-integer values show as 0.
void TDesignForm::updateStatus()
{
    if (!m_surface)
        return;
    const QList<Component *> &sel = m_surface->selection();
    if (sel.isEmpty()) {
        m_status->setText(
            m_form ? QStringLiteral("%1: %2").arg(m_form->root().name(), m_form->root().className())
                   : QString());
        return;
    }
    if (sel.size() > 1) {
        m_status->setText(QStringLiteral(u"Выбрано элементов: %1").arg(sel.size()));
        return;
    }
    const Component *c = sel.first();
    auto v = [&](const char16_t *n) {
        const dfm::Value *x = forms::effectiveProperty(*c, n);
        return x ? x->toInteger().value_or(0) : 0;
    };
    m_status->setText(QStringLiteral(u"%1: %2    %3, %4    %5 × %6")
                          .arg(c->name(), c->className())
                          .arg(v(u"Left"))
                          .arg(v(u"Top"))
                          .arg(v(u"Width"))
                          .arg(v(u"Height")));
}

// Refuses any selection that contains a TScrollBox without asking. On confirmation m_selected is
// cleared before the surface deletes, and the form is marked modified.
bool TDesignForm::deleteQuery(const QList<Component *> &sel)
{
    for (const Component *c : sel) {
        if (isClass(c, "TScrollBox"))
            return false;
    }
    if (!msg::askYesNo(msg::kDeletion,
                       QStringLiteral(u"Вы уверены что хотите удалить этот объект (эти объекты)?")))
        return false;
    m_selected = nullptr;
    setModified();
    return true;
}

// --- Database and files ---

TUForm *TDesignForm::previewForm() const
{
    return m_preview.data();
}

void TDesignForm::Preview()
{
    if (!m_form || !m_target.preview)
        return;
    // The tree as it is now, through the bytes a save would store.
    Result<std::unique_ptr<Component>> root = dfm::readBinary(formBytes());
    if (!root) {
        msg::error(root.error().text());
        return;
    }
    // Only one preview is open at a time: an earlier one is closed before the new one is made from
    // the round-tripped tree.
    if (m_preview)
        m_preview->close();
    m_preview = m_target.preview(std::move(*root), this);
}

bool TDesignForm::SaveUserForm()
{
    if (!m_form || !m_target.db)
        return false;
    // The form is stored hidden: a form's Visible is false unless stored.
    Component &root = m_form->root();
    // The live tree is edited directly, outside the document's steps. The property is removed only
    // when it is true.
    if (const dfm::Value *v = root.property(u"Visible"); v && v->toBool().value_or(false))
        root.removeProperty(u"Visible");
    Result<QByteArray> bytes = dfm::writeBinary(root);
    if (!bytes) {
        msg::error(bytes.error().text());
        return false;
    }
    TDBStream stream;
    stream.write(*bytes);
    // The binary bytes go through a TDBStream to the target database under its path and kind. The
    // modified flag is cleared only after this succeeds, and false tells closeEvent to keep the
    // window open.
    if (Status st
        = stream.SaveForm(*m_target.db, m_target.path, QStringLiteral(" "), m_target.kind);
        !st) {
        msg::error(st.error().text());
        return false;
    }
    setModified(false);
    return true;
}

void TDesignForm::openFromDatabase()
{
    if (!m_target.db)
        return;
    TDBStream stream;
    if (Status st
        = stream.LoadForm(*m_target.db, m_target.path, QStringLiteral(" "), m_target.kind);
        !st) {
        msg::error(st.error().text());
        return;
    }
    // A load that succeeds but returns no bytes means no form is stored for this target.
    if (stream.size() == 0) {
        msg::error(QStringLiteral(u"ОШИБКА! Форма не найдена"));
        return;
    }
    Result<std::unique_ptr<Component>> root = readStoredForm(stream.data());
    if (!root) {
        msg::error(root.error().text());
        return;
    }
    Attach(std::move(*root));
}

void TDesignForm::loadFromFile()
{
    const QString name = fileChooser()(this, false, m_fileName);
    if (name.isEmpty())
        return;
    // The name is remembered as the next starting point even if opening fails. The reader is
    // chosen by the binary signature and falls back to text.
    m_fileName = name;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        msg::error(QStringLiteral(u"Не удалось открыть файл %1").arg(name));
        return;
    }
    const QByteArray content = file.readAll();
    Result<std::unique_ptr<Component>> root
        = dfm::hasBinarySignature(content) ? dfm::readBinary(content) : dfm::readText(content);
    if (!root) {
        msg::error(root.error().text());
        return;
    }
    Attach(std::move(*root));
}

void TDesignForm::saveToFile()
{
    if (!m_form)
        return;
    const QString name = fileChooser()(this, true, m_fileName);
    if (name.isEmpty())
        return;
    m_fileName = name;
    // Files are always written in the text format, while the database copy is binary. Saving a
    // file leaves the modified flag unchanged.
    Result<QByteArray> text = dfm::writeText(m_form->root());
    if (!text) {
        msg::error(text.error().text());
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(*text) != text->size()) {
        msg::error(QStringLiteral(u"Не удалось записать файл %1").arg(name));
        return;
    }
}

// --- Clipboard and editing ---

void TDesignForm::Copy()
{
    if (!m_surface || m_surface->selection().isEmpty())
        return;
    QList<const Component *> list;
    for (Component *c : m_surface->selection())
        list << c;
    // Both representations are built before anything is put on the clipboard, so either failure
    // leaves the clipboard untouched. The text goes out decoded from cp1251, and the binary form
    // goes under the designer's own MIME type.
    Result<QByteArray> text = formdesign::clipboardText(list);
    Result<QByteArray> binary = formdesign::clipboardBinary(list);
    if (!text || !binary) {
        msg::error((text ? binary.error() : text.error()).text());
        return;
    }
    auto *mime = new QMimeData;
    mime->setText(cp1251::decode(*text));
    mime->setData(formdesign::clipboardMimeType(), *binary);
    QApplication::clipboard()->setMimeData(mime);
}

void TDesignForm::Cut()
{
    // DeleteSelection still asks the delete query, so a refused delete leaves a copy on the
    // clipboard and the controls in place.
    Copy();
    DeleteSelection();
}

void TDesignForm::Paste()
{
    if (!m_surface)
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    QByteArray copied;
    // The designer's binary format is preferred. Plain text is re-encoded to cp1251 before it is
    // parsed.
    if (mime->hasFormat(formdesign::clipboardMimeType()))
        copied = mime->data(formdesign::clipboardMimeType());
    else if (mime->hasText())
        copied = cp1251::encode(mime->text());
    if (copied.isEmpty())
        return;
    Result<std::vector<std::unique_ptr<Component>>> pasted = formdesign::readClipboard(copied);
    if (!pasted) {
        msg::error(pasted.error().text());
        return;
    }
    Component &root = m_form->root();
    // The start is m_selected. With nothing selected or the form itself selected, the start is the
    // root's child ScrollBox1, or the root when there is none.
    Component *target = m_selected;
    if (!target || target == &root || isClass(target, "TUForm")) {
        target = root.findChild(u"ScrollBox1");
        if (!target)
            target = &root;
    }
    // Columns go into a grid; controls into a container (or the one that
    // holds the selected control).
    const bool columns = std::all_of(pasted->begin(), pasted->end(), [](const auto &c) {
        const forms::ControlClass *cls = forms::controlClass(c->className());
        return cls && cls->kind == forms::ControlKind::GridColumn;
    });
    auto accepts = [&](const Component *t) {
        const forms::ControlClass *cls = forms::controlClass(t->className());
        if (!cls)
            return false;
        if (columns)
            return cls->kind == forms::ControlKind::Grid;
        return cls->container;
    };
    // Walks up to the first accepting ancestor and stops at the root even if it does not accept.
    // For example, with a TLabel selected inside a panel, controls go into the panel. With a
    // column selected, columns go into its grid.
    while (target != &root && !accepts(target))
        target = target->parent();
    setModified();
    m_surface->paste(std::move(*pasted), *target);
}

void TDesignForm::CheckForm()
{
    if (!m_form)
        return;
    // The check is given the target's record field names, or an empty list when the target has
    // none.
    QStringList fields;
    if (m_target.recordFields) {
        for (const formdesign::RecordFieldInfo &f : m_target.recordFields())
            fields << f.name;
    }
    const QList<formdesign::FormFinding> findings = formdesign::checkForm(m_form->root(), fields);
    if (findings.isEmpty()) {
        msg::information(QStringLiteral(u"Замечаний к форме нет"));
        return;
    }
    // The findings window is created once and reused. Each row stores its component's name, and
    // picking a row selects a visual control on the surface or hands anything else to the
    // inspector.
    if (!m_findings) {
        auto *dlg = new QDialog(this, Qt::Tool);
        dlg->setObjectName(QStringLiteral("FormCheckList"));
        dlg->setWindowTitle(QStringLiteral(u"Проверка формы"));
        auto *layout = new QVBoxLayout(dlg);
        m_findings = new QListWidget(dlg);
        m_findings->setObjectName(QStringLiteral("FindingsList"));
        layout->addWidget(m_findings);
        connect(m_findings, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row < 0 || !m_surface)
                return;
            const QString name = m_findings->item(row)->data(Qt::UserRole).toString();
            Component *c = m_form->root().findChild(name);
            if (!c)
                return;
            const forms::ControlClass *cls = forms::controlClass(c->className());
            if (cls && cls->isVisual())
                m_surface->select(c);
            else
                onComponentChosen(c);
        });
        dlg->resize(420, 260);
    }
    m_findings->clear();
    for (const formdesign::FormFinding &f : findings) {
        auto *item = new QListWidgetItem(f.text, m_findings);
        item->setData(Qt::UserRole, f.component ? f.component->name() : QString());
    }
    m_findings->parentWidget()->show();
    m_findings->parentWidget()->raise();
}

void TDesignForm::Undo()
{
    if (m_doc)
        m_doc->undo();
}

void TDesignForm::DeleteSelection()
{
    if (m_surface)
        m_surface->deleteSelection();
}

// --- Window ---

void TDesignForm::restorePlacement()
{
    // Only the menu checks are set here, not the inspector's page. The inspector's geometry is
    // read outside the group, under its own key.
    auto s = appSettings();
    s->beginGroup(kSettingsGroup);
    const QByteArray geometry = s->value(QStringLiteral("Geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const bool extended = s->value(QStringLiteral("ExtendedOI"), false).toBool();
    actExtendedOI->setChecked(extended);
    actSimpleOI->setChecked(!extended);
    s->endGroup();
    const QByteArray oi = s->value(QStringLiteral("oiUnit/Geometry")).toByteArray();
    if (!oi.isEmpty())
        m_oi->restoreGeometry(oi);
}

void TDesignForm::savePlacement() const
{
    auto s = appSettings();
    s->beginGroup(kSettingsGroup);
    s->setValue(QStringLiteral("Geometry"), saveGeometry());
    s->setValue(QStringLiteral("ExtendedOI"), actExtendedOI->isChecked());
    s->endGroup();
    s->setValue(QStringLiteral("oiUnit/Geometry"), m_oi->saveGeometry());
}

void TDesignForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_surface)
        m_surface->setFocus();
}

void TDesignForm::closeEvent(QCloseEvent *event)
{
    // Cancel, or a failed save after Yes, keeps the window open. No closes the window without
    // saving.
    if (m_modified) {
        switch (msg::askYesNoCancel(QStringLiteral(u"Подтвердите"),
                                    QStringLiteral(u"Сохранить изменения?"))) {
        case Choice::Cancel:
            event->ignore();
            return;
        case Choice::Yes:
            if (!SaveUserForm()) {
                event->ignore();
                return;
            }
            break;
        case Choice::No:
            break;
        }
    }
    savePlacement();
    m_oi->hide();
    event->accept();
    emit closed();
}

// The container is the first selected component when it has tab-order entries, otherwise that
// component's parent, otherwise the root. The dialog's changes are applied between beginStep and
// endStep as one document step.
void TDesignForm::editTabOrder()
{
    if (!m_form || !m_doc)
        return;
    Component *container = &m_form->root();
    const QList<Component *> &sel = m_surface ? m_surface->selection() : QList<Component *> {};
    if (!sel.isEmpty()) {
        Component *first = sel.first();
        container = !formdesign::tabOrder(*first).isEmpty() ? first
                    : first->parent()                       ? first->parent()
                                                            : container;
    }
    if (formdesign::tabOrder(*container).isEmpty()) {
        msg::information(QStringLiteral(u"В «%1» нет элементов, принимающих ввод с клавиатуры")
                             .arg(container->name()));
        return;
    }
    TTabOrderForm dialog(*container, this);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    const auto changes = formdesign::tabOrderChanges(dialog.order());
    if (changes.isEmpty())
        return;
    m_doc->beginStep();
    for (const auto &[component, props] : changes)
        m_doc->setProperties(*component, props);
    m_doc->endStep();
}

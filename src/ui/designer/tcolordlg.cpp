/*
 * A colour picker dialog: a list of the table colours with swatches, then the 25 system colours by
 * name, a sample frame, and a button that opens the standard colour dialog for any other colour. A
 * list row maps to a colour by its index. Rows below the table's size are table entries, and later
 * rows are system colours counted from the end of the table. For example, with a table of 16
 * entries, row 18 is system colour 2. Each route writes the result colour and its name together
 * and then repaints the sample.
 */
#include "ui/designer/tcolordlg.h"

#include "core/formdesign/inspectorrows.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// The system colours of the list, by index from clScrollBar.
const char *const kSystemNames[25]
    = {"clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
       "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
       "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
       "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
       "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
       "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
       "clInfoBk"};

} // namespace

// The name starts as ColorToStr of the start colour. It keeps that text unless a row is chosen or
// another colour is picked.
TColorDlg::TColorDlg(forms::FormColor start, QWidget *parent)
    : QDialog(parent)
    , m_color(start)
    , m_name(formdesign::ColorToStr(start))
{
    setObjectName(QStringLiteral("TColorDlg"));
    setWindowTitle(QStringLiteral(u"Цвет"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    ColorList = new QListWidget(this);
    ColorList->setObjectName(QStringLiteral("ColorList"));
    // Table colours get a swatch icon filled with their RGB value. The system colours added below
    // have no icon, so their rows carry text only.
    for (const auto &[color, name] : formdesign::colorTable()) {
        auto *item = new QListWidgetItem(name, ColorList);
        QPixmap swatch(16, 12);
        swatch.fill(QColor(forms::colorRgb(color)));
        item->setIcon(QIcon(swatch));
    }
    // Added after the whole table, so row table.size() + i is system colour i. Both choose and the
    // start selection below depend on this order.
    for (const char *name : kSystemNames)
        ColorList->addItem(QLatin1String(name));
    row->addWidget(ColorList, 1);
    auto *side = new QVBoxLayout;
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFixedSize(80, 60);
    Shape1->setAutoFillBackground(true);
    side->addWidget(Shape1);
    btnMore = new QPushButton(QStringLiteral(u"Дополнительные цвета"), this);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    side->addWidget(btnMore);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отказ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The starting colour is selected when the list has it.
    const auto &table = formdesign::colorTable();
    // Selects the starting colour when it is one of the table's colours. A start colour that is in
    // neither part of the list leaves no row current.
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].first == start) {
            ColorList->setCurrentRow(i);
            break;
        }
    }
    // A system colour is selected by its offset past the table entries. Indexes outside 0..24 have
    // no row and are skipped.
    if (forms::isSystemColor(start)) {
        const int index = forms::systemColorIndex(start);
        if (index >= 0 && index < 25)
            ColorList->setCurrentRow(int(table.size()) + index);
    }
    // Connected only after the starting row is set, so the initial selection does not call choose
    // and does not replace m_name with the list text.
    connect(ColorList, &QListWidget::currentRowChanged, this, &TColorDlg::choose);
    // An invalid colour from QColorDialog means it was cancelled, and the current result is kept.
    // A picked colour gets its name from ColorToStr rather than from the list.
    connect(btnMore, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(QColor(forms::colorRgb(m_color)), this);
        if (!c.isValid())
            return;
        m_color = forms::formColorOf(c.rgb());
        m_name = formdesign::ColorToStr(m_color);
        paintSample();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    paintSample();
    resize(360, 320);
}

// Takes row as the dialog's result. The row is a table entry below table.size(), and otherwise a
// system colour at offset row − table.size().
void TColorDlg::choose(int row)
{
    const auto &table = formdesign::colorTable();
    // currentRowChanged reports −1 when there is no current row, and that value is ignored here.
    if (row < 0 || row >= ColorList->count())
        return;
    if (row < table.size())
        m_color = table[row].first;
    else
        m_color = forms::systemColor(forms::SystemColor(row - int(table.size())));
    m_name = ColorList->item(row)->text();
    paintSample();
}

// Shows m_color in the sample frame's Window palette role. A system colour is painted with
// systemColorFallback for its index instead of colorRgb.
void TColorDlg::paintSample()
{
    QPalette pal = Shape1->palette();
    QColor c(forms::colorRgb(m_color));
    if (forms::isSystemColor(m_color))
        c = QColor(forms::systemColorFallback(forms::systemColorIndex(m_color)));
    pal.setColor(QPalette::Window, c);
    Shape1->setPalette(pal);
}

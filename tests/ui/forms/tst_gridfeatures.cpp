// The list grid's stored features on a live form: bands, header lines and
// fonts, the summary footer, grouping on the group panel with group
// summaries, the auto-filter, the incremental search, the preview and the
// rows sized to their texts; and the styled editors (style controller,
// calculator drop-down, input history).

#include "core/sql/dataset.h"
#include "guitestsupport.h"
#include "ui/forms/dxeditors.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/tuform.h"
#include "ui/grid/gridpanels.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace forms;
using dfm::Value;

namespace {

/// Five records: a name, a kind, a number and an amount.
struct Records
{
    // Each slot builds its own Records, so an edit, filter or cursor move in one slot never
    // reaches another; the forms created within one slot share this one dataset.
    Dataset ds {QStringLiteral("GRQuery")};
    Records()
    {
        // Six fields and five rows. Worked totals the slots rely on: AMOUNT sums to 1.5+2+4+8+16 =
        // 31.5; KIND is null only on the fourth row ("Шина"), which makes the blank group and the
        // "(Пустые)" filter; NOTE is filled only on rows 0 and 2; row 4 holds the longest name.
        ds.loadRows(
            {DatasetField::of(QStringLiteral("RECID"), QMetaType::LongLong),
             DatasetField::of(QStringLiteral("NAME"), QMetaType::QString),
             DatasetField::of(QStringLiteral("KIND"), QMetaType::QString),
             DatasetField::of(QStringLiteral("NUM"), QMetaType::Int),
             DatasetField::of(QStringLiteral("AMOUNT"), QMetaType::Double),
             DatasetField::of(QStringLiteral("NOTE"), QMetaType::QString)},
            {{1,
              QStringLiteral(u"Выключатель"),
              QStringLiteral(u"Ремонт"),
              5,
              1.5,
              QStringLiteral(u"Заменён привод выключателя, проверена работа защиты")},
             {2, QStringLiteral(u"Разъединитель"), QStringLiteral(u"Осмотр"), 3, 2.0, QString()},
             {3,
              QStringLiteral(u"Трансформатор"),
              QStringLiteral(u"Ремонт"),
              9,
              4.0,
              QStringLiteral(u"Долив масла")},
             {4, QStringLiteral(u"Шина"), QVariant(), 1, 8.0, QString()},
             {5,
              QStringLiteral(u"Выключатель нагрузки"),
              QStringLiteral(u"Осмотр"),
              7,
              16.0,
              QString()}});
    }
};

// Turns Latin-1 style identifiers into a set value; for example {"fsBold"} gives a set holding the
// single string "fsBold".
Value fontSet(std::initializer_list<const char *> styles)
{
    QStringList s;
    for (const char *st : styles)
        s << QString::fromLatin1(st);
    return Value::set(s);
}

// Adds a grid column whose caption and FieldName are both the field name, placed by band index and
// row index inside that band. Its component name, not the field, is what summary items refer to
// (for example "ClAMOUNT").
dfm::Component *
column(dfm::Component *grid, const char *name, const char *field, int band, int row, int width = 90)
{
    // The column is a direct child of the grid component, so the order of column() calls is the
    // stored column order.
    dfm::Component *c
        = grid->addChild(QStringLiteral("TdxDBGridColumn"), QString::fromLatin1(name));
    c->setProperty(QStringLiteral("Caption"), Value::string(QString::fromLatin1(field)));
    c->setProperty(QStringLiteral("Width"), Value::integer(width));
    // The band index refers to an item's position in the grid's Bands collection: 0 is
    // "Оборудование", 1 is "Учёт".
    c->setProperty(QStringLiteral("BandIndex"), Value::integer(band));
    c->setProperty(QStringLiteral("RowIndex"), Value::integer(row));
    c->setProperty(QStringLiteral("FieldName"), Value::string(QString::fromLatin1(field)));
    return c;
}

/// A list form: two bands ("Оборудование" over NAME and KIND, "Учёт" over
/// NUM and AMOUNT stored first), a footer (count of NAME, sum of AMOUNT),
/// the summary group "ПоВиду" used when grouping by KIND, the auto-filter
/// (not on NAME), incremental search, ordering by header click, a preview
/// of NOTE in two lines, a bold blue header font, a red italic NUM column
/// on yellow; the indicator column on request.
std::unique_ptr<dfm::Component>
listForm(bool preview = false, bool autoHeight = false, bool indicator = false)
{
    // The client size of 520 by 300 fits all four columns (150+100+60+80 = 390 pixels) without
    // scrolling; the indicator slot narrows the form to make the grid scroll.
    auto root
        = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("frmList"));
    root->setProperty(QStringLiteral("ClientWidth"), Value::integer(520));
    root->setProperty(QStringLiteral("ClientHeight"), Value::integer(300));
    dfm::Component *g = root->addChild(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
    g->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
    // Two band items that differ only in caption; their order in the collection gives their band
    // indices 0 and 1.
    dfm::CollectionItem first;
    first.properties.set(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Оборудование")));
    dfm::CollectionItem second;
    second.properties.set(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Учёт")));
    g->setProperty(QStringLiteral("Bands"), Value::collection({first, second}));
    // Two header panel lines; bandsHeaderAndColumns expects the header to be at least two line
    // spacings tall.
    g->setProperty(QStringLiteral("HeaderPanelRowCount"), Value::integer(2));
    g->setProperty(QStringLiteral("ShowBands"), Value::boolean(true));
    // The group panel is what groupingByDragToThePanel drops a header on; the footer is what
    // footerAndFilter reads.
    g->setProperty(QStringLiteral("ShowGroupPanel"), Value::boolean(true));
    g->setProperty(QStringLiteral("ShowSummaryFooter"), Value::boolean(true));
    // Turns on the auto-filter drop-downs for every column except those with DisableFilter.
    g->setProperty(QStringLiteral("Filter.Active"), Value::boolean(true));
    g->setProperty(QStringLiteral("HeaderFont.Style"), fontSet({"fsBold"}));
    g->setProperty(QStringLiteral("HeaderFont.Color"), Value::ident(QStringLiteral("clBlue")));
    // Joins the summaries of one group row, giving texts such as "(Сумма=8; Записей=1)".
    g->setProperty(QStringLiteral("SummarySeparator"), Value::string(QStringLiteral("; ")));
    // A group summary item names its column by component name; with the format "Сумма=0" the
    // Ремонт group's 1.5+4 = 5.5 is shown as "Сумма=6".
    dfm::CollectionItem sum;
    sum.properties.set(QStringLiteral("ColumnName"), Value::string(QStringLiteral("ClAMOUNT")));
    sum.properties.set(QStringLiteral("SummaryType"), Value::ident(QStringLiteral("cstSum")));
    sum.properties.set(QStringLiteral("SummaryFormat"), Value::string(QStringLiteral(u"Сумма=0")));
    // Counts records through the NAME column; the Осмотр group gives "Записей=2".
    dfm::CollectionItem count;
    count.properties.set(QStringLiteral("ColumnName"), Value::string(QStringLiteral("ClNAME")));
    count.properties.set(QStringLiteral("SummaryType"), Value::ident(QStringLiteral("cstCount")));
    count.properties.set(QStringLiteral("SummaryFormat"),
                         Value::string(QStringLiteral(u"Записей=0")));
    // The summary group is found by its name from a column's SummaryGroupName, set on KIND below,
    // so grouping by KIND shows these two items.
    dfm::CollectionItem group;
    group.properties.set(QStringLiteral("Name"), Value::string(QStringLiteral(u"ПоВиду")));
    group.properties.set(QStringLiteral("SummaryItems"), Value::collection({sum, count}));
    g->setProperty(QStringLiteral("SummaryGroups"), Value::collection({group}));
    // Auto-search drives incrementalSearch; auto-sort lets a header click order the rows, yet no
    // slot clicks a header to sort, so rows stay in dataset order.
    QStringList behavior {QStringLiteral("edgoAutoSearch"), QStringLiteral("edgoAutoSort")};
    g->setProperty(QStringLiteral("OptionsBehavior"), Value::set(behavior));
    // Row select is always on; preview, row auto-height and the indicator are added only on
    // request, so one builder serves every slot.
    QStringList view {QStringLiteral("edgoRowSelect")};
    if (preview)
        view << QStringLiteral("edgoPreview");
    if (autoHeight)
        view << QStringLiteral("edgoRowAutoHeight");
    if (indicator)
        view << QStringLiteral("edgoIndicator");
    g->setProperty(QStringLiteral("OptionsView"), Value::set(view));
    // The preview shows NOTE in two lines; previewAndAutoHeight expects a previewed row to be at
    // least two line spacings taller than a plain one.
    g->setProperty(QStringLiteral("PreviewFieldName"), Value::string(QStringLiteral("NOTE")));
    g->setProperty(QStringLiteral("PreviewLines"), Value::integer(2));
    // Zebra colours are on, so odd rows take the zebra background even in the yellow NUM column.
    g->setProperty(QStringLiteral("ZebraColors"), Value::boolean(true));
    // NUM is stored first but in band 1; its red italic font and yellow background are the
    // column's own, checked by FontRole and ForegroundRole.
    dfm::Component *num = column(g, "ClNUM", "NUM", 1, 0, 60);
    num->setProperty(QStringLiteral("Font.Color"), Value::ident(QStringLiteral("clRed")));
    num->setProperty(QStringLiteral("Font.Style"), fontSet({"fsItalic"}));
    num->setProperty(QStringLiteral("Color"), Value::ident(QStringLiteral("clYellow")));
    // The footer format "Итого=0.0" shows the sum with one decimal: 31.5, written with the system
    // locale's decimal point.
    dfm::Component *amount = column(g, "ClAMOUNT", "AMOUNT", 1, 0, 80);
    amount->setProperty(QStringLiteral("SummaryFooterType"),
                        Value::ident(QStringLiteral("cstSum")));
    amount->setProperty(QStringLiteral("SummaryFooterFormat"),
                        Value::string(QStringLiteral(u"Итого=0.0")));
    // NAME goes to band 0 and gets no filter drop-down; its footer counts records, giving
    // "(Количество=5)" unfiltered.
    dfm::Component *name = column(g, "ClNAME", "NAME", 0, 0, 150);
    name->setProperty(QStringLiteral("DisableFilter"), Value::boolean(true));
    name->setProperty(QStringLiteral("SummaryFooterType"),
                      Value::ident(QStringLiteral("cstCount")));
    name->setProperty(QStringLiteral("SummaryFooterFormat"),
                      Value::string(QStringLiteral(u"(Количество=0)")));
    // KIND has no footer summary, so its footer cell is empty and can be taken by NAME's wider
    // text.
    dfm::Component *kind = column(g, "ClKIND", "KIND", 0, 0, 100);
    kind->setProperty(QStringLiteral("SummaryGroupName"), Value::string(QStringLiteral(u"ПоВиду")));
    return root;
}

// Builds the form with the dataset as its records service, then gives the form's data source the
// dataset and binds the controls to it. On a build error it reports the failure through qFail and
// returns null; the caller must still check the result, since qFail does not end the calling slot.
std::unique_ptr<TUForm> bound(std::unique_ptr<dfm::Component> tree, Records &r)
{
    FormServices services;
    services.records = &r.ds;
    auto form = buildForm(std::move(tree), services);
    if (!form) {
        QTest::qFail(qPrintable(form.error().text()), __FILE__, __LINE__);
        return nullptr;
    }
    FormDataSource *source = (*form)->formDataSource();
    source->setDataset(&r.ds);
    bindDataSource(**form, source);
    // Moves the form out of the result, so the caller owns it.
    return std::move(form).value();
}

// Reads the display text of column c for every row under parent; with the default parent these are
// the top-level rows, which are the group rows once the grid is grouped.
QStringList columnTexts(FormGrid *grid, int c, const QModelIndex &parent = {})
{
    QStringList out;
    const QAbstractItemModel *m = grid->view()->model();
    for (int r = 0; r < m->rowCount(parent); ++r)
        out << m->index(r, c, parent).data().toString();
    return out;
}

/// Types a text as key presses carrying the characters.
void typeText(QWidget *widget, const QString &text)
{
    // Sends one KeyPress per character with Qt::Key_unknown and the character as its text, without
    // release events; sendEvent delivers each press before the next is built.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

/// The grid's columns: NAME, KIND (band 0), NUM, AMOUNT (band 1).
enum { kName, kKind, kNum, kAmount };

} // namespace

// Each slot shows a freshly built form and waits for it to be exposed before reading geometry,
// colours or pixels, since those depend on a laid-out, painted window.
class TestGridFeatures : public QObject
{
    Q_OBJECT
private slots:
    void bandsHeaderAndColumns()
    {
        Records r;
        auto form = bound(listForm(), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
        // Columns placed by band: band 0 first although stored after.
        QCOMPARE(grid->columns()[kName].field, QStringLiteral("NAME"));
        QCOMPARE(grid->columns()[kKind].field, QStringLiteral("KIND"));
        QCOMPARE(grid->columns()[kNum].field, QStringLiteral("NUM"));
        QCOMPARE(grid->columns()[kAmount].field, QStringLiteral("AMOUNT"));
        grid::BandHeader *bands = grid->bandHeader();
        QVERIFY(bands->isVisible());
        QCOMPARE(bands->spans().size(), 2);
        QCOMPARE(bands->spans()[0].caption, QStringLiteral(u"Оборудование"));
        QCOMPARE(bands->spans()[1].caption, QStringLiteral(u"Учёт"));
        // Each band spans its columns exactly.
        QCOMPARE(bands->spanRect(0).width(), 250);
        QCOMPARE(bands->spanRect(1).width(), 140);
        // The second band starts on the pixel after the first band ends, with no gap or overlap.
        QCOMPARE(bands->spanRect(1).left(), bands->spanRect(0).right() + 1);
        // Two header lines in the bold header font.
        QHeaderView *header = grid->view()->header();
        QVERIFY(header->font().bold());
        QVERIFY(header->height() >= 2 * QFontMetrics(header->font()).lineSpacing());
        // The column's own font and colour.
        const QModelIndex num = grid->view()->model()->index(0, kNum);
        // Only NUM carries a FontRole; NAME returns no value, so its cells use the view's own
        // font.
        QVERIFY(num.data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!grid->view()->model()->index(0, kName).data(Qt::FontRole).isValid());
        // Zebra colours win over the column colour on odd rows only when on.
        QCOMPARE(grid->view()->model()->index(1, kNum).data(Qt::BackgroundRole).value<QColor>(),
                 grid->view()->model()->index(1, kName).data(Qt::BackgroundRole).value<QColor>());
        // The rows keep the dataset's order.
        QCOMPARE(columnTexts(grid, kNum),
                 (QStringList {QStringLiteral("5"),
                               QStringLiteral("3"),
                               QStringLiteral("9"),
                               QStringLiteral("1"),
                               QStringLiteral("7")}));
    }

    // The stored font colours: the header's captions and band captions in
    // HeaderFont.Color, a column's cells in its Font.Color.
    void fontColours()
    {
        Records r;
        auto form = bound(listForm(), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
        // Scans the area clipped to the image bounds and returns true at the first pixel the
        // predicate accepts.
        auto inkIn = [](const QImage &image, const QRect &area, auto isInk) {
            for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom());
                 ++y) {
                for (int x = std::max(0, area.left());
                     x <= std::min(image.width() - 1, area.right());
                     ++x) {
                    if (isInk(QColor(image.pixel(x, y))))
                        return true;
                }
            }
            return false;
        };
        // One strong channel above 150 and the others below 90 tolerates the blended edges of
        // antialiased text.
        auto blue
            = [](const QColor &c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; };
        auto red = [](const QColor &c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
        QHeaderView *header = grid->view()->header();
        // HeaderFont.Color reaches the header through its ButtonText palette entry; the pixel scan
        // then confirms the captions are actually drawn blue.
        QCOMPARE(header->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        const QImage headerImage = header->grab().toImage();
        QVERIFY(inkIn(headerImage, headerImage.rect(), blue));
        const QImage bandImage = grid->bandHeader()->grab().toImage();
        // Only the first band's span is scanned for blue ink.
        QVERIFY(inkIn(bandImage, grid->bandHeader()->spanRect(0), blue));
        // The NUM cells are red; the NAME cells are not.
        QAbstractItemModel *m = grid->view()->model();
        QCOMPARE(m->index(2, kNum).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!m->index(2, kName).data(Qt::ForegroundRole).isValid());
        // visualRect is in viewport coordinates, so it indexes the viewport grab directly; row 2
        // is read in both columns.
        const QImage rows = grid->view()->viewport()->grab().toImage();
        QVERIFY(inkIn(rows, grid->view()->visualRect(m->index(2, kNum)), red));
        QVERIFY(!inkIn(rows, grid->view()->visualRect(m->index(2, kName)), red));
        // Without a stored colour the header is written in the window text colour.
        auto plain = listForm();
        // The property is removed from the tree before building, so the second form is built as if
        // no header colour were stored.
        plain->findChild(u"UGrid")->removeProperty(u"HeaderFont.Color");
        // The second form is bound to the same Records as the first.
        auto other = bound(std::move(plain), r);
        auto *otherGrid = dynamic_cast<TUGrid *>(other->control(u"UGrid"));
        QCOMPARE(otherGrid->view()->header()->palette().color(QPalette::ButtonText),
                 QColor(Qt::black));
    }

    // The indicator column (OptionsView edgoIndicator): a column left of the
    // header and the rows, the bands and the footer moved along, the mark
    // beside the current row, which shows whether the record is browsed,
    // edited or new.
    void indicatorColumn_data()
    {
        // Runs the slot once with the indicator and once without, so both layouts are checked by
        // the same assertions.
        QTest::addColumn<bool>("on");
        QTest::addRow("edgoIndicator") << true;
        QTest::addRow("without") << false;
    }
    void indicatorColumn()
    {
        QFETCH(bool, on);
        Records r;
        auto form = bound(listForm(false, false, on), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        grid::GridTreeView *view = grid->view();
        grid::IndicatorColumn *indicator = view->indicator();
        QCOMPARE(view->indicatorShown(), on);
        QCOMPARE(indicator->isVisible(), on);
        // The viewport and the header start after the frame, moved right by the indicator's fixed
        // width only when it is shown.
        const int left = view->frameWidth() + (on ? grid::IndicatorColumn::kWidth : 0);
        QCOMPARE(view->viewport()->geometry().left(), left);
        QCOMPARE(view->header()->geometry().left(), left);
        // The footer and the bands stay over their columns.
        auto xIn = [grid](QWidget *w, int x) { return w->mapTo(grid, QPoint(x, 0)).x(); };
        const int nameLeft = xIn(view->header(), view->header()->sectionViewportPosition(kName));
        QCOMPARE(xIn(grid->footer(), grid->footer()->cellRect(kName).left()), nameLeft);
        QCOMPARE(xIn(grid->bandHeader(), grid->bandHeader()->spanRect(0).left()), nameLeft);
        // Scrolled to its end, the last column shows whole.
        form->resize(250, form->height());
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        const int last = view->header()->count() - 1;
        // At the end of the scroll range the last section's right edge meets the viewport's width,
        // so the indicator does not hide any of the last column.
        QCOMPARE(view->header()->sectionViewportPosition(last) + view->header()->sectionSize(last),
                 view->viewport()->width());
        // Restores the width and scroll position so the mark checks below see the first rows
        // unscrolled.
        form->resize(520, form->height());
        view->horizontalScrollBar()->setValue(0);
        // Without the indicator there is no column or mark left to check.
        if (!on)
            return;
        // The indicator lies directly left of the viewport and header and starts level with the
        // header's top.
        QCOMPARE(indicator->geometry().right() + 1, left);
        QCOMPARE(indicator->geometry().top(), view->header()->geometry().top());

        // Where the mark is drawn: the dark pixels of the indicator.
        auto markRows = [indicator] {
            const QImage image = indicator->grab().toImage();
            QList<int> ys;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 2; x < image.width() - 2; ++x) {
                    if (QColor(image.pixel(x, y)).lightness() < 80) {
                        ys << y;
                        break;
                    }
                }
            }
            return ys;
        };
        // Crops the indicator's grab to one row's cell, so marks can be compared image against
        // image.
        auto markImage
            = [indicator](const QRect &cell) { return indicator->grab().toImage().copy(cell); };
        // Moving the dataset's cursor moves the view's current row; sourceRow maps the view index
        // back to the dataset row. After this loop the cursor rests on row 0.
        for (int row : {2, 0}) {
            QVERIFY(r.ds.moveTo(row));
            QCOMPARE(grid->rows()->sourceRow(view->currentIndex()), row);
            const QRect cell = indicator->rowRect(view->currentIndex());
            QVERIFY(!cell.isEmpty());
            const QList<int> ys = markRows();
            QVERIFY(!ys.isEmpty());
            // Every dark pixel must lie inside the current row's cell, so the mark is drawn beside
            // that row only.
            QVERIFY2(cell.top() <= ys.first() && ys.last() <= cell.bottom(),
                     qPrintable(QStringLiteral("%1..%2 outside %3..%4")
                                    .arg(ys.first())
                                    .arg(ys.last())
                                    .arg(cell.top())
                                    .arg(cell.bottom())));
        }
        const QRect cell = indicator->rowRect(view->currentIndex());
        QCOMPARE(view->rowMark(), grid::RowMark::Browse);
        const QImage browse = markImage(cell);
        // Edit state changes the mark's image; cancelling returns the exact browse image, pixel
        // for pixel.
        QVERIFY(r.ds.edit());
        QCOMPARE(view->rowMark(), grid::RowMark::Edit);
        const QImage edit = markImage(cell);
        QVERIFY(edit != browse);
        r.ds.cancel();
        QCOMPARE(view->rowMark(), grid::RowMark::Browse);
        QCOMPARE(markImage(cell), browse);
        // Appending moves the current index to the new record, so its cell is taken anew from the
        // current index rather than from the row 0 cell.
        QVERIFY(r.ds.append());
        QCOMPARE(view->rowMark(), grid::RowMark::Insert);
        const QImage inserted = markImage(indicator->rowRect(view->currentIndex()));
        QVERIFY(!inserted.isNull());
        QVERIFY(inserted != browse && inserted != edit);
        r.ds.cancel();
        QCOMPARE(view->rowMark(), grid::RowMark::Browse);
    }

    void footerAndFilter()
    {
        Records r;
        auto form = bound(listForm(), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid->footer()->isVisible());
        QCOMPARE(grid->footerText(kName), QStringLiteral(u"(Количество=5)"));
        // The decimal point comes from the system locale, so 31.5 is checked without assuming a
        // point or a comma.
        const QString point = QLocale::system().decimalPoint();
        QCOMPARE(grid->footerText(kAmount),
                 QStringLiteral(u"Итого=31") + point + QStringLiteral("5"));
        QCOMPARE(grid->footerText(kKind), QString());
        // A summary wider than its column takes the empty cells beside it
        // and stops at a cell with a summary of its own.
        grid::SummaryFooter *footer = grid->footer();
        const QFontMetrics fm(footer->font());
        // At 40 pixels "(Количество=5)" no longer fits; its text rectangle keeps its own cell and
        // reaches over KIND's empty cell up to KIND's right edge.
        grid->view()->setColumnWidth(kName, 40);
        QCOMPARE(footer->cellRect(kName).width(), 40);
        QVERIFY(footer->textRect(kName).contains(footer->cellRect(kName)));
        QCOMPARE(footer->textRect(kName).right(), footer->cellRect(kKind).right());
        // The wider rectangle still leaves at least 8 pixels beyond the text's advance.
        QVERIFY(footer->textRect(kName).width()
                >= fm.horizontalAdvance(grid->footerText(kName)) + 8);
        // AMOUNT, the last column, is narrowed to 10 pixels; its text must stay right of NAME's
        // cell and still fit its text with 8 pixels to spare.
        grid->view()->setColumnWidth(kAmount, 10);
        QVERIFY(footer->textRect(kAmount).left() > footer->cellRect(kName).right());
        QVERIFY(footer->textRect(kAmount).width()
                >= fm.horizontalAdvance(grid->footerText(kAmount)) + 8);
        // KIND's own text rectangle is empty while its cell is lent to NAME.
        QVERIFY(footer->textRect(kKind).isEmpty());
        grid->view()->setColumnWidth(kName, 150);
        // Once NAME is wide again its text rectangle shrinks back to exactly its cell.
        QCOMPARE(footer->textRect(kName), footer->cellRect(kName));

        // No drop-down on NAME (DisableFilter); KIND offers the blanks and its values.
        QVERIFY(!grid->isFilterable(kName));
        QVERIFY(!grid->filterMenu(kName));
        QVERIFY(grid->view()->gridHeader()->filterButtonRect(kName).isNull());
        QVERIFY(!grid->view()->gridHeader()->filterButtonRect(kKind).isNull());
        QMenu *menu = grid->filterMenu(kKind);
        QVERIFY(menu);
        QStringList offered;
        for (QAction *a : menu->actions())
            offered << a->text();
        // Three fixed entries, then the distinct non-empty values sorted: Осмотр comes before
        // Ремонт although the first record holds Ремонт, and the null KIND appears only through
        // "(Пустые)".
        QCOMPARE(offered,
                 (QStringList {QStringLiteral(u"(Все)"),
                               QStringLiteral(u"(Пустые)"),
                               QStringLiteral(u"(Непустые)"),
                               QStringLiteral(u"Осмотр"),
                               QStringLiteral(u"Ремонт")}));
        // Entry 4 is "Ремонт", leaving rows 0 and 2 with NUM 5 and 9.
        menu->actions().at(4)->trigger();
        QCOMPARE(columnTexts(grid, kNum), (QStringList {QStringLiteral("5"), QStringLiteral("9")}));
        // The footer sums the rows shown.
        QCOMPARE(grid->footerText(kName), QStringLiteral(u"(Количество=2)"));
        QCOMPARE(grid->footerText(kAmount),
                 QStringLiteral(u"Итого=5") + point + QStringLiteral("5"));
        // A click on the header's filter button opens the drop-down.
        const QRect button = grid->view()->gridHeader()->filterButtonRect(kKind);
        QTest::mouseClick(grid->view()->header()->viewport(), Qt::LeftButton, {}, button.center());
        // The drop-down is found as a grid child by its object name "FilterMenu"; QTRY waits until
        // it is actually shown.
        QMenu *popup = grid->findChild<QMenu *>(QStringLiteral("FilterMenu"));
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        popup->actions().at(1)->trigger(); // (Пустые)
        popup->close();
        // Only "Шина" has a blank KIND, so a single row with NUM 1 remains.
        QCOMPARE(columnTexts(grid, kNum), QStringList {QStringLiteral("1")});
        grid->filterMenu(kKind)->actions().at(0)->trigger(); // (Все)
        QCOMPARE(columnTexts(grid, kNum).size(), 5);
    }

    void groupingByDragToThePanel()
    {
        Records r;
        auto form = bound(listForm(), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        grid::GroupPanel *panel = grid->groupPanel();
        QVERIFY(panel->isVisible());
        // An ungrouped panel shows the grid's fixed prompt text.
        QCOMPARE(panel->text(), FormGrid::groupPanelPrompt());

        // Drag the KIND header up onto the group panel.
        QWidget *header = grid->view()->header()->viewport();
        // The press lands 10 pixels into the KIND section, 8 pixels down in the header viewport.
        const QPoint from(grid->view()->header()->sectionViewportPosition(kKind) + 10, 8);
        // The panel's centre is mapped through the form into the header viewport's coordinates,
        // because every mouse event of the drag is sent to the header viewport.
        const QPoint onPanel
            = header->mapFrom(form.get(), panel->mapTo(form.get(), panel->rect().center()));
        // The small upward move starts the drag before the pointer jumps onto the panel and is
        // released.
        QTest::mousePress(header, Qt::LeftButton, {}, from);
        QTest::mouseMove(header, from + QPoint(0, -6));
        QTest::mouseMove(header, onPanel);
        QTest::mouseRelease(header, Qt::LeftButton, {}, onPanel);
        // Grouping is kept as a list of column indices, here only KIND's.
        QCOMPARE(grid->rows()->grouping(), QList<int> {kKind});
        QCOMPARE(panel->groups().size(), 1);
        QCOMPARE(panel->groups()[0].second, QStringLiteral("KIND"));

        // Group rows (blank first), expanded, with the group's summaries.
        const QStringList groups = columnTexts(grid, 0);
        QCOMPARE(groups,
                 (QStringList {QStringLiteral(u"KIND :   (Сумма=8; Записей=1)"),
                               QStringLiteral(u"KIND : Осмотр  (Сумма=18; Записей=2)"),
                               QStringLiteral(u"KIND : Ремонт  (Сумма=6; Записей=2)")}));
        // Top-level row 2 is the Ремонт group, expanded on creation.
        const QModelIndex repair = grid->view()->model()->index(2, 0);
        QVERIFY(grid->view()->isExpanded(repair));
        // A group row spans its first column across the row, so its text is not clipped to the
        // NAME column.
        QVERIFY(grid->view()->isFirstColumnSpanned(2, QModelIndex()));
        // Under the Ремонт group the records keep dataset order: NUM 5, then 9.
        QCOMPARE(columnTexts(grid, kNum, repair),
                 (QStringList {QStringLiteral("5"), QStringLiteral("9")}));
        // Collapsible.
        grid->view()->collapse(repair);
        QVERIFY(!grid->view()->isExpanded(repair));
        // A record row moves the dataset's cursor.
        grid->view()->expand(repair);
        // Making a record row current moves the dataset's cursor to that record; child row 1 of
        // Ремонт is the record with NUM 9.
        grid->view()->setCurrentIndex(grid->view()->model()->index(1, kNum, repair));
        QCOMPARE(r.ds.value(QStringLiteral("NUM")).toInt(), 9);
        // The group button dragged out of the panel ends the grouping.
        const QRect button = panel->buttonRect(0);
        QTest::mousePress(panel, Qt::LeftButton, {}, button.center());
        QTest::mouseRelease(
            panel, Qt::LeftButton, {}, QPoint(button.center().x(), panel->height() + 40));
        QVERIFY(grid->rows()->grouping().isEmpty());
        QCOMPARE(columnTexts(grid, kNum).size(), 5);
        // Ungrouping leaves the dataset's cursor on the record chosen before.
        QCOMPARE(r.ds.value(QStringLiteral("NUM")).toInt(), 9);
    }

    void incrementalSearch()
    {
        Records r;
        auto form = bound(listForm(), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        // The view needs focus and a start row so the typed keys reach the search from the first
        // record.
        grid->view()->setFocus();
        grid->view()->setCurrentIndex(grid->view()->model()->index(0, kName));
        // Lower-case "тр" finds "Трансформатор", so the search ignores case; the cursor moves with
        // the found row.
        typeText(grid->view(), QStringLiteral(u"тр"));
        QCOMPARE(r.ds.value(QStringLiteral("NAME")).toString(), QStringLiteral(u"Трансформатор"));
        QCOMPARE(grid->view()->searchText(), QStringLiteral(u"тр"));
        // A text that matches nothing is not taken: the row stays.
        typeText(grid->view(), QStringLiteral(u"я"));
        QCOMPARE(r.ds.value(QStringLiteral("NAME")).toString(), QStringLiteral(u"Трансформатор"));
        QCOMPARE(grid->view()->searchText(), QStringLiteral(u"тр"));
    }

    void previewAndAutoHeight()
    {
        Records r;
        // Three forms differing only in view options, all bound to the same dataset, so their rows
        // can be compared one for one.
        auto plain = bound(listForm(false, false), r);
        auto previewed = bound(listForm(true, false), r);
        auto sized = bound(listForm(false, true), r);
        QVERIFY(plain && previewed && sized);
        for (TUForm *f : {plain.get(), previewed.get(), sized.get()}) {
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f));
        }
        auto grid = [](TUForm *f) { return dynamic_cast<TUGrid *>(f->control(u"UGrid")); };
        const QModelIndex p0 = grid(plain.get())->view()->model()->index(0, kName);
        const QModelIndex v0 = grid(previewed.get())->view()->model()->index(0, kName);
        QVERIFY(grid(previewed.get())->view()->previewShown());
        // PreviewRole carries the record's NOTE as stored in the dataset.
        QCOMPARE(v0.data(grid::PreviewRole).toString(),
                 r.ds.sourceValue(0, QStringLiteral("NOTE")).toString());
        const int plainHeight = grid(plain.get())->view()->visualRect(p0).height();
        const int previewHeight = grid(previewed.get())->view()->visualRect(v0).height();
        const QFontMetrics fm(grid(previewed.get())->view()->font());
        // The preview adds at least PreviewLines, which is 2, line spacings to a row's height.
        QVERIFY2(previewHeight >= plainHeight + 2 * fm.lineSpacing(),
                 qPrintable(QStringLiteral("%1 %2").arg(previewHeight).arg(plainHeight)));
        // Rows sized to their texts: the long name wraps in its column.
        QTreeView *sizedView = grid(sized.get())->view();
        // At 60 pixels the long name of row 4 must wrap; doItemsLayout recomputes row heights
        // before they are read.
        sizedView->setColumnWidth(kName, 60);
        sizedView->doItemsLayout();
        // Row 4 holds the longest name and row 3 the short "Шина", so only row 4 grows.
        const int tall = sizedView->visualRect(sizedView->model()->index(4, kName)).height();
        const int shortRow = sizedView->visualRect(sizedView->model()->index(3, kName)).height();
        QVERIFY2(tall > shortRow, qPrintable(QStringLiteral("%1 %2").arg(tall).arg(shortRow)));
    }

    void styleControllerAndEditors()
    {
        Records r;
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("frmEdit"));
        // The style controller is named "aStyle"; the calculator editor below refers to it by that
        // identifier.
        dfm::Component *sc
            = root->addChild(QStringLiteral("TdxEditStyleController"), QStringLiteral("aStyle"));
        // Thick red border, hot tracking and a shadow; they appear as "border: 2px solid #ff0000",
        // a ":hover" rule and a graphics effect on the editor.
        sc->setProperty(QStringLiteral("BorderStyle"), Value::ident(QStringLiteral("xbsThick")));
        sc->setProperty(QStringLiteral("BorderColor"), Value::ident(QStringLiteral("clRed")));
        sc->setProperty(QStringLiteral("HotTrack"), Value::boolean(true));
        sc->setProperty(QStringLiteral("Shadow"), Value::boolean(true));
        dfm::Component *calc
            = root->addChild(QStringLiteral("TdxDBCalcEdit"), QStringLiteral("edAmount"));
        calc->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("AMOUNT")));
        calc->setProperty(QStringLiteral("StyleController"),
                          Value::ident(QStringLiteral("aStyle")));
        dfm::Component *mru
            = root->addChild(QStringLiteral("TdxDBMRUEdit"), QStringLiteral("edKind"));
        // Top offsets keep the three editors from overlapping on the form.
        mru->setProperty(QStringLiteral("Top"), Value::integer(40));
        mru->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("KIND")));
        // Caps the input history at two entries.
        mru->setProperty(QStringLiteral("MaxItemCount"), Value::integer(2));
        dfm::Component *plainEdit
            = root->addChild(QStringLiteral("TdxDBEdit"), QStringLiteral("edName"));
        plainEdit->setProperty(QStringLiteral("Top"), Value::integer(80));
        plainEdit->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NAME")));
        auto form = bound(std::move(root), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        // The controller's look on the editor naming it, not on the other.
        auto *amount = dynamic_cast<TdxDBCalcEdit *>(form->control(u"edAmount"));
        QVERIFY(amount);
        QVERIFY2(amount->styleSheet().contains(QStringLiteral("border: 2px solid #ff0000")),
                 qPrintable(amount->styleSheet()));
        QVERIFY(amount->styleSheet().contains(QStringLiteral(":hover")));
        QVERIFY(amount->graphicsEffect());
        // The plain editor names no controller, so its style sheet stays empty.
        QVERIFY(form->control(u"edName")->widget()->styleSheet().isEmpty());

        // The calculator takes the field's number and writes the result.
        QVERIFY(r.ds.edit());
        QCOMPARE(amount->text(), QStringLiteral("1.5"));
        // The drop-down button is an action found by its object name "CalcButton".
        QAction *button = amount->findChild<QAction *>(QStringLiteral("CalcButton"));
        QVERIFY(button);
        button->trigger();
        CalculatorPopup *calcPopup = amount->calculator();
        QVERIFY(calcPopup);
        QTRY_VERIFY(calcPopup->isVisible());
        QCOMPARE(calcPopup->display(), QStringLiteral("1.5"));
        // 1.5 * 4 = 6; after "=" the popup closes itself, which QTRY waits for, and the field then
        // holds 6.0.
        for (const char *k : {"*", "4", "="})
            calcPopup->button(QString::fromLatin1(k))->click();
        QTRY_VERIFY(!amount->calculator());
        QCOMPARE(r.ds.value(QStringLiteral("AMOUNT")).toDouble(), 6.0);
        // Cancel discards the written result.
        r.ds.cancel();

        // The input history keeps what was typed, the latest first, capped.
        auto *kind = dynamic_cast<TdxDBMRUEdit *>(form->control(u"edKind"));
        QVERIFY(kind);
        QVERIFY(r.ds.edit());
        // History after each entry, latest first with repeats moved to the front and capped at
        // two: [Пуск], [Останов, Пуск], [Пуск, Останов], [Вывод, Пуск].
        for (const QString &t : {QStringLiteral(u"Пуск"),
                                 QStringLiteral(u"Останов"),
                                 QStringLiteral(u"Пуск"),
                                 QStringLiteral(u"Вывод")}) {
            kind->setFocus();
            // Select-all and Delete empty the editor, so each entry is typed into an empty field.
            kind->lineEdit()->selectAll();
            QTest::keyClick(kind->lineEdit(), Qt::Key_Delete);
            typeText(kind->lineEdit(), t);
            // Return writes the typed text to the field and adds it to the history.
            QTest::keyClick(kind->lineEdit(), Qt::Key_Return);
            QCOMPARE(r.ds.value(QStringLiteral("KIND")).toString(), t);
        }
        QCOMPARE(kind->history(),
                 (QStringList {QStringLiteral(u"Вывод"), QStringLiteral(u"Пуск")}));
        // The drop-down's items mirror the history, in the same order.
        QCOMPARE(kind->count(), 2);
        QCOMPARE(kind->itemText(0), QStringLiteral(u"Вывод"));
        r.ds.cancel();
        // Kept for the next form of the same name.
        auto again = bound(form->root().clone(), r);
        QVERIFY(again);
        auto *kindAgain = dynamic_cast<TdxDBMRUEdit *>(again->control(u"edKind"));
        QCOMPARE(kindAgain->itemText(0), QStringLiteral(u"Вывод"));
    }

    // A picture of a list form with bands, a footer summary and the group
    // panel, for looking at (written when JADMIN_SCREENSHOT_DIR is set).
    void screenshot()
    {
        // Pictures are written only when the directory variable is set; otherwise the slot is
        // skipped.
        const QString dir = qEnvironmentVariable("JADMIN_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("JADMIN_SCREENSHOT_DIR not set");
        Records r;
        // Preview and indicator on, with the bands, footer and group panel that every list form
        // has.
        auto form = bound(listForm(true, false, true), r);
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(form->grab().save(QDir(dir).filePath(QStringLiteral("grid_list.png"))));
        // Groups by KIND directly, without a drag; doItemsLayout lays the group rows out before
        // the second grab.
        grid->groupByColumn(kKind);
        grid->view()->doItemsLayout();
        QVERIFY(form->grab().save(QDir(dir).filePath(QStringLiteral("grid_grouped.png"))));
    }
};

// QTEST_MAIN creates the application and runs every slot; the moc include supplies the meta-object
// code for a Q_OBJECT class declared in this file.
QTEST_MAIN(TestGridFeatures)
#include "tst_gridfeatures.moc"

/*
 * Lays out a report template over its data sources as pages of positioned items, then paints those
 * pages or searches their texts. ReportEngine::prepare copies the template, compiles every band's
 * expressions in a Layout and runs the layout once, or twice when TOTALPAGES is used so that the
 * second pass knows the page count. Layout is also the EvalContext of every expression: it
 * resolves PAGE#, LINE#, TOTALPAGES, report variables and dataset fields at the row recorded in
 * m_current, and answers aggregates from accumulators keyed by expression node. For each template
 * page runPage groups the bands into master sets; runMaster walks the rows, place decides page
 * breaks, and startPage and finishPage add titles, headers and footers. Positions are millimetres,
 * while fonts and painting use 1 pixel = 0.1 mm.
 */
#include "core/report/reportengine.h"

#include "core/report/expression.h"
#include "core/sql/dataset.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

// Case-insensitive linear scan over fieldNames; the first match wins and -1 means no such field.
// For a DatasetSource the name list is rebuilt on each call, which is one reason resolveName
// caches what it finds.
int ReportDataSource::fieldIndex(const QString &name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Only the pointer is stored, and every member dereferences it, so the dataset must be non-null
// and outlive this source.
DatasetSource::DatasetSource(const Dataset *dataset)
    : m_dataset(dataset)
{}

QStringList DatasetSource::fieldNames() const
{
    QStringList names;
    for (const DatasetField &f : m_dataset->fields())
        names.append(f.name);
    return names;
}

int DatasetSource::rowCount() const
{
    return m_dataset->recordCount();
}

QVariant DatasetSource::value(int row, int field) const
{
    return m_dataset->value(row, field);
}

MemorySource::MemorySource(QStringList fields, QList<QVariantList> rows)
    : m_fields(std::move(fields))
    , m_rows(std::move(rows))
{}

// A row or field outside the stored lists yields a null QVariant, so a short row reads as empty
// values.
QVariant MemorySource::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVariantList &r = m_rows[row];
    return field >= 0 && field < r.size() ? r[field] : QVariant();
}

// An estimate, not an exact count: item storage counted by capacity, plus for each non-empty text
// 32 bytes and 2 bytes per UTF-16 unit of capacity. An item whose text has capacity 5 adds 32 + 10
// = 42 bytes; a text shared by several items is counted once per item.
qint64 PreparedReport::memoryBytes() const
{
    qint64 bytes = sizeof(PreparedReport);
    for (const PreparedPage &p : pages) {
        bytes += sizeof(PreparedPage) + p.items.capacity() * qint64(sizeof(PreparedItem));
        for (const PreparedItem &i : p.items) {
            if (!i.text.isEmpty())
                bytes += 32 + i.text.capacity() * 2; // shared header and characters
        }
    }
    return bytes;
}

namespace {

// resolveName compares these against the upper-cased name, so a template may write them in any
// case.
const QString kPageVar = QStringLiteral("PAGE#");
const QString kTotalPagesVar = QStringLiteral("TOTALPAGES");
const QString kLineVar = QStringLiteral("LINE#");

/// Millimetres per point.
constexpr double kMmPerPoint = 25.4 / 72.0;

// Turns points into tenths of a millimetre. A 10 pt font gives 10 × 0.3528 × 10 ≈ 35.3, rounded to
// 35 pixels, i.e. 3.5 mm; a size that rounds to 0 becomes 1.
QFont fontOf(const ReportFont &f)
{
    QFont font(f.family);
    // 1 pixel = 0.1 mm: the same metrics on the screen, in PDF and on paper.
    font.setPixelSize(std::max(1, int(std::lround(f.size * kMmPerPoint * 10))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

// Always top-aligned vertically. placeAt measures stretching text with these flags and paintPage
// draws with them, so the measured height and the painted text agree.
int alignFlags(const ReportObject &o)
{
    int flags = Qt::AlignTop;
    switch (o.align) {
    case HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    if (o.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

// The text template is parsed only for Text objects; other kinds keep an empty one.
struct CompiledObject
{
    const ReportObject *object = nullptr;
    TextTemplate text;
};

// Filled once by compileBand; an expression stays empty when the band's field is blank.
struct CompiledBand
{
    const ReportBand *band = nullptr;
    QList<CompiledObject> objects;
    Expression visible;
    Expression filter;
    Expression group;
};

/// An aggregate of a band, accumulated over the data rows.
struct Accumulator
{
    // node is both the key in m_acc and the aggregate call being collected; owner points into
    // m_bands, so m_bands must not be rebuilt or moved once accumulators exist.
    const ExprNode *node = nullptr;
    const CompiledBand *owner = nullptr;
    double sum = 0;
    qint64 count = 0;
    QVariant min, max;

    // Clears only the collected values; node and owner stay, so an accumulator can be reused for
    // the next group or page.
    void reset()
    {
        sum = 0;
        count = 0;
        min = max = QVariant();
    }
};

/// The data bands of a page with their headers, footers, groups and details.
struct MasterSet
{
    // data is the MasterData band, detail the DetailData band below it. After runPage the footer
    // list has the same length as groupHeaders, with null for a level that has no footer.
    const CompiledBand *data = nullptr;
    const CompiledBand *header = nullptr;
    const CompiledBand *footer = nullptr;
    QList<const CompiledBand *> groupHeaders; ///< outer first
    QList<const CompiledBand *> groupFooters; ///< outer first (paired with the headers)
    const CompiledBand *detail = nullptr;
};

// Used in order: compile, then run (once or twice), then takePages. It also serves as the
// evaluation context, so layout state is what expressions see while they are evaluated.
class Layout : public EvalContext
{
public:
    Layout(const ReportTemplate &tpl, const ReportData &data)
        : m_tpl(tpl)
        , m_data(data)
    {}

    Status compile();
    Status run(int totalPages);
    bool usesTotalPages() const { return m_usesTotalPages; }
    // Leaves m_pages moved-from; the next run clears it before use.
    QList<PreparedPage> takePages() { return std::move(m_pages); }

    // EvalContext
    bool resolveName(const QString &name, QVariant *value) override;
    bool aggregateValue(const ExprNode *node, QVariant *value) override;

private:
    // What a name resolved to, cached in m_names: a field of a named dataset at a column index, a
    // report variable by index, or nothing.
    struct NameRef
    {
        enum Kind { Unknown, Field, Variable };
        Kind kind = Unknown;
        QString dataset;
        int field = -1;
        int variable = -1;
    };

    Status compileBand(const ReportBand &band, CompiledBand *out);
    Status runPage(const ReportPage &page, int pageIndex);
    Status runMaster(const MasterSet &set);
    Status startPage();
    Status finishPage();
    /// Places a band at the current position (moving to a new page when it
    /// does not fit); its child follows.
    Status place(const CompiledBand *band,
                 bool allowBreak = true,
                 const std::function<Status()> &beforePlace = {});
    Status placeAt(const CompiledBand *band, double y, double *height);
    Status isVisible(const CompiledBand *band, bool *visible);
    /// Adds the current row to the aggregates: those of `only`, or, without
    /// it, those of every band but the group headers (which get the totals of
    /// their group before they are placed, see groupTotals).
    Status accumulate(const CompiledBand *only = nullptr);
    /// Fills the aggregates of a group header with the totals of the group
    /// that begins at `firstRow`: the rows that pass the filter while the
    /// group values of levels 0..level stay those of `values`.
    Status groupTotals(const MasterSet &set,
                       const QString &dsName,
                       int firstRow,
                       int rows,
                       int level,
                       const QList<QVariant> &values);
    /// Whether the current row passes the data band's filter.
    Status passesFilter(const CompiledBand *data, bool *pass);
    void resetAccumulators(const std::function<bool(const CompiledBand *)> &which);
    Error objectError(const CompiledBand *band, const ReportObject *object, const Error &e) const;
    ReportDataSource *source(const QString &name) const;
    QString currentDataset() const;

    // Held by reference: the template and the data must outlive the Layout.
    const ReportTemplate &m_tpl;
    const ReportData &m_data;
    QList<QList<CompiledBand>> m_bands; ///< per page
    // Keyed by the aggregate's node pointer. Nodes sit in expression trees that copies of an
    // Expression share, so the key is the same node whichever compiled copy evaluates it.
    QHash<const ExprNode *, Accumulator> m_acc;
    // Key is the current dataset, "|", and the name as written, so the same bare name resolves
    // separately per dataset.
    QHash<QString, NameRef> m_names;
    // Fonts for measuring stretching text, built once per object.
    QHash<const ReportObject *, QFont> m_fonts;
    bool m_usesTotalPages = false;

    // Layout state
    QList<PreparedPage> m_pages;
    const ReportPage *m_page = nullptr;
    const QList<CompiledBand> *m_pageBands = nullptr;
    const CompiledBand *m_pageHeader = nullptr;
    const CompiledBand *m_pageFooter = nullptr;
    const CompiledBand *m_columnHeader = nullptr;
    const CompiledBand *m_columnFooter = nullptr;
    double m_y = 0;
    double m_contentTop = 0; ///< below the page and column headers
    int m_totalPages = 0;
    // Also copied into every item placed for the band, so all items of one band share a row
    // number.
    int m_row = 0; ///< placed bands so far
    int m_line = 0; ///< LINE# of the current data band
    QHash<QString, int> m_current; ///< the current row of each dataset
    QString m_bandDataset; ///< the dataset of the band being evaluated
    // Nesting depth of report variables being evaluated; resolveName gives up past 16.
    int m_variableDepth = 0;
    int m_rowsDone = 0;
    int m_rowsTotal = 0;
    bool m_inPageFooter = false;
    bool m_titlePending = false; ///< the template page's title is still to be placed
};

// Prefixes the message with the object and band names, or the band alone when object is null; the
// detail is kept unchanged.
Error Layout::objectError(const CompiledBand *band,
                          const ReportObject *object,
                          const Error &e) const
{
    const QString where
        = object ? QStringLiteral(u"Объект «%1» полосы «%2»").arg(object->name, band->band->name)
                 : QStringLiteral(u"Полоса «%1»").arg(band->band->name);
    return makeError(where + QStringLiteral(": ") + e.message, e.detail);
}

// The results go into *out and the error lambda refers to it, so *out must stay in place until the
// call returns.
Status Layout::compileBand(const ReportBand &band, CompiledBand *out)
{
    out->band = &band;
    CompiledBand *cb = out;
    // Blank or whitespace-only text leaves the expression empty, which later means always visible,
    // no filter or no group.
    const auto parse = [&](const QString &text, Expression *e) -> Status {
        if (text.trimmed().isEmpty())
            return {};
        auto r = Expression::parse(text);
        if (!r)
            return objectError(cb, nullptr, r.error());
        *e = *r;
        return {};
    };
    if (Status st = parse(band.visibleExpression, &out->visible); !st)
        return st;
    if (Status st = parse(band.filter, &out->filter); !st)
        return st;
    if (Status st = parse(band.groupCondition, &out->group); !st)
        return st;
    // runMaster evaluates each group header's condition for every row, so a group header without
    // one is rejected here.
    if (band.kind == BandKind::GroupHeader && out->group.isEmpty())
        return objectError(cb, nullptr, makeError(QStringLiteral(u"не задано условие группы")));
    // Only the records and history datasets pass; a MasterData band with no dataset counts as
    // kRecordsDataset, while a DetailData band must name one.
    if (band.kind == BandKind::MasterData || band.kind == BandKind::DetailData) {
        const QString ds = band.dataset.isEmpty() && band.kind == BandKind::MasterData
                               ? kRecordsDataset
                               : band.dataset;
        if (ds.compare(kRecordsDataset, Qt::CaseInsensitive) != 0
            && ds.compare(kHistoryDataset, Qt::CaseInsensitive) != 0)
            return objectError(cb,
                               nullptr,
                               makeError(QStringLiteral(u"набор данных «%1» отчету недоступен: "
                                                        u"доступны только %2 и %3")
                                             .arg(ds, kRecordsDataset, kHistoryDataset)));
    }
    for (const ReportObject &o : band.objects) {
        CompiledObject co;
        co.object = &o;
        if (o.kind == ObjectKind::Text) {
            auto t = TextTemplate::parse(o.text);
            if (!t)
                return objectError(cb, &o, t.error());
            co.text = *t;
            // Any text that mentions TOTALPAGES makes prepare lay out the report twice.
            co.text.forEachExpression([this](const Expression &e) {
                if (e.usesName(kTotalPagesVar))
                    m_usesTotalPages = true;
            });
        }
        out->objects.append(co);
    }
    return {};
}

Status Layout::compile()
{
    m_bands.clear();
    for (const ReportPage &page : m_tpl.pages) {
        QList<CompiledBand> list;
        list.reserve(page.bands.size());
        for (const ReportBand &band : page.bands) {
            // Each band is compiled in its final slot of the page list; accumulators are only
            // created below, after all pages are in m_bands, because their owner pointers must
            // point into m_bands itself.
            list.append(CompiledBand());
            if (Status st = compileBand(band, &list.last()); !st)
                return st;
        }
        m_bands.append(list);
    }
    // Aggregates, once the compiled bands no longer move.
    for (const QList<CompiledBand> &list : std::as_const(m_bands)) {
        for (const CompiledBand &cb : list) {
            for (const CompiledObject &co : cb.objects) {
                co.text.forEachExpression([&](const Expression &e) {
                    e.forEachAggregate([&](const ExprNode *node) {
                        Accumulator acc;
                        acc.node = node;
                        acc.owner = &cb;
                        // One accumulator per aggregate node: the same aggregate written in two
                        // objects gives two nodes and two independent totals.
                        m_acc.insert(node, acc);
                    });
                });
            }
        }
    }
    // Variables are parsed here only to report errors early and to detect TOTALPAGES; resolveName
    // parses a variable again at each use.
    for (const ReportVariable &v : m_tpl.variables) {
        auto e = Expression::parse(v.expression);
        if (!e)
            return makeError(QStringLiteral(u"Переменная «%1»: %2").arg(v.name, e.error().message));
        if (e->usesName(kTotalPagesVar))
            m_usesTotalPages = true;
    }
    return {};
}

// Case-insensitive lookup by key; the first match in hash order is returned, and null when there
// is none or the entry itself is null.
ReportDataSource *Layout::source(const QString &name) const
{
    for (auto it = m_data.datasets.begin(); it != m_data.datasets.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return nullptr;
}

// Outside a data band, for example in the title or page header, bare names resolve against
// kRecordsDataset.
QString Layout::currentDataset() const
{
    return m_bandDataset.isEmpty() ? kRecordsDataset : m_bandDataset;
}

bool Layout::resolveName(const QString &name, QVariant *value)
{
    // The built-in variables are checked first, so a field or report variable with the same name
    // is never reached.
    const QString upper = name.toUpper();
    if (upper == kPageVar) {
        *value = qlonglong(m_pages.size());
        return true;
    }
    if (upper == kTotalPagesVar) {
        *value = qlonglong(m_totalPages);
        return true;
    }
    if (upper == kLineVar) {
        *value = qlonglong(m_line);
        return true;
    }
    // Names resolved once: fields, report variables.
    const QString key = currentDataset() + QLatin1Char('|') + name;
    auto it = m_names.find(key);
    if (it == m_names.end()) {
        NameRef ref;
        for (int i = 0; i < m_tpl.variables.size(); ++i) {
            if (m_tpl.variables[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                ref.kind = NameRef::Variable;
                ref.variable = i;
                break;
            }
        }
        if (ref.kind == NameRef::Unknown) {
            // The first dataset whose full or short prefix matches decides: the loop stops there
            // whether or not the field exists in that dataset.
            for (auto ds = m_data.datasets.begin(); ds != m_data.datasets.end(); ++ds) {
                // "DM.GRQuery.NUM" or "GRQuery.NUM".
                QString prefix = ds.key() + QLatin1Char('.');
                // The short prefix drops everything up to the first dot: "DM.GRQuery" gives
                // "GRQuery.", so "GRQuery.NUM" and "DM.GRQuery.NUM" both yield field "NUM". A key
                // without a dot keeps the whole key, since indexOf returns -1.
                QString shortPrefix
                    = ds.key().mid(ds.key().indexOf(QLatin1Char('.')) + 1) + QLatin1Char('.');
                QString field;
                if (name.startsWith(prefix, Qt::CaseInsensitive))
                    field = name.mid(prefix.size());
                else if (name.startsWith(shortPrefix, Qt::CaseInsensitive))
                    field = name.mid(shortPrefix.size());
                else
                    continue;
                const int index = ds.value() ? ds.value()->fieldIndex(field) : -1;
                if (index >= 0) {
                    ref.kind = NameRef::Field;
                    ref.dataset = ds.key();
                    ref.field = index;
                }
                break;
            }
        }
        // A bare name is looked up in the current band's dataset. The stored dataset name is
        // replaced by the map's own key spelling, because the value lookup below is
        // case-sensitive.
        if (ref.kind == NameRef::Unknown && !name.contains(QLatin1Char('.'))) {
            if (ReportDataSource *ds = source(currentDataset())) {
                const int index = ds->fieldIndex(name);
                if (index >= 0) {
                    ref.kind = NameRef::Field;
                    ref.dataset = currentDataset();
                    for (auto d = m_data.datasets.begin(); d != m_data.datasets.end(); ++d) {
                        if (d.value() == ds)
                            ref.dataset = d.key();
                    }
                    ref.field = index;
                }
            }
        }
        // Unknown names are cached too, so the scans run once per key; the valueRequest callback
        // below is still asked on every use.
        it = m_names.insert(key, ref);
    }
    const NameRef ref = *it;
    if (ref.kind == NameRef::Field) {
        ReportDataSource *ds = m_data.datasets.value(ref.dataset);
        // A dataset that has no current row yet is read at row 0.
        const int row = m_current.value(ref.dataset, 0);
        *value = ds ? ds->value(row, ref.field) : QVariant();
        return true;
    }
    if (ref.kind == NameRef::Variable) {
        // Variables that refer to each other fail after 17 nested levels instead of recursing
        // without end.
        if (m_variableDepth > 16)
            return false;
        auto e = Expression::parse(m_tpl.variables[ref.variable].expression);
        if (!e)
            return false;
        ++m_variableDepth;
        auto v = e->evaluate(*this);
        --m_variableDepth;
        if (!v)
            return false;
        *value = *v;
        return true;
    }
    // The caller's valueRequest callback gets the names nothing else resolved; without it they
    // stay unknown.
    if (m_data.valueRequest && m_data.valueRequest(name, value))
        return true;
    return false;
}

// Returns what has been collected so far, so a band sees the totals of the rows accumulated before
// it is placed. Aggregate names are upper case, as the parser stores them.
bool Layout::aggregateValue(const ExprNode *node, QVariant *value)
{
    auto it = m_acc.find(node);
    if (it == m_acc.end())
        return false;
    const Accumulator &a = *it;
    const QString &f = node->name;
    if (f == QLatin1String("SUM")) {
        // A whole sum below 9e15 in magnitude becomes an integer, so 12.0 shows as 12 while 12.5
        // stays a double.
        const double s = a.sum;
        *value = std::floor(s) == s && std::fabs(s) < 9e15 ? QVariant(qlonglong(s)) : QVariant(s);
    } else if (f == QLatin1String("COUNT")) {
        *value = qlonglong(a.count);
    } else if (f == QLatin1String("AVG")) {
        *value = a.count ? QVariant(a.sum / double(a.count)) : QVariant(qlonglong(0));
    } else if (f == QLatin1String("MIN")) {
        *value = a.min;
    } else {
        *value = a.max;
    }
    return true;
}

// Only accumulators whose node has arguments evaluate anything; an accumulator that fails stops
// the whole pass with the owner band named in the error.
Status Layout::accumulate(const CompiledBand *only)
{
    for (Accumulator &a : m_acc) {
        if (only ? a.owner != only : a.owner->band->kind == BandKind::GroupHeader)
            continue;
        const ExprNode *node = a.node;
        // With no argument every row counts, which is how COUNT() counts rows.
        if (node->args.empty()) {
            ++a.count; // COUNT()
            continue;
        }
        auto v = Expression::evaluateNode(node->args[0].get(), *this);
        if (!v)
            return objectError(a.owner, nullptr, v.error());
        // Null values are neither counted nor compared, so COUNT(x) counts non-null values and AVG
        // divides by that number.
        if (v->isNull())
            continue;
        ++a.count;
        if (node->name == QLatin1String("SUM") || node->name == QLatin1String("AVG")) {
            if (!isNumeric(*v))
                return objectError(a.owner,
                                   nullptr,
                                   makeError(QStringLiteral(u"итог %1 по нечисловому значению «%2»")
                                                 .arg(node->name, toText(*v))));
            // SUM and AVG reject any non-null value that is not numeric, naming the aggregate and
            // the value.
            a.sum += toNumber(*v);
        } else if (node->name == QLatin1String("MIN") || node->name == QLatin1String("MAX")) {
            const bool isMin = node->name == QLatin1String("MIN");
            QVariant &slot = isMin ? a.min : a.max;
            if (slot.isNull()) {
                slot = *v;
            } else {
                // Both numeric: compared as numbers; otherwise as date-times when the new value is
                // one; otherwise as text. The first non-null value simply fills the slot.
                const bool less = isNumeric(*v) && isNumeric(slot)
                                      ? toNumber(*v) < toNumber(slot)
                                      : (v->typeId() == QMetaType::QDateTime
                                             ? v->toDateTime() < slot.toDateTime()
                                             : toText(*v) < toText(slot));
                const bool greater = isNumeric(*v) && isNumeric(slot)
                                         ? toNumber(*v) > toNumber(slot)
                                         : (v->typeId() == QMetaType::QDateTime
                                                ? v->toDateTime() > slot.toDateTime()
                                                : toText(*v) > toText(slot));
                if ((isMin && less) || (!isMin && greater))
                    slot = *v;
            }
        }
    }
    return {};
}

void Layout::resetAccumulators(const std::function<bool(const CompiledBand *)> &which)
{
    for (Accumulator &a : m_acc) {
        if (which(a.owner))
            a.reset();
    }
}

// A Bool result is used as is, a number is visible when non-zero, and any other value is visible
// unless its text is "0", so an empty text counts as visible.
Status Layout::isVisible(const CompiledBand *band, bool *visible)
{
    *visible = true;
    if (band->visible.isEmpty())
        return {};
    auto v = band->visible.evaluate(*this);
    if (!v)
        return objectError(band, nullptr, v.error());
    *visible = v->typeId() == QMetaType::Bool ? v->toBool() : toText(*v) != QLatin1String("0");
    if (v->typeId() != QMetaType::Bool && isNumeric(*v))
        *visible = toNumber(*v) != 0;
    return {};
}

// Appends one item per object at y, evaluating each text now, and reports the band's height, grown
// by stretching texts when the band stretches. Each call advances m_row, so each placement gets
// its own row number.
Status Layout::placeAt(const CompiledBand *band, double y, double *height)
{
    const ReportBand &b = *band->band;
    PreparedPage &page = m_pages.last();
    const int row = m_row;
    const qsizetype firstItem = page.items.size();
    double h = b.height;
    const double left = m_page->marginLeft;
    for (const CompiledObject &co : band->objects) {
        const ReportObject &o = *co.object;
        PreparedItem item;
        item.object = &o;
        item.row = row;
        item.band = b.kind;
        // Object rectangles are relative to the band: x is shifted by the left margin and y by the
        // band's position on the page.
        item.rect = QRectF(left + o.rect.x(), y + o.rect.y(), o.rect.width(), o.rect.height());
        if (o.kind == ObjectKind::Text) {
            QVariant single;
            auto text = co.text.evaluate(*this, o.displayFormat, &single);
            if (!text)
                return objectError(band, &o, text.error());
            item.text = *text;
            // single is only filled when the template is one bare expression; a numeric one is
            // kept as a number for exports.
            if (isNumeric(single)) {
                item.hasNumber = true;
                item.number = toNumber(single);
            }
            if (o.stretch && !item.text.isEmpty()) {
                auto f = m_fonts.find(&o);
                if (f == m_fonts.end())
                    f = m_fonts.insert(&o, fontOf(o.font));
                const QFontMetricsF fm(*f);
                // Measured in pixels of 0.1 mm, with the width times 10 and an effectively
                // unbounded height. A text that needs 120 pixels gives 12 + 0.5 = 12.5 mm, so an
                // object 10 mm high grows to 12.5 mm.
                const QRectF need = fm.boundingRect(
                    QRectF(0, 0, o.rect.width() * 10, 1e6), alignFlags(o), item.text);
                const double needMm = need.height() / 10.0 + 0.5;
                if (needMm > o.rect.height()) {
                    item.rect.setHeight(needMm);
                    // The object grows whenever it stretches; the band grows only when the band
                    // stretches too, to the object's top plus its needed height.
                    if (b.stretch)
                        h = std::max(h, o.rect.y() + needMm);
                }
            }
        } else if (o.kind == ObjectKind::Picture && !o.field.isEmpty()) {
            QVariant v;
            // A picture field is resolved like any name; an unknown name stops the layout with the
            // object named.
            if (!resolveName(o.field, &v))
                return objectError(
                    band, &o, makeError(QStringLiteral(u"неизвестное поле «%1»").arg(o.field)));
            // The bytes of a picture field travel as the item's text (Latin-1).
            item.text = QString::fromLatin1(v.toByteArray());
        }
        page.items.append(std::move(item));
    }
    Q_UNUSED(firstItem);
    *height = h;
    ++m_row;
    return {};
}

// Skips an invisible band entirely, moves to a new page when the band would cross the bottom,
// calls beforePlace after any break so it runs on the page the band lands on, and then places the
// band's child.
Status
Layout::place(const CompiledBand *band, bool allowBreak, const std::function<Status()> &beforePlace)
{
    bool visible = true;
    if (Status st = isVisible(band, &visible); !st)
        return st;
    if (!visible)
        return {};
    // The page footer and column footer heights are reserved whether or not those bands turn out
    // visible.
    const double bottom = m_page->paperSize().height() - m_page->marginBottom
                          - (m_pageFooter ? m_pageFooter->band->height : 0)
                          - (m_columnFooter ? m_columnFooter->band->height : 0);
    // The height the band needs: its own, or what its stretching texts need.
    double h = band->band->height;
    bool stretches = false;
    for (const CompiledObject &co : band->objects)
        stretches = stretches || (co.object->stretch && band->band->stretch);
    // A trial placement to learn the stretched height: its items are dropped and m_row restored,
    // so only h remains. The texts are evaluated again by the real placement.
    if (stretches) {
        PreparedPage *page = &m_pages.last();
        const qsizetype mark = page->items.size();
        const int rowMark = m_row;
        if (Status st = placeAt(band, m_y, &h); !st)
            return st;
        page->items.resize(mark);
        m_row = rowMark;
    }
    // A break happens only when the band overflows and the page already holds content below its
    // headers. With bottom 280, m_y 270 and h 15 the band breaks; on a page that is still empty it
    // is placed anyway and overflows, rather than opening new pages forever.
    if (allowBreak && m_y + h > bottom + 1e-9 && m_y > m_contentTop + 1e-9) {
        // It does not fit: it goes to a new page.
        if (Status st = finishPage(); !st)
            return st;
        if (Status st = startPage(); !st)
            return st;
    }
    if (beforePlace) {
        if (Status st = beforePlace(); !st)
            return st;
    }
    if (Status st = placeAt(band, m_y, &h); !st)
        return st;
    m_y += h;
    // The child is the first other Child band of the page with that name, case-insensitive; it is
    // placed with the same break rule and may have a child of its own.
    if (!band->band->childBand.isEmpty()) {
        for (const CompiledBand &cb : *m_pageBands) {
            if (cb.band->kind == BandKind::Child
                && cb.band->name.compare(band->band->childBand, Qt::CaseInsensitive) == 0
                && &cb != band)
                return place(&cb, allowBreak);
        }
    }
    return {};
}

// Opens a page at the top margin, restarts the page footer's totals, places the title on the first
// sheet of the template page and then the page and column headers, all without breaks.
Status Layout::startPage()
{
    PreparedPage page;
    page.size = m_page->paperSize();
    m_pages.append(page);
    m_y = m_page->marginTop;
    m_contentTop = m_y;
    resetAccumulators([](const CompiledBand *b) { return b->band->kind == BandKind::PageFooter; });
    // The title opens each page of the template (the first sheet it prints).
    if (m_titlePending) {
        m_titlePending = false;
        for (const CompiledBand &cb : *m_pageBands) {
            if (cb.band->kind == BandKind::ReportTitle) {
                // Placed without breaks: a break here would finish and start pages from inside
                // startPage.
                if (Status st = place(&cb, false); !st)
                    return st;
            }
        }
    }
    if (m_pageHeader) {
        if (Status st = place(m_pageHeader, false); !st)
            return st;
    }
    if (m_columnHeader) {
        if (Status st = place(m_columnHeader, false); !st)
            return st;
    }
    // The first free line below the headers; place uses it to avoid breaking on a page that holds
    // nothing else.
    m_contentTop = m_y;
    return {};
}

// Closes a page without moving m_y. With 297 mm paper, 10 mm bottom margin, a 15 mm page footer
// and a 10 mm column footer, the column footer sits at 262, or at m_y when the content already
// reached past that, and the page footer at 272.
Status Layout::finishPage()
{
    const double pageHeight = m_page->paperSize().height();
    if (m_columnFooter) {
        double y = pageHeight - m_page->marginBottom - m_columnFooter->band->height
                   - (m_pageFooter ? m_pageFooter->band->height : 0);
        double h = 0;
        bool visible = true;
        if (Status st = isVisible(m_columnFooter, &visible); !st)
            return st;
        if (visible) {
            if (Status st = placeAt(m_columnFooter, std::max(y, m_y), &h); !st)
                return st;
        }
    }
    if (m_pageFooter) {
        double y = pageHeight - m_page->marginBottom - m_pageFooter->band->height;
        double h = 0;
        bool visible = true;
        if (Status st = isVisible(m_pageFooter, &visible); !st)
            return st;
        if (visible) {
            if (Status st = placeAt(m_pageFooter, y, &h); !st)
                return st;
        }
    }
    return {};
}

// A Bool result is used as is, a number passes when non-zero and any other value passes when its
// text is non-empty, so an empty text is filtered out here while isVisible would show it.
Status Layout::passesFilter(const CompiledBand *data, bool *pass)
{
    *pass = true;
    if (data->filter.isEmpty())
        return {};
    auto keep = data->filter.evaluate(*this);
    if (!keep)
        return objectError(data, nullptr, keep.error());
    *pass = keep->typeId() == QMetaType::Bool
                ? keep->toBool()
                : (isNumeric(*keep) ? toNumber(*keep) != 0 : !toText(*keep).isEmpty());
    return {};
}

// Skipped when the header has no aggregates. Otherwise walks from firstRow and adds only this
// header's aggregates for rows that pass the filter, stopping at the first passing row whose group
// values up to this level differ; rows the filter drops do not end the group.
Status Layout::groupTotals(const MasterSet &set,
                           const QString &dsName,
                           int firstRow,
                           int rows,
                           int level,
                           const QList<QVariant> &values)
{
    const CompiledBand *header = set.groupHeaders[level];
    bool hasAggregates = false;
    for (const Accumulator &a : std::as_const(m_acc))
        hasAggregates = hasAggregates || a.owner == header;
    if (!hasAggregates)
        return {};
    resetAccumulators([header](const CompiledBand *b) { return b == header; });
    for (int r = firstRow; r < rows; ++r) {
        m_current[dsName] = r;
        bool pass = true;
        if (Status st = passesFilter(set.data, &pass); !st)
            return st;
        if (!pass)
            continue;
        bool same = true;
        for (int l = 0; l <= level && same; ++l) {
            auto v = set.groupHeaders[l]->group.evaluate(*this);
            if (!v)
                return objectError(set.groupHeaders[l], nullptr, v.error());
            // Group values are compared as text, so 1 and "1" fall in the same group.
            same = toText(*v) == toText(values[l]);
        }
        if (!same)
            break;
        if (Status st = accumulate(header); !st)
            return st;
    }
    // The group's first row becomes current again, so the header placed right afterwards shows
    // that row's fields.
    m_current[dsName] = firstRow;
    return {};
}

Status Layout::runMaster(const MasterSet &set)
{
    const QString dsName
        = set.data->band->dataset.isEmpty() ? kRecordsDataset : set.data->band->dataset;
    ReportDataSource *ds = source(dsName);
    const int rows = ds ? ds->rowCount() : 0;
    // Every accumulator restarts for each master set, including those of page footers and bands of
    // other sets.
    resetAccumulators([](const CompiledBand *) { return true; });
    m_bandDataset = dsName;
    m_line = 0;
    if (set.header) {
        if (Status st = place(set.header); !st)
            return st;
    }
    const int levels = int(set.groupHeaders.size());
    QList<QVariant> groupValues(levels);
    bool firstRow = true;
    const auto footers = [&](int fromLevel) -> Status {
        for (int level = levels - 1; level >= fromLevel; --level) {
            if (level < set.groupFooters.size() && set.groupFooters[level]) {
                if (Status st = place(set.groupFooters[level]); !st)
                    return st;
            }
        }
        return {};
    };
    for (int r = 0; r < rows; ++r) {
        m_current[dsName] = r;
        m_bandDataset = dsName;
        // Progress counts master rows of all sets against the row count of kRecordsDataset; a
        // false return aborts the layout.
        if (m_data.progress && !m_data.progress(++m_rowsDone, m_rowsTotal))
            return makeError(QStringLiteral(u"Построение отчета прервано"));
        bool pass = true;
        if (Status st = passesFilter(set.data, &pass); !st)
            return st;
        if (!pass)
            continue;
        // Groups: the outermost level whose value changed starts new groups
        // from there inwards.
        int changed = levels;
        QList<QVariant> values(levels);
        for (int level = 0; level < levels; ++level) {
            auto v = set.groupHeaders[level]->group.evaluate(*this);
            if (!v)
                return objectError(set.groupHeaders[level], nullptr, v.error());
            values[level] = *v;
            if (changed == levels && (firstRow || toText(*v) != toText(groupValues[level])))
                changed = level;
        }
        // The footers of the ending groups are placed innermost first, with the previous row
        // current so their fields show the last row of the group.
        if (!firstRow && changed < levels) {
            // The footers of the groups that end see the rows of those groups.
            m_current[dsName] = r - 1;
            if (Status st = footers(changed); !st)
                return st;
            m_current[dsName] = r;
        }
        for (int level = changed; level < levels; ++level) {
            const CompiledBand *footer
                = level < set.groupFooters.size() ? set.groupFooters[level] : nullptr;
            // The header and footer of this level and of every inner level start fresh; the footer
            // then gathers the group's rows through accumulate as they are placed.
            resetAccumulators([&](const CompiledBand *b) {
                for (int l = level; l < levels; ++l) {
                    if (l < set.groupFooters.size() && b == set.groupFooters[l])
                        return true;
                    if (b == set.groupHeaders[l])
                        return true;
                }
                return b == footer;
            });
            // Fills the header's own aggregates with the whole group's totals before the header is
            // placed.
            if (Status st = groupTotals(set, dsName, r, rows, level, values); !st)
                return st;
            if (Status st = place(set.groupHeaders[level]); !st)
                return st;
        }
        groupValues = values;
        firstRow = false;
        // LINE# counts the rows that passed the filter, starting at 1 for each master set.
        ++m_line;
        // The row counts in the aggregates of the page it lands on.
        if (Status st = place(set.data, true, [this]() { return accumulate(); }); !st)
            return st;
        if (set.detail) {
            // Lets the caller refresh the detail data for master row r before its row count is
            // read.
            if (m_data.masterRecordChanged)
                m_data.masterRecordChanged(r);
            const QString detailName = set.detail->band->dataset;
            ReportDataSource *dds = source(detailName);
            // Detail rows get their own LINE# from 1; the master's value is restored afterwards.
            // Detail rows are neither filtered nor accumulated.
            const int masterLine = m_line;
            const int detailRows = dds ? dds->rowCount() : 0;
            m_line = 0;
            for (int d = 0; d < detailRows; ++d) {
                m_current[detailName] = d;
                m_bandDataset = detailName;
                ++m_line;
                if (Status st = place(set.detail); !st)
                    return st;
            }
            m_bandDataset = dsName;
            m_line = masterLine;
        }
    }
    // The closing footers see the last row; they are placed only when at least one row passed the
    // filter.
    if (!firstRow) {
        m_current[dsName] = rows - 1;
        if (Status st = footers(0); !st)
            return st;
    }
    if (set.footer) {
        if (Status st = place(set.footer); !st)
            return st;
    }
    return {};
}

Status Layout::runPage(const ReportPage &page, int pageIndex)
{
    m_page = &page;
    m_pageBands = &m_bands[pageIndex];
    m_pageHeader = m_pageFooter = m_columnHeader = m_columnFooter = nullptr;
    QList<const CompiledBand *> ordered;
    for (const CompiledBand &cb : *m_pageBands) {
        switch (cb.band->kind) {
        case BandKind::PageHeader:
            m_pageHeader = &cb;
            break;
        case BandKind::PageFooter:
            m_pageFooter = &cb;
            break;
        case BandKind::ColumnHeader:
            m_columnHeader = &cb;
            break;
        case BandKind::ColumnFooter:
            m_columnFooter = &cb;
            break;
        default:
            ordered.append(&cb);
        }
    }
    // Bands are ordered by their top on the design page; the sort is stable, so bands with equal
    // tops keep their template order.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const CompiledBand *a, const CompiledBand *b) {
            return a->band->top < b->band->top;
        });
    // Data bands with what surrounds them, in the order of the page.
    QList<MasterSet> sets;
    QList<const CompiledBand *> pendingHeaders;
    const CompiledBand *pendingMasterHeader = nullptr;
    const CompiledBand *summary = nullptr;
    // Headers wait for the next master data band; detail, group footers and master footer attach
    // to the last master data band above them, and those met before any master data band are
    // dropped.
    for (const CompiledBand *cb : ordered) {
        switch (cb->band->kind) {
        case BandKind::MasterHeader:
            pendingMasterHeader = cb;
            break;
        case BandKind::GroupHeader:
            pendingHeaders.append(cb);
            break;
        case BandKind::MasterData: {
            MasterSet set;
            set.data = cb;
            set.header = pendingMasterHeader;
            set.groupHeaders = pendingHeaders;
            pendingMasterHeader = nullptr;
            pendingHeaders.clear();
            sets.append(set);
            break;
        }
        case BandKind::DetailData:
            if (!sets.isEmpty())
                sets.last().detail = cb;
            break;
        case BandKind::GroupFooter:
            // Footers below the data band, innermost first.
            if (!sets.isEmpty())
                sets.last().groupFooters.prepend(cb);
            break;
        case BandKind::MasterFooter:
            if (!sets.isEmpty())
                sets.last().footer = cb;
            break;
        case BandKind::ReportSummary:
            summary = cb;
            break;
        default:
            break;
        }
    }
    for (MasterSet &set : sets) {
        // Footers pair with headers from the innermost group outwards; a
        // level without a footer has none placed.
        while (set.groupFooters.size() > set.groupHeaders.size())
            set.groupFooters.removeFirst();
        QList<const CompiledBand *> aligned(set.groupHeaders.size() - set.groupFooters.size(),
                                            nullptr);
        aligned += set.groupFooters;
        set.groupFooters = aligned;
    }
    // Each template page prints its title on its own first sheet.
    m_titlePending = true;
    if (Status st = startPage(); !st)
        return st;
    for (const MasterSet &set : std::as_const(sets)) {
        if (Status st = runMaster(set); !st)
            return st;
    }
    // The summary reads bare names from kRecordsDataset at whatever row runMaster left current.
    if (summary) {
        m_bandDataset = kRecordsDataset;
        if (Status st = place(summary); !st)
            return st;
    }
    return finishPage();
}

// Resets the per-pass state so a second pass starts like the first; accumulators are reset by each
// runMaster.
Status Layout::run(int totalPages)
{
    m_pages.clear();
    m_totalPages = totalPages;
    m_row = 0;
    m_current.clear();
    m_rowsDone = 0;
    m_rowsTotal = 0;
    // Only kRecordsDataset's row count is the progress total, matched case-insensitively.
    for (auto it = m_data.datasets.begin(); it != m_data.datasets.end(); ++it) {
        if (it.key().compare(kRecordsDataset, Qt::CaseInsensitive) == 0 && it.value())
            m_rowsTotal = it.value()->rowCount();
    }
    for (int i = 0; i < m_tpl.pages.size(); ++i) {
        if (Status st = runPage(m_tpl.pages[i], i); !st)
            return st;
    }
    return {};
}

} // namespace

// Only compiles: with empty data nothing is laid out, so this reports syntax and band errors only.
Status ReportEngine::check(const ReportTemplate &tpl)
{
    ReportData none;
    Layout layout(tpl, none);
    return layout.compile();
}

Result<PreparedReport> ReportEngine::prepare(const ReportTemplate &tpl, const ReportData &data)
{
    PreparedReport prepared;
    // The report owns its own copy and the layout runs over it, so the items' object pointers
    // point into prepared.source.
    auto copy = std::make_shared<ReportTemplate>(tpl);
    prepared.source = copy;
    prepared.title = tpl.title;
    ReportDataSource *main = nullptr;
    for (auto it = data.datasets.begin(); it != data.datasets.end(); ++it) {
        if (it.key().compare(kRecordsDataset, Qt::CaseInsensitive) == 0)
            main = it.value();
    }
    // Nothing is printed for an empty dataset.
    if (!tpl.printIfEmpty && (!main || main->rowCount() == 0)) {
        if (Status st = check(tpl); !st)
            return st.error();
        return prepared;
    }
    Layout layout(*copy, data);
    if (Status st = layout.compile(); !st)
        return st.error();
    // The first pass runs with TOTALPAGES 0 only to count pages; the second gives that count to
    // the expressions.
    if (layout.usesTotalPages()) {
        if (Status st = layout.run(0); !st)
            return st.error();
        const int total = int(layout.takePages().size());
        if (Status st = layout.run(total); !st)
            return st.error();
    } else if (Status st = layout.run(0); !st) {
        return st.error();
    }
    prepared.pages = layout.takePages();
    return prepared;
}

// Coordinates are multiplied by 10 and no transform is set here, so the painter works in tenths of
// a millimetre, the unit of fontOf.
void paintPage(QPainter &painter, const PreparedPage &page)
{
    // Pens and fonts change only when they differ from the last item's.
    QHash<const ReportObject *, QImage> images;
    QColor penColor;
    double penWidth = -1;
    const ReportFont *lastFont = nullptr;
    for (const PreparedItem &item : page.items) {
        const ReportObject &o = *item.object;
        const QRectF r(item.rect.x() * 10,
                       item.rect.y() * 10,
                       item.rect.width() * 10,
                       item.rect.height() * 10);
        // A pen is at least 1 unit (0.1 mm) wide, even for a frame width of 0.
        const double width = std::max(1.0, o.frameWidth * 10);
        if (o.color != penColor || width != penWidth) {
            QPen pen(o.color);
            pen.setWidthF(width);
            painter.setPen(pen);
            penColor = o.color;
            penWidth = width;
        }
        switch (o.kind) {
        case ObjectKind::Text: {
            if (o.frame) {
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            if (item.text.isEmpty())
                break;
            // Fonts are compared by value; lastFont points into the template object, which lives
            // as long as the page's report source.
            if (!lastFont || !(*lastFont == o.font)) {
                painter.setFont(fontOf(o.font));
                lastFont = &o.font;
            }
            // The text is inset by 0.5 mm on each side and 0.2 mm at the top.
            painter.drawText(r.adjusted(5, 2, -5, 0), alignFlags(o), item.text);
            break;
        }
        case ObjectKind::Line:
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ObjectKind::Rectangle:
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case ObjectKind::Ellipse:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r);
            break;
        case ObjectKind::Picture: {
            QImage image;
            if (o.field.isEmpty()) {
                // A static picture is decoded once per call per object; a field picture is decoded
                // from each item's Latin-1 text.
                auto it = images.find(&o);
                if (it == images.end())
                    it = images.insert(&o, QImage::fromData(o.picture));
                image = *it;
            } else {
                image = QImage::fromData(item.text.toLatin1());
            }
            if (!image.isNull())
                painter.drawImage(r, image);
            if (o.frame)
                painter.drawRect(r);
            break;
        }
        }
    }
}

// Searches case-insensitively from (*page, *item) inclusive, so the caller advances *item to find
// the next match. Negative starts count as 0; on failure both stay unchanged.
bool findText(const PreparedReport &report, const QString &text, int *page, int *item)
{
    if (text.isEmpty())
        return false;
    for (int p = std::max(0, *page); p < report.pages.size(); ++p) {
        const QList<PreparedItem> &items = report.pages[p].items;
        // Only the start page begins at *item; every later page is searched from its first item.
        for (int i = p == *page ? std::max(0, *item) : 0; i < items.size(); ++i) {
            if (items[i].text.contains(text, Qt::CaseInsensitive)) {
                *page = p;
                *item = i;
                return true;
            }
        }
    }
    return false;
}

} // namespace report

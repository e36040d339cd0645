#pragma once

#include "core/common/result.h"
#include "core/report/reportmodel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class Dataset;
class QPainter;

namespace report {

/// Rows a report reads: the journal's records or the history of a record.
class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    /// The value of a field (by its position in fieldNames()) in a row.
    virtual QVariant value(int row, int field) const = 0;
    /// The position of a field (case-insensitive), -1 when absent.
    int fieldIndex(const QString &name) const;
};

/// The rows of a dataset of the data module, as its filter shows them.
class DatasetSource : public ReportDataSource
{
public:
    explicit DatasetSource(const Dataset *dataset);
    QStringList fieldNames() const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;

private:
    const Dataset *m_dataset;
};

/// Rows held in memory (tests, benchmarks, the command line).
class MemorySource : public ReportDataSource
{
public:
    MemorySource(QStringList fields, QList<QVariantList> rows);
    QStringList fieldNames() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override;
    void setRows(QList<QVariantList> rows) { m_rows = std::move(rows); }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

/// What a report runs over: the two datasets it may use and the program's
/// callbacks.
struct ReportData
{
    /// "DM.GRQuery" and "DM.HistoryQ"; any other dataset is refused.
    QMap<QString, ReportDataSource *> datasets;
    /// Called when the master band moves to a record, before its history
    /// rows are printed: the program re-opens the history of that record.
    std::function<void(int masterRow)> masterRecordChanged;
    /// Values of names the report does not know itself (STARTDATE, ENDDATE).
    /// False leaves the name unknown.
    std::function<bool(const QString &name, QVariant *value)> valueRequest;
    /// Progress while a report is prepared: rows done of all; false cancels.
    std::function<bool(int done, int total)> progress;
};

/// One object placed on a prepared page.
struct PreparedItem
{
    QRectF rect; ///< mm on the page
    QString text; ///< the text of a text object with its expressions evaluated
    const ReportObject *object = nullptr; ///< the template object (kind, font, frame...)
    int row = 0; ///< the placed band it belongs to (numbered through the report)
    BandKind band = BandKind::MasterData;
    bool hasNumber = false; ///< a text of one expression whose value is a number
    double number = 0;
};

struct PreparedPage
{
    QSizeF size; ///< mm
    QList<PreparedItem> items;
};

/// A report laid out on pages, ready for preview, printing and export.
struct PreparedReport
{
    /// The template the items refer to.
    std::shared_ptr<const ReportTemplate> source;
    QString title;
    QList<PreparedPage> pages;

    /// The bytes the prepared pages take in memory (approximately).
    qint64 memoryBytes() const;
};

/// Lays a report template out over its data: bands are placed one below the
/// other; a band that does not fit in what is left of a page goes to the top
/// of the next page, after its page header and column header; group headers
/// and footers surround the rows of each group; aggregates in footers cover
/// the rows since their group (or data band, page, report) began, those in a
/// group header the whole group it opens. When a text
/// uses TOTALPAGES the report is laid out twice.
class ReportEngine
{
public:
    /// Checks every expression of the template: an error names the object
    /// (or band) and the text.
    static Status check(const ReportTemplate &tpl);
    /// Prepares the report. An error names the object and the expression;
    /// a cancelled preparation gives the error "Построение отчета прервано".
    static Result<PreparedReport> prepare(const ReportTemplate &tpl, const ReportData &data);
};

/// Paints a prepared page; the painter's unit is 0.1 mm.
void paintPage(QPainter &painter, const PreparedPage &page);

/// Finds a text on the pages: the first (page, item) at or after (page,
/// item) whose text contains it, case-insensitively; false when none.
bool findText(const PreparedReport &report, const QString &text, int *page, int *item);

} // namespace report

/*
 * Maps band and object kinds to the names stored in templates and to the captions the designer
 * shows, using two constant tables that are searched linearly. It also implements the band lookups
 * of ReportTemplate and the dataset lists of ReportDictionary. Name lookups ignore case, and a
 * kind absent from its table yields an empty string.
 */
#include "core/report/reportmodel.h"

namespace report {

namespace {
struct BandKindInfo
{
    BandKind kind;
    const char *name;
    const char16_t *caption;
};

// The order of this table is the order allBandKinds returns. Each entry pairs a kind with its
// stored name and its caption.
const BandKindInfo kBandKinds[] = {
    {BandKind::ReportTitle, "bkReportTitle", u"Заголовок отчета"},
    {BandKind::ReportSummary, "bkReportSummary", u"Подвал отчета"},
    {BandKind::PageHeader, "bkPageHeader", u"Заголовок страницы"},
    {BandKind::PageFooter, "bkPageFooter", u"Подвал страницы"},
    {BandKind::ColumnHeader, "bkColumnHeader", u"Заголовок колонки"},
    {BandKind::ColumnFooter, "bkColumnFooter", u"Подвал колонки"},
    {BandKind::MasterHeader, "bkMasterHeader", u"Заголовок данных"},
    {BandKind::MasterData, "bkMasterData", u"Данные"},
    {BandKind::MasterFooter, "bkMasterFooter", u"Подвал данных"},
    {BandKind::DetailData, "bkDetailData", u"Данные истории"},
    {BandKind::GroupHeader, "bkGroupHeader", u"Заголовок группы"},
    {BandKind::GroupFooter, "bkGroupFooter", u"Подвал группы"},
    {BandKind::Child, "bkChild", u"Дочерняя полоса"},
};

struct ObjectKindInfo
{
    ObjectKind kind;
    const char *className;
};

const ObjectKindInfo kObjectKinds[] = {
    {ObjectKind::Text, "TJRepText"},
    {ObjectKind::Line, "TJRepLine"},
    {ObjectKind::Rectangle, "TJRepRect"},
    {ObjectKind::Ellipse, "TJRepShape"},
    {ObjectKind::Picture, "TJRepPicture"},
};
} // namespace

QString bandKindName(BandKind kind)
{
    for (const auto &i : kBandKinds) {
        if (i.kind == kind)
            return QString::fromLatin1(i.name);
    }
    return {};
}

// Compares without regard to case, so "BKMASTERDATA" also gives MasterData. On no match, *kind is
// left untouched and false is returned.
bool bandKindFromName(const QString &name, BandKind *kind)
{
    for (const auto &i : kBandKinds) {
        if (name.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0) {
            *kind = i.kind;
            return true;
        }
    }
    return false;
}

QString bandKindCaption(BandKind kind)
{
    for (const auto &i : kBandKinds) {
        if (i.kind == kind)
            return QString::fromUtf16(i.caption);
    }
    return {};
}

QList<BandKind> allBandKinds()
{
    QList<BandKind> kinds;
    for (const auto &i : kBandKinds)
        kinds.append(i.kind);
    return kinds;
}

QString objectClassName(ObjectKind kind)
{
    for (const auto &i : kObjectKinds) {
        if (i.kind == kind)
            return QString::fromLatin1(i.className);
    }
    return {};
}

bool objectKindFromClass(const QString &className, ObjectKind *kind)
{
    for (const auto &i : kObjectKinds) {
        if (className.compare(QLatin1String(i.className), Qt::CaseInsensitive) == 0) {
            *kind = i.kind;
            return true;
        }
    }
    return false;
}

// The pointers point into the pages' band lists, so they hold only while the template's pages and
// bands are not changed.
QList<const ReportBand *> ReportTemplate::allBands() const
{
    QList<const ReportBand *> bands;
    for (const ReportPage &p : pages) {
        for (const ReportBand &b : p.bands)
            bands.append(&b);
    }
    return bands;
}

// Pages are searched in order and the first band with that name is returned, so a band of the same
// name on a later page is never reached.
const ReportBand *ReportTemplate::band(const QString &bandName) const
{
    for (const ReportPage &p : pages) {
        for (const ReportBand &b : p.bands) {
            if (b.name.compare(bandName, Qt::CaseInsensitive) == 0)
                return &b;
        }
    }
    return nullptr;
}

// Reuses the const lookup. Casting the result back is allowed by the language because this
// template itself is not const.
ReportBand *ReportTemplate::band(const QString &bandName)
{
    return const_cast<ReportBand *>(std::as_const(*this).band(bandName));
}

// Rebuilds the list from scratch, so a second call gives the same result. The two kept names are
// compared exactly, including case.
void ReportDictionary::restrictDatasets()
{
    disabledDatasets.clear();
    for (const QString &d : std::as_const(datasets)) {
        if (d != kRecordsDataset && d != kHistoryDataset)
            disabledDatasets.append(d);
    }
}

QStringList ReportDictionary::enabledDatasets() const
{
    QStringList enabled;
    for (const QString &d : datasets) {
        if (!disabledDatasets.contains(d))
            enabled.append(d);
    }
    return enabled;
}

} // namespace report

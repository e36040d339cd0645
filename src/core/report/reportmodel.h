#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

/// The report templates of the journals: pages of bands of objects, laid out
/// over the journal's records by ReportEngine. Lengths are millimetres.
namespace report {

/// The version of the template layout written by saveTemplate; a stream of a
/// later version is refused rather than misread.
inline constexpr int kTemplateFormatVersion = 1;

/// The two datasets a report may use: the journal's records and the history
/// of the current record.
inline const QString kRecordsDataset = QStringLiteral("DM.GRQuery");
inline const QString kHistoryDataset = QStringLiteral("DM.HistoryQ");

enum class BandKind {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    ColumnHeader,
    ColumnFooter,
    MasterHeader,
    MasterData,
    MasterFooter,
    DetailData, ///< rows of the history of each record of the master band
    GroupHeader,
    GroupFooter,
    Child,
};

/// The stored name of a band kind ("bkMasterData") and back.
QString bandKindName(BandKind kind);
bool bandKindFromName(const QString &name, BandKind *kind);
/// The caption the designer shows ("Данные 1 уровня").
QString bandKindCaption(BandKind kind);
QList<BandKind> allBandKinds();

enum class ObjectKind {
    Text,
    Line,
    Rectangle,
    Ellipse, ///< the shape object
    Picture,
};

QString objectClassName(ObjectKind kind);
bool objectKindFromClass(const QString &className, ObjectKind *kind);

/// Horizontal alignment of a text object.
enum class HAlign { Left, Center, Right };

struct ReportFont
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; ///< points
    bool bold = false;
    bool italic = false;
    bool operator==(const ReportFont &) const = default;
};

/// One object of a band; its rectangle is relative to the band's top left.
struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect; ///< mm, relative to the band
    /// Text: literal text with expressions in square brackets ("Итого: [COUNT()]").
    QString text;
    /// How the value of an expression is shown: a number pattern ("0.00",
    /// "#,##0") or a date pattern ("dd.mm.yyyy hh:nn"); empty for as it is.
    QString displayFormat;
    ReportFont font;
    HAlign align = HAlign::Left;
    bool frame = false; ///< a frame around the object
    double frameWidth = 0.2; ///< mm
    bool wordWrap = true;
    bool stretch = false; ///< the object grows to hold its text (and the band with it)
    QColor color = Qt::black;
    /// Picture: the image bytes (PNG, JPEG...) or, when `field` is set, the
    /// field that holds them.
    QByteArray picture;
    QString field;
    bool operator==(const ReportObject &) const = default;
};

struct ReportBand
{
    BandKind kind = BandKind::MasterData;
    QString name;
    double top = 0; ///< mm, the band's place on the design page
    double height = 10; ///< mm
    bool stretch = false; ///< the band grows with its stretching objects
    QString visibleExpression; ///< empty: always shown
    QString dataset; ///< data bands: "DM.GRQuery" or "DM.HistoryQ"
    QString filter; ///< data bands: rows for which it is false are skipped
    QString groupCondition; ///< group headers: a new group begins when its value changes
    QString childBand; ///< the name of a child band printed right after this one
    QList<ReportObject> objects;
    bool operator==(const ReportBand &) const = default;
};

struct ReportPage
{
    QString name;
    QSizeF size {210, 297}; ///< mm, portrait
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    QList<ReportBand> bands;

    /// The paper size with the orientation applied.
    QSizeF paperSize() const { return landscape ? QSizeF(size.height(), size.width()) : size; }
    bool operator==(const ReportPage &) const = default;
};

/// A report variable of the data dictionary: a name and the expression of its value.
struct ReportVariable
{
    QString name;
    QString expression;
    bool operator==(const ReportVariable &) const = default;
};

struct ReportTemplate
{
    QString name = QStringLiteral("Report");
    QString title = QStringLiteral(u"Отчет");
    /// Nothing is printed when the main dataset has no rows.
    bool printIfEmpty = false;
    QList<ReportVariable> variables;
    QList<ReportPage> pages;
    bool operator==(const ReportTemplate &) const = default;

    /// Every band of every page.
    QList<const ReportBand *> allBands() const;
    /// A band by name (case-insensitive), or null.
    const ReportBand *band(const QString &bandName) const;
    ReportBand *band(const QString &bandName);
};

/// The data dictionary of a report: the datasets the engine can see and
/// those the designer must not offer.
struct ReportDictionary
{
    QStringList datasets; ///< every dataset the engine sees
    QStringList disabledDatasets;

    /// Disables every dataset but "DM.GRQuery" and "DM.HistoryQ".
    void restrictDatasets();
    /// The datasets not disabled, in order.
    QStringList enabledDatasets() const;
};

} // namespace report

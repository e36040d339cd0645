/*
 * Converts a report template to a tree of named components (report, then pages, then bands, then
 * objects), each carrying typed properties, and back again. Templates go to bytes through the dfm
 * binary writer. Those bytes are stored in the database as a report form or written to a file.
 * Reading reverses the conversion and checks each class name and the format version, and the first
 * error stops the whole read. A separate dictionary file holds the enabled datasets and the
 * variables in the dfm text form.
 */
#include "core/report/reportstorage.h"

#include "core/dfm/binarystream.h"
#include "core/dfm/component.h"
#include "core/dfm/textstream.h"
#include "core/storedforms/tdbstream.h"

#include <QFile>
#include <QSaveFile>

namespace report {

namespace {

using dfm::Component;
using dfm::Value;

const QString kReportClass = QStringLiteral("TJReport");
const QString kPageClass = QStringLiteral("TJRepPage");
const QString kBandClass = QStringLiteral("TJRepBand");
const QString kDictionaryClass = QStringLiteral("TJRepDictionary");

// Empty strings are not written at all, so only non-empty texts appear among a component's
// properties.
void setText(Component &c, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        c.setProperty(name, Value::string(value));
}

// Unlike texts, booleans are always written, false included.
void setBool(Component &c, const QString &name, bool value)
{
    c.setProperty(name, Value::boolean(value));
}

void setNumber(Component &c, const QString &name, double value)
{
    c.setProperty(name, Value::number(value));
}

// Left and any other value are written as taLeftJustify.
QString alignName(HAlign a)
{
    switch (a) {
    case HAlign::Center:
        return QStringLiteral("taCenter");
    case HAlign::Right:
        return QStringLiteral("taRightJustify");
    default:
        return QStringLiteral("taLeftJustify");
    }
}

// Matching ignores case; an empty or unknown name reads as Left.
HAlign alignFromName(const QString &name)
{
    if (name.compare(QLatin1String("taCenter"), Qt::CaseInsensitive) == 0)
        return HAlign::Center;
    if (name.compare(QLatin1String("taRightJustify"), Qt::CaseInsensitive) == 0)
        return HAlign::Right;
    return HAlign::Left;
}

// The first character must be a letter or '_', and every character must be an ASCII letter, digit
// or '_'. Otherwise the name is replaced. For example, an object named "Итог" at index 3 is
// written as "Obj3", because its letters are above 127. The replaced name is also what a later
// load reads back.
QString safeName(const QString &name, const QString &fallback, int index)
{
    // Component names are identifiers.
    bool ok = !name.isEmpty() && (name[0].isLetter() || name[0] == QLatin1Char('_'));
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127)
            ok = false;
    }
    return ok ? name : fallback + QString::number(index);
}

std::unique_ptr<Component> objectComponent(const ReportObject &o, int index)
{
    auto c = std::make_unique<Component>(objectClassName(o.kind),
                                         safeName(o.name, QStringLiteral("Obj"), index));
    setNumber(*c, QStringLiteral("Left"), o.rect.x());
    setNumber(*c, QStringLiteral("Top"), o.rect.y());
    setNumber(*c, QStringLiteral("Width"), o.rect.width());
    setNumber(*c, QStringLiteral("Height"), o.rect.height());
    // QRgb holds alpha in its top byte, and the mask drops it. For example, opaque red 0xFFFF0000
    // is stored as 0xFF0000, which is 16711680.
    c->setProperty(QStringLiteral("Color"), Value::integer(qint64(o.color.rgb() & 0xFFFFFF)));
    // Text, format, font, alignment, wrap and stretch are written only for text objects. The
    // reader reads them for every kind and falls back to its defaults.
    if (o.kind == ObjectKind::Text) {
        setText(*c, QStringLiteral("Text"), o.text);
        setText(*c, QStringLiteral("DisplayFormat"), o.displayFormat);
        c->setProperty(QStringLiteral("Font.Name"), Value::string(o.font.family));
        setNumber(*c, QStringLiteral("Font.Size"), o.font.size);
        QStringList style;
        if (o.font.bold)
            style << QStringLiteral("fsBold");
        if (o.font.italic)
            style << QStringLiteral("fsItalic");
        c->setProperty(QStringLiteral("Font.Style"), Value::set(style));
        c->setProperty(QStringLiteral("Alignment"), Value::ident(alignName(o.align)));
        setBool(*c, QStringLiteral("WordWrap"), o.wordWrap);
        setBool(*c, QStringLiteral("Stretch"), o.stretch);
    }
    // Lines get no Frame property, but FrameWidth below is written for every kind.
    if (o.kind != ObjectKind::Line) {
        setBool(*c, QStringLiteral("Frame"), o.frame);
    }
    setNumber(*c, QStringLiteral("FrameWidth"), o.frameWidth);
    // Picture bytes are stored only when there are any. The data field name follows the empty-text
    // rule of setText.
    if (o.kind == ObjectKind::Picture) {
        if (!o.picture.isEmpty())
            c->setProperty(QStringLiteral("Picture"), Value::binary(o.picture));
        setText(*c, QStringLiteral("DataField"), o.field);
    }
    return c;
}

std::unique_ptr<Component> bandComponent(const ReportBand &b, int index)
{
    auto c
        = std::make_unique<Component>(kBandClass, safeName(b.name, QStringLiteral("Band"), index));
    c->setProperty(QStringLiteral("BandType"), Value::ident(bandKindName(b.kind)));
    setNumber(*c, QStringLiteral("Top"), b.top);
    setNumber(*c, QStringLiteral("Height"), b.height);
    setBool(*c, QStringLiteral("Stretch"), b.stretch);
    setText(*c, QStringLiteral("Visible"), b.visibleExpression);
    setText(*c, QStringLiteral("DataSet"), b.dataset);
    setText(*c, QStringLiteral("Filter"), b.filter);
    setText(*c, QStringLiteral("Condition"), b.groupCondition);
    setText(*c, QStringLiteral("Child"), b.childBand);
    // Objects become children in list order. Indexes start at 1, so a fallback name is "Obj1" for
    // the first object.
    for (int i = 0; i < b.objects.size(); ++i)
        c->addChild(objectComponent(b.objects[i], i + 1));
    return c;
}

Result<ReportObject> readObject(const Component &c)
{
    ReportObject o;
    // Any class outside the object table stops the read with an error that names both the
    // component and its class.
    if (!objectKindFromClass(c.className(), &o.kind))
        return makeError(
            QStringLiteral(u"Неизвестный объект отчета «%1: %2»").arg(c.name(), c.className()));
    const dfm::PropertyList &p = c.properties();
    o.name = c.name();
    o.rect = QRectF(p.number(u"Left"), p.number(u"Top"), p.number(u"Width"), p.number(u"Height"));
    o.color = QColor::fromRgb(QRgb(p.integer(u"Color", 0)));
    o.text = p.string(u"Text");
    o.displayFormat = p.string(u"DisplayFormat");
    // Font name, size, wrap and frame width fall back to the same values as the ReportObject
    // defaults when the property is absent.
    o.font.family = p.string(u"Font.Name", o.font.family);
    o.font.size = p.number(u"Font.Size", o.font.size);
    // Style flags are found regardless of case, so "FSBOLD" also sets bold.
    const QStringList style = p.elements(u"Font.Style");
    o.font.bold = style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive);
    o.font.italic = style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive);
    o.align = alignFromName(p.identifier(u"Alignment"));
    o.wordWrap = p.boolean(u"WordWrap", true);
    o.stretch = p.boolean(u"Stretch", false);
    o.frame = p.boolean(u"Frame", false);
    o.frameWidth = p.number(u"FrameWidth", 0.2);
    // Without a Picture property, the bytes stay empty.
    if (const Value *pic = c.property(u"Picture"))
        o.picture = pic->bytes();
    o.field = p.string(u"DataField");
    return o;
}

Result<ReportBand> readBand(const Component &c)
{
    if (c.className().compare(kBandClass, Qt::CaseInsensitive) != 0)
        return makeError(
            QStringLiteral(u"Неизвестная полоса отчета «%1: %2»").arg(c.name(), c.className()));
    ReportBand b;
    const dfm::PropertyList &p = c.properties();
    b.name = c.name();
    // A BandType that is missing or not a known stored name is an error rather than a default
    // kind.
    if (!bandKindFromName(p.identifier(u"BandType"), &b.kind))
        return makeError(QStringLiteral(u"Неизвестный вид полосы «%1» у «%2»")
                             .arg(p.identifier(u"BandType"), c.name()));
    b.top = p.number(u"Top");
    b.height = p.number(u"Height");
    b.stretch = p.boolean(u"Stretch");
    b.visibleExpression = p.string(u"Visible");
    b.dataset = p.string(u"DataSet");
    b.filter = p.string(u"Filter");
    b.groupCondition = p.string(u"Condition");
    b.childBand = p.string(u"Child");
    // The first object that fails to read aborts the whole band, and its error is passed up.
    for (int i = 0; i < c.childCount(); ++i) {
        auto o = readObject(*c.childAt(i));
        if (!o)
            return o.error();
        b.objects.append(*o);
    }
    return b;
}

std::unique_ptr<Component> templateComponent(const ReportTemplate &tpl)
{
    auto root = std::make_unique<Component>(kReportClass,
                                            safeName(tpl.name, QStringLiteral("Report"), 1));
    // The version is written so that loadTemplate can refuse streams from a later layout.
    root->setProperty(QStringLiteral("FormatVersion"), Value::integer(kTemplateFormatVersion));
    setText(*root, QStringLiteral("Title"), tpl.title);
    setBool(*root, QStringLiteral("PrintIfEmpty"), tpl.printIfEmpty);
    // Each variable is stored as one "name=expression" string. The reader splits at the first '=',
    // so an expression may itself contain '='.
    if (!tpl.variables.isEmpty()) {
        QList<Value> items;
        for (const ReportVariable &v : tpl.variables)
            items.append(Value::string(v.name + QLatin1Char('=') + v.expression));
        root->setProperty(QStringLiteral("Variables"), Value::list(items));
    }
    for (int i = 0; i < tpl.pages.size(); ++i) {
        const ReportPage &page = tpl.pages[i];
        auto pc = std::make_unique<Component>(kPageClass,
                                              safeName(page.name, QStringLiteral("Page"), i + 1));
        // The paper size is stored unrotated, with the orientation kept separately; paperSize
        // applies the rotation only when the template is used.
        setNumber(*pc, QStringLiteral("PaperWidth"), page.size.width());
        setNumber(*pc, QStringLiteral("PaperHeight"), page.size.height());
        pc->setProperty(QStringLiteral("Orientation"),
                        Value::ident(page.landscape ? QStringLiteral("poLandscape")
                                                    : QStringLiteral("poPortrait")));
        setNumber(*pc, QStringLiteral("LeftMargin"), page.marginLeft);
        setNumber(*pc, QStringLiteral("TopMargin"), page.marginTop);
        setNumber(*pc, QStringLiteral("RightMargin"), page.marginRight);
        setNumber(*pc, QStringLiteral("BottomMargin"), page.marginBottom);
        for (int b = 0; b < page.bands.size(); ++b)
            pc->addChild(bandComponent(page.bands[b], b + 1));
        root->addChild(std::move(pc));
    }
    return root;
}

} // namespace

Result<QByteArray> saveTemplate(const ReportTemplate &tpl)
{
    return dfm::writeBinary(*templateComponent(tpl));
}

Result<ReportTemplate> loadTemplate(const QByteArray &bytes)
{
    auto root = dfm::readBinary(bytes);
    // A stream the binary reader cannot parse is reported with the reader's own message attached.
    if (!root)
        return makeError(QStringLiteral(u"Отчет не читается"), root.error().text());
    const Component &r = **root;
    if (r.className().compare(kReportClass, Qt::CaseInsensitive) != 0)
        return makeError(QStringLiteral(u"Это не отчет: корневой объект «%1»").arg(r.className()));
    const qint64 version = r.properties().integer(u"FormatVersion", 0);
    // A missing FormatVersion reads as 0 and is refused. With kTemplateFormatVersion at 1, a
    // stream written as version 2 is refused too.
    if (version < 1 || version > kTemplateFormatVersion)
        return makeError(
            QStringLiteral(u"Отчет записан в формате версии %1, программа читает версии до %2")
                .arg(version)
                .arg(kTemplateFormatVersion));
    ReportTemplate tpl;
    tpl.name = r.name();
    tpl.title = r.properties().string(u"Title");
    tpl.printIfEmpty = r.properties().boolean(u"PrintIfEmpty");
    if (const Value *vars = r.property(u"Variables")) {
        for (const Value &item : vars->listItems()) {
            const QString line = item.toString();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // An entry with no '=' or with '=' first (an empty name) is skipped silently. For
            // example, "Total=A=B" gives the name "Total" and the expression "A=B".
            if (eq <= 0)
                continue;
            tpl.variables.append({line.left(eq), line.mid(eq + 1)});
        }
    }
    for (int i = 0; i < r.childCount(); ++i) {
        const Component &pc = *r.childAt(i);
        // Every child of the root must be a page, and any other class aborts the load.
        if (pc.className().compare(kPageClass, Qt::CaseInsensitive) != 0)
            return makeError(QStringLiteral(u"Неизвестная страница отчета «%1: %2»")
                                 .arg(pc.name(), pc.className()));
        ReportPage page;
        const dfm::PropertyList &p = pc.properties();
        page.name = pc.name();
        // These defaults match ReportPage, so a page without these properties loads as portrait A4
        // with 10 mm margins.
        page.size = QSizeF(p.number(u"PaperWidth", 210), p.number(u"PaperHeight", 297));
        page.landscape = p.identifier(u"Orientation")
                             .compare(QLatin1String("poLandscape"), Qt::CaseInsensitive)
                         == 0;
        page.marginLeft = p.number(u"LeftMargin", 10);
        page.marginTop = p.number(u"TopMargin", 10);
        page.marginRight = p.number(u"RightMargin", 10);
        page.marginBottom = p.number(u"BottomMargin", 10);
        for (int b = 0; b < pc.childCount(); ++b) {
            auto band = readBand(*pc.childAt(b));
            if (!band)
                return band.error();
            page.bands.append(*band);
        }
        tpl.pages.append(page);
    }
    return tpl;
}

Status
storeReport(Connection &db, const QString &path, const QString &name, const ReportTemplate &tpl)
{
    auto bytes = saveTemplate(tpl);
    if (!bytes)
        return bytes.error();
    TDBStream stream;
    stream.write(*bytes);
    // The serialized bytes are saved under this path and name with the report form kind.
    return stream.SaveForm(db, path, name, FormKind::Report);
}

Result<std::optional<ReportTemplate>>
loadStoredReport(Connection &db, const QString &path, const QString &name)
{
    TDBStream stream;
    if (Status st = stream.LoadForm(db, path, name, FormKind::Report); !st)
        return st.error();
    // No stored bytes returns an empty optional, which callers can tell apart from a read error.
    if (stream.size() == 0)
        return std::optional<ReportTemplate>();
    auto tpl = loadTemplate(stream.data());
    if (!tpl)
        return tpl.error();
    return std::optional<ReportTemplate>(*tpl);
}

namespace {
Status writeFile(const QString &fileName, const QByteArray &data)
{
    QSaveFile f(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName),
                         f.errorString());
    return {};
}
} // namespace

Status saveTemplateFile(const QString &fileName, const ReportTemplate &tpl)
{
    auto bytes = saveTemplate(tpl);
    if (!bytes)
        return bytes.error();
    return writeFile(fileName, *bytes);
}

Result<ReportTemplate> loadTemplateFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral(u"Не удалось открыть файл %1").arg(fileName),
                         f.errorString());
    return loadTemplate(f.readAll());
}

// Writes the dictionary in the dfm text form. Only the enabled datasets are written, in their
// order. The DataSets and Variables lists are written even when empty, unlike the template's
// Variables.
Status saveDictionaryFile(const QString &fileName,
                          const ReportTemplate &tpl,
                          const ReportDictionary &dictionary)
{
    Component root(kDictionaryClass, QStringLiteral("Dictionary"));
    root.setProperty(QStringLiteral("FormatVersion"), Value::integer(kTemplateFormatVersion));
    QList<Value> datasets;
    for (const QString &d : dictionary.enabledDatasets())
        datasets.append(Value::string(d));
    root.setProperty(QStringLiteral("DataSets"), Value::list(datasets));
    QList<Value> vars;
    for (const ReportVariable &v : tpl.variables)
        vars.append(Value::string(v.name + QLatin1Char('=') + v.expression));
    root.setProperty(QStringLiteral("Variables"), Value::list(vars));
    auto text = dfm::writeText(root);
    if (!text)
        return text.error();
    return writeFile(fileName, *text);
}

} // namespace report

/*
 * Turns a prepared report into bytes and back, with thin wrappers that write and read those bytes
 * through a file. Saving writes a magic tag and a format version, then the template as
 * saveTemplate produces it, the title, and each page with its items. An item names its template
 * object by its position in the flat pages, bands, objects list that objectsOf builds, so saving
 * and loading must walk the template in the same order. Loading first rebuilds the template from
 * its embedded bytes, builds the same list from that copy and turns each stored position back into
 * a pointer into the copy, which the report then owns through its source. Picture-field bytes pass
 * through Latin-1 one byte per character; every other text goes through Windows-1251.
 */
#include "core/report/preparedfile.h"

#include "core/codec/cp1251.h"
#include "core/report/reportstorage.h"

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QSaveFile>

namespace report {

namespace {

// The four bytes that open every file; loadPreparedReport rejects any input that does not start
// with them.
constexpr char kMagic[4] = {'J', 'P', 'R', 'P'};
// Written right after the magic; the loader refuses 0 and every value above this one with the same
// message.
constexpr quint32 kPreparedVersion = 1;
/// Sanity limits: a damaged count never makes the reader allocate wildly.
constexpr quint32 kMaxPages = 1000000;
// Applies to each page separately and is checked before that page's item loop starts.
constexpr quint32 kMaxItems = 10000000;

/// The template's objects in one order (pages, bands, objects), so an item
/// can name its object by position.
QList<const ReportObject *> objectsOf(const ReportTemplate &tpl)
{
    // The pointers point into tpl's own lists, so they are only valid while tpl lives and its
    // pages, bands and objects stay unchanged.
    QList<const ReportObject *> list;
    for (const ReportPage &page : tpl.pages) {
        for (const ReportBand &band : page.bands) {
            for (const ReportObject &o : band.objects)
                list.append(&o);
        }
    }
    return list;
}

// Such an item carries image bytes in its text, one byte per Latin-1 character, so it skips the
// Windows-1251 check and encoding in both directions.
bool isPictureField(const ReportObject &o)
{
    return o.kind == ObjectKind::Picture && !o.field.isEmpty();
}

// Every failure after the magic and version check shares this prefix; what names the part that
// failed, such as a page number or the template's own error.
Error damaged(const QString &what)
{
    return makeError(QStringLiteral(u"Файл готового отчета поврежден: %1").arg(what));
}

} // namespace

Result<QByteArray> savePreparedReport(const PreparedReport &report)
{
    // Item objects are mapped to positions in this template, so without it no item could be
    // written.
    if (!report.source)
        return makeError(QStringLiteral(u"У отчета нет шаблона"));
    auto tplBytes = saveTemplate(*report.source);
    if (!tplBytes)
        return tplBytes.error();
    // The title is checked before encoding because cp1251::encode is only called once canEncode
    // has accepted the text.
    if (!cp1251::canEncode(report.title))
        return makeError(
            QStringLiteral(u"Заголовок отчета содержит знаки вне кодировки Windows-1251"));
    const QList<const ReportObject *> objects = objectsOf(*report.source);
    // Reverse map from object pointer to its position. With a first band of 3 objects and a second
    // of 2, the first object of the second band gets index 3.
    QHash<const ReportObject *, qint32> index;
    index.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        index.insert(objects[i], qint32(i));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The loader sets the same stream version, so values such as QRectF and the page size are read
    // back in the encoding they were written in.
    out.setVersion(QDataStream::Qt_6_0);
    out.writeRawData(kMagic, 4);
    // The header fields in exactly the order loadPreparedReport reads them: version, template
    // bytes, title bytes, page count.
    out << kPreparedVersion << *tplBytes << cp1251::encode(report.title)
        << quint32(report.pages.size());
    for (qsizetype p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        out << page.size << quint32(page.items.size());
        for (const PreparedItem &item : page.items) {
            // An item whose object is not part of report.source has no position and stops the
            // save; the page is given 1-based.
            const auto it = index.constFind(item.object);
            if (it == index.constEnd())
                return makeError(
                    QStringLiteral(u"Страница %1: объект не принадлежит шаблону отчета")
                        .arg(p + 1));
            QByteArray text;
            if (isPictureField(*item.object)) {
                text = item.text.toLatin1();
            } else if (!cp1251::canEncode(item.text)) {
                return makeError(QStringLiteral(u"Страница %1: текст «%2» содержит знаки вне "
                                                u"кодировки Windows-1251")
                                     .arg(p + 1)
                                     .arg(item.text.left(40)));
            } else {
                text = cp1251::encode(item.text);
            }
            // Each item: object position, rectangle, encoded text, row and band as qint32, then
            // hasNumber and number. The band is the BandKind value as an integer.
            out << *it << item.rect << text << qint32(item.row) << qint32(item.band)
                << item.hasNumber << item.number;
        }
    }
    return bytes;
}

Result<PreparedReport> loadPreparedReport(const QByteArray &bytes)
{
    // Fewer than 8 bytes cannot hold the magic plus the 4-byte version.
    if (bytes.size() < 8 || !bytes.startsWith(QByteArrayView(kMagic, 4)))
        return makeError(QStringLiteral(u"Это не файл готового отчета"));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    in.skipRawData(4);
    quint32 version = 0;
    in >> version;
    if (version > kPreparedVersion || version == 0)
        return makeError(
            QStringLiteral(
                u"Файл готового отчета записан более новой версией программы (формат %1)")
                .arg(version));
    QByteArray tplBytes, title;
    quint32 pageCount = 0;
    in >> tplBytes >> title >> pageCount;
    // A truncated stream leaves status not Ok, so one check after reading the whole header covers
    // every field of it.
    if (in.status() != QDataStream::Ok)
        return damaged(QStringLiteral(u"заголовок"));
    auto tpl = loadTemplate(tplBytes);
    if (!tpl)
        return damaged(tpl.error().message);
    // Checked before report.pages.reserve, so a damaged count cannot request a huge allocation.
    if (pageCount > kMaxPages)
        return damaged(QStringLiteral(u"число страниц %1").arg(pageCount));

    PreparedReport report;
    // The template goes into the shared pointer before objectsOf runs, so item pointers refer to
    // the copy the report keeps and not to a temporary.
    auto source = std::make_shared<ReportTemplate>(std::move(*tpl));
    report.source = source;
    report.title = cp1251::decode(title);
    const QList<const ReportObject *> objects = objectsOf(*source);
    report.pages.reserve(pageCount);
    for (quint32 p = 0; p < pageCount; ++p) {
        PreparedPage page;
        quint32 itemCount = 0;
        in >> page.size >> itemCount;
        if (in.status() != QDataStream::Ok || itemCount > kMaxItems)
            return damaged(QStringLiteral(u"страница %1").arg(p + 1));
        // The reservation is capped, so a truncated file that claims 10000000 items does not
        // allocate for all of them at once; the list still grows past 100000 as real items are
        // read.
        page.items.reserve(std::min<quint32>(itemCount, 100000));
        for (quint32 i = 0; i < itemCount; ++i) {
            qint32 object = -1, row = 0, band = 0;
            QByteArray text;
            PreparedItem item;
            in >> object >> item.rect >> text >> row >> band >> item.hasNumber >> item.number;
            if (in.status() != QDataStream::Ok)
                return damaged(QStringLiteral(u"страница %1").arg(p + 1));
            // The object position must fall inside the rebuilt list and the band must lie in the
            // BandKind range from ReportTitle to Child before either is converted.
            if (object < 0 || object >= objects.size() || band < int(BandKind::ReportTitle)
                || band > int(BandKind::Child))
                return damaged(QStringLiteral(u"страница %1, объект %2").arg(p + 1).arg(i + 1));
            item.object = objects[object];
            // The same test as in saving decides the decoding, and it is applied to the object the
            // stored position selects.
            item.text
                = isPictureField(*item.object) ? QString::fromLatin1(text) : cp1251::decode(text);
            item.row = row;
            item.band = BandKind(band);
            page.items.append(std::move(item));
        }
        report.pages.append(std::move(page));
    }
    // Bytes left over after the last page also count as damage, so only input that is consumed
    // exactly is accepted.
    if (!in.atEnd())
        return damaged(QStringLiteral(u"лишние данные в конце"));
    return report;
}

Status savePreparedFile(const QString &fileName, const PreparedReport &report)
{
    auto bytes = savePreparedReport(report);
    if (!bytes)
        return bytes.error();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file untouched.
    QSaveFile file(fileName);
    // A short write counts as a failure just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return makeError(
            QStringLiteral(u"Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    return {};
}

Result<PreparedReport> loadPreparedFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(
            QStringLiteral(u"Не удалось открыть файл %1: %2").arg(fileName, file.errorString()));
    // The whole file is read at once; a short read shows up as truncated data in
    // loadPreparedReport.
    return loadPreparedReport(file.readAll());
}

} // namespace report

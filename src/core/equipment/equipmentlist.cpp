/*
 * Turns column captions and rows into a tab-separated Windows-1251 text and saves it through
 * QSaveFile. line() cleans and joins one row, equipmentListText() builds the whole text, and
 * writeEquipmentList() writes it.
 */
#include "core/equipment/equipmentlist.h"

#include "core/codec/cp1251.h"

#include <QSaveFile>

namespace {

QString line(const QStringList &cells)
{
    QStringList clean;
    clean.reserve(cells.size());
    // Each cell is taken by value, so blanking its tabs and line breaks leaves the caller's list
    // untouched.
    for (QString c : cells) {
        for (QChar &ch : c) {
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                ch = QLatin1Char(' ');
        }
        clean << c;
    }
    return clean.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
}

} // namespace

QByteArray equipmentListText(const QStringList &captions, const QList<QStringList> &rows)
{
    // The extra CR LF makes the empty line after the captions: {"A","B"} gives "A\tB\r\n\r\n"
    // before the first row.
    QString text = line(captions) + QStringLiteral("\r\n");
    for (const QStringList &r : rows)
        text += line(r);
    return cp1251::encode(text);
}

Status writeEquipmentList(const QString &fileName,
                          const QStringList &captions,
                          const QList<QStringList> &rows)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName),
                         file.errorString());
    const QByteArray bytes = equipmentListText(captions, rows);
    // On a short write or a failed commit the error is returned without committing, so QSaveFile
    // leaves any existing file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName),
                         file.errorString());
    return {};
}

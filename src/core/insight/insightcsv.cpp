/*
 * Writes a table as CSV with ";" separators and CR LF line ends. A field holding a separator, a
 * quote or a line break is wrapped in quotes, with inner quotes doubled: a"b becomes "a""b".
 */
#include "core/insight/insightcsv.h"

namespace insight {

QString csvText(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(';');
            QString field = row[i];
            if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"'))
                || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
                field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                field = QLatin1Char('"') + field + QLatin1Char('"');
            }
            out += field;
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

} // namespace insight

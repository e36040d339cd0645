#pragma once

#include <QLocale>
#include <QString>

namespace forms {

/// A number in a display format as the grids' summaries store it
/// (`SummaryFooterFormat`, "Сумма=0.00", "(Количество=0)"): up to three
/// sections separated by ";" (positive; negative; zero); in a section "0"
/// is a digit always shown, "#" a digit shown when significant, "." the
/// decimal separator, "," (among the integer digits) groups thousands, text
/// between quotes and every other character is shown as written. The number
/// is rounded to the decimals the section allows. The separators are the
/// locale's. An empty format gives the shortest text of the number.
QString formatFloat(const QString &format, double value, const QLocale &locale = QLocale::system());

} // namespace forms

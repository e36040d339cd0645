/*
 * Measures a header section's title in the header's font plus the style's header margin on both
 * sides, and grows any section narrower than that.
 */
#include "ui/widgets/headertitles.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

int headerTitleWidth(const QHeaderView *header, int section)
{
    if (!header->model())
        return 0;
    // The title is the model's DisplayRole header text for the header's orientation.
    const QString title = header->model()->headerData(section, header->orientation()).toString();
    if (title.isEmpty())
        return 0;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Example: a title 60 pixels wide with a 4-pixel margin needs 68.
    return QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin;
}

void widenToTitles(QHeaderView *header)
{
    for (int s = 0; s < header->count(); ++s) {
        const int need = headerTitleWidth(header, s);
        if (header->sectionSize(s) < need)
            header->resizeSection(s, need);
    }
}

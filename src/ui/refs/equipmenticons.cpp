/*
 * Draws a list of eight 16×16 icons, one per colour in the table, each a rounded box with a white
 * bar. The drawing happens once, on first use, and the static local keeps the list for the
 * program's lifetime and returns it by reference.
 */
#include "ui/refs/equipmenticons.h"

#include <QPainter>
#include <QPixmap>

const QList<QIcon> &equipmentIcons()
{
    static const QList<QIcon> icons = [] {
        const QColor colours[] = {QColor(0x1f, 0x4e, 0x9c),
                                  QColor(0x2e, 0x8b, 0x57),
                                  QColor(0xc0, 0x7a, 0x12),
                                  QColor(0x8e, 0x24, 0xaa),
                                  QColor(0xb0, 0x30, 0x30),
                                  QColor(0x20, 0x70, 0x80),
                                  QColor(0x6d, 0x6d, 0x2a),
                                  QColor(0x55, 0x55, 0x55)};
        QList<QIcon> list;
        for (const QColor &c : colours) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(c.darker(140));
            p.setBrush(c);
            p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
            p.setPen(Qt::white);
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            // The painter is ended before the pixmap is copied into the icon, so all drawing has
            // been applied.
            p.end();
            list << QIcon(pm);
        }
        return list;
    }();
    return icons;
}

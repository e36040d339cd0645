/*
 * Supplies the workspace colour and paints the mode-button glyphs. modeIcon paints on a fresh
 * transparent 40 by 40 pixmap with antialiasing and picks one of four private painters by mode.
 * Each painter sets its own pen and brush before drawing, so the painters share nothing but the
 * QPainter. All glyph coordinates lie inside the 40-pixel square.
 */
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace theme {

QColor workspaceColor()
{
    return QColor(0x5f, 0x6f, 0x82);
}

namespace {

void drawTree(QPainter &p)
{
    // The white lines are drawn before the boxes, so the boxes cover the line ends: the trunk at x
    // 12 starts inside the top box, and both branches end at x 22, where the right boxes begin.
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(12, 12, 12, 32);
    p.drawLine(12, 20, 22, 20);
    p.drawLine(12, 32, 22, 32);
    p.setBrush(QColor(0xff, 0xd2, 0x6a));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.drawRect(5, 4, 14, 10);
    // This one brush fills both right-hand boxes.
    p.setBrush(QColor(0xa8, 0xd8, 0xff));
    p.drawRect(22, 15, 14, 10);
    p.drawRect(22, 27, 14, 10);
}

void drawBook(QPainter &p)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0x3c, 0x8d, 0x5a));
    p.drawRoundedRect(8, 5, 24, 31, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(12, 9, 17, 5);
    p.setPen(QPen(Qt::white, 1.5));
    // Draws four text lines, at y 19, 23, 27 and 31, under the white label.
    for (int y = 19; y <= 31; y += 4)
        p.drawLine(13, y, 28, y);
}

void drawUsers(QPainter &p)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xf0, 0xc0, 0x90));
    p.drawEllipse(QRectF(13, 5, 14, 14));
    QPainterPath body;
    body.moveTo(6, 37);
    // The curve runs from (6,37) up and back to (34,37), and closeSubpath adds the flat base of
    // the body.
    body.cubicTo(6, 22, 34, 22, 34, 37);
    body.closeSubpath();
    p.setBrush(QColor(0x4a, 0x78, 0xc8));
    p.drawPath(body);
}

void drawDatabase(QPainter &p)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xd9, 0xe4, 0xf2));
    p.drawRect(8, 10, 24, 22);
    p.drawEllipse(QRectF(8, 27, 24, 9));
    // With no pen, this rect repaints the body colour over the body's bottom edge and the upper
    // half of the bottom ellipse, so only the lower curve stays outlined.
    p.setPen(Qt::NoPen);
    p.drawRect(9, 26, 23, 5);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    // The top ellipse is drawn after the body so that it covers the rect's top edge.
    p.drawEllipse(QRectF(8, 5, 24, 9));
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xb0, 0x30, 0x30));
    p.drawText(QRect(8, 14, 24, 14), Qt::AlignCenter, QStringLiteral("SQL"));
}

} // namespace

QIcon modeIcon(int mode)
{
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (mode) {
    case 0:
        drawTree(p);
        break;
    case 1:
        drawBook(p);
        break;
    case 2:
        drawUsers(p);
        break;
    // Any mode other than 0, 1 or 2, negative values included, gets this glyph.
    default:
        drawDatabase(p);
        break;
    }
    return QIcon(pm);
}

} // namespace theme

/*
 * Builds a work page: a zero-margin vertical layout holding a bold title label, painted white on
 * the workspace colour, above an empty body widget that takes all spare height. The label's object
 * name is the page name followed by "Title". The file also makes the flat, fixed-size tool buttons
 * that pages place in their bars.
 */
#include "ui/widgets/workpage.h"

#include "ui/widgets/theme.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

WorkPage::WorkPage(const QString &name, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_title = new QLabel(title, this);
    m_title->setObjectName(name + QStringLiteral("Title"));
    // Without auto-fill the label would not paint its Window palette colour, and the strip would
    // show the parent's background.
    m_title->setAutoFillBackground(true);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::Window, theme::workspaceColor());
    pal.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(pal);
    QFont f = m_title->font();
    f.setBold(true);
    f.setPixelSize(15);
    m_title->setFont(f);
    m_title->setMinimumHeight(26);
    m_title->setContentsMargins(0, 2, 0, 2);
    lay->addWidget(m_title);
    m_body = new QWidget(this);
    // Stretch 1 gives all extra height to the body, so the title stays at its minimum height.
    lay->addWidget(m_body, 1);
}

QToolButton *
makeToolButton(const QString &name, const QString &hint, const QIcon &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    // The button has a fixed size of 26 by 26 pixels and holds an 18-pixel icon.
    b->setFixedSize(26, 26);
    b->setIconSize(QSize(18, 18));
    return b;
}

#pragma once

#include "core/grid/gridbands.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class QTreeView;

namespace grid {

/// The strip of band captions over a grid's column header, each band over
/// its shown columns, following the header's scrolling and sizes.
class BandHeader : public QWidget
{
    Q_OBJECT
public:
    explicit BandHeader(QTreeView *view, QWidget *parent = nullptr);
    void setSpans(const QList<BandSpan> &spans);
    const QList<BandSpan> &spans() const { return m_spans; }
    /// The band caption's rectangle of a span, in this widget (empty when
    /// none of its columns is shown).
    QRect spanRect(int span) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTreeView *m_view;
    QList<BandSpan> m_spans;
};

/// The row of summaries under a grid's columns.
class SummaryFooter : public QWidget
{
    Q_OBJECT
public:
    SummaryFooter(QTreeView *view,
                  std::function<QString(int column)> text,
                  QWidget *parent = nullptr);
    /// The cell of a column's summary, in this widget.
    QRect cellRect(int column) const;
    /// Where a column's summary is drawn: its cell, widened over the empty
    /// cells beside it when the text needs more room (empty for no summary).
    QRect textRect(int column) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTreeView *m_view;
    std::function<QString(int)> m_text;
};

/// The group panel: the prompt while no column groups the rows, else a
/// button per grouping column, outermost first. A button dragged out of the
/// panel and let go ends the grouping by its column.
class GroupPanel : public QLabel
{
    Q_OBJECT
public:
    explicit GroupPanel(const QString &prompt, QWidget *parent = nullptr);
    /// The grouping columns and their captions.
    void setGroups(const QList<std::pair<int, QString>> &groups);
    const QList<std::pair<int, QString>> &groups() const { return m_groups; }
    QRect buttonRect(int position) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void groupRemoved(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<std::pair<int, QString>> m_groups;
    int m_pressed = -1;
};

} // namespace grid

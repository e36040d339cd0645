#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

/// A work page of the main window: a title strip on the workspace colour
/// above the page's own content.
class WorkPage : public QWidget
{
    Q_OBJECT
public:
    WorkPage(const QString &name, const QString &title, QWidget *parent = nullptr);
    QWidget *body() const { return m_body; }
    QLabel *titleStrip() const { return m_title; }

private:
    QLabel *m_title;
    QWidget *m_body;
};

/// A flat 24 x 24 tool button with a hint.
QToolButton *
makeToolButton(const QString &name, const QString &hint, const QIcon &icon, QWidget *parent);

#pragma once

#include "core/forms/formvalues.h"

#include <QDialog>

class QFrame;
class QListWidget;
class QPushButton;

/// The colour dialog ("Цвет"): the 16 colours of the colour table under
/// their names, then the 25 system colours from "clScrollBar" to
/// "clInfoBk", a sample, and "Дополнительные цвета" for any other colour.
class TColorDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TColorDlg(forms::FormColor start, QWidget *parent = nullptr);

    forms::FormColor color() const { return m_color; }
    QString colorName() const { return m_name; }
    /// Takes an entry of the list as the result (what a click does).
    void choose(int row);

    QListWidget *ColorList;
    QFrame *Shape1;
    QPushButton *btnMore;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void paintSample();
    forms::FormColor m_color;
    QString m_name;
};

#pragma once

#include "core/dfm/component.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class QTabWidget;
class QComboBox;

namespace formdesign {
class FormDocument;
struct RecordField;
} // namespace formdesign

/// The column type dialog ("Выберите тип столбца").
class TColTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TColTypeForm(QWidget *parent = nullptr);
    /// The position of the chosen type; a typed text not in the list counts
    /// as "Простой текст" (0).
    int typeIndex() const;
    QComboBox *ComboBox1;
};

/// The columns editor ("Столбцы/секции/итоги") of a grid: its columns
/// listed, added one by one or automatically from the journal's fields,
/// reordered and deleted. Every change is one undo step.
class TGrColumns : public QDialog
{
    Q_OBJECT
public:
    TGrColumns(formdesign::FormDocument &document, QWidget *parent = nullptr);

    /// The record fields and their captions for "Создать авт.".
    std::function<QList<formdesign::RecordField>()> recordFields;
    std::function<QString(const QString &key)> displayName;

    /// Opens the editor for a grid on a page (0 columns, 1 bands, 2 summaries).
    void openFor(dfm::Component *grid, int page);
    dfm::Component *grid() const { return m_grid; }
    /// Forgets the grid (it left the form) and hides the editor.
    void detach();
    /// The grid's columns in order.
    QList<dfm::Component *> columns() const;

    void addColumn();
    void deleteColumn();
    void moveColumn(int by);
    void clearColumns();
    void createAutomatically();

    QTabWidget *PageControl1;
    QListWidget *ColumnsList;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QPushButton *btnClear;
    QPushButton *btnAuto;

signals:
    /// A column was chosen in the list (null when none is).
    void columnChosen(dfm::Component *column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList(dfm::Component *select = nullptr);

    formdesign::FormDocument *m_doc;
    dfm::Component *m_grid = nullptr;
};

#pragma once

#include "core/dfm/component.h"
#include "core/formdesign/gridcollections.h"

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

    /// @name Bands page
    void addBand();
    void deleteBand();
    void moveBand(int by);
    /// @name Summary groups page
    void addSummaryGroup();
    void deleteSummaryGroup();
    void addSummaryItem();
    void deleteSummaryItem();
    /// What is chosen on the bands and summary pages.
    const formdesign::GridItemRef &chosenItem() const { return m_item; }

    QTabWidget *PageControl1;
    QListWidget *ColumnsList;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QPushButton *btnClear;
    QPushButton *btnAuto;
    QListWidget *BandsList;
    QPushButton *btnBandAdd;
    QPushButton *btnBandDelete;
    QPushButton *btnBandUp;
    QPushButton *btnBandDown;
    QPushButton *btnBandClear;
    QListWidget *SummaryList;
    QPushButton *btnGroupAdd;
    QPushButton *btnGroupDelete;
    QListWidget *ItemsList;
    QPushButton *btnItemAdd;
    QPushButton *btnItemDelete;

signals:
    /// A column was chosen in the list (null when none is).
    void columnChosen(dfm::Component *column);
    /// A band, summary group or summary item of the grid was chosen (kind
    /// None: the choice was cleared).
    void gridItemChosen(dfm::Component *grid, const formdesign::GridItemRef &item);

protected:
    void hideEvent(QHideEvent *event) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList(dfm::Component *select = nullptr);
    void fillBands(int select = -1);
    void fillGroups(int select = -1, int selectItem = -1);
    void fillItems(int select = -1);
    void choose(const formdesign::GridItemRef &item);
    /// Writes the grid's new properties and the band indexes of its columns
    /// as one step.
    void writeGrid(const dfm::PropertyList &props,
                   const std::function<int(int)> &newBandIndex = {});

    formdesign::FormDocument *m_doc;
    dfm::Component *m_grid = nullptr;
    formdesign::GridItemRef m_item;
};

#pragma once

#include "core/report/reportmodel.h"

#include <QDialog>
#include <QGraphicsRectItem>
#include <QGraphicsView>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QUndoStack;
class TReps;
class TReportDesigner;

/// Selection on the design page: a band, or an object of a band.
struct DesignSelection
{
    int page = 0;
    int band = -1;
    int object = -1; ///< -1: the band itself
};

/// The page of the designer: bands one below the other, objects on them;
/// fields dropped from the data tree become text objects.
class ReportDesignView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ReportDesignView(TReportDesigner *designer, QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TReportDesigner *m_designer;
};

/// The report designer: the page with rulers of millimetres, bands and
/// objects that are dragged and sized on a 1 mm grid, multi-selection,
/// undo, a clipboard, a data tree (the two datasets' fields, the variables
/// and the functions with their descriptions), a property editor whose
/// expressions are checked as they are typed, preview and the two saves.
class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    /// Pixels per millimetre on the design page.
    static constexpr double kScale = 4.0;

    explicit TReportDesigner(TReps *reps, QWidget *parent = nullptr);

    report::ReportTemplate &tpl();
    /// Replaces the template as one undoable step.
    void change(const std::function<void(report::ReportTemplate &)> &edit);
    void rebuild();
    void select(const DesignSelection &selection);
    const DesignSelection &selection() const { return m_selection; }

    void addBand(report::BandKind kind);
    void addObject(report::ObjectKind kind,
                   const QString &text = {},
                   QPointF scenePos = QPointF(-1, -1));
    void deleteSelected();
    /// Adds a page after the last one and shows it.
    void addPage();
    /// Deletes the page shown (asked first; the last page stays).
    void deletePage();
    /// Shows a page of the template.
    void showPage(int page);
    /// Edits the report's variables in their dialog.
    void editVariables();
    void copySelected();
    void paste();
    /// Item moved or sized on the page (scene coordinates).
    void objectGeometryChanged(int band, int object, const QRectF &sceneRect);
    /// The band at a scene position, -1 when none.
    int bandAt(const QPointF &scenePos) const;
    /// The check of a text with expressions ("" when it is right).
    static QString checkText(const QString &text);

    QTreeWidget *DataTree;
    ReportDesignView *DesignView;
    QLineEdit *NameEdit;
    QLineEdit *TextEdit;
    QLabel *CheckLabel;
    QDoubleSpinBox *LeftEdit;
    QDoubleSpinBox *TopEdit;
    QDoubleSpinBox *WidthEdit;
    QDoubleSpinBox *HeightEdit;
    QCheckBox *BoldBox;
    QCheckBox *ItalicBox;
    QCheckBox *WordWrapBox;
    QFontComboBox *FontBox;
    QDoubleSpinBox *FontSizeEdit;
    QComboBox *PictureFieldBox;
    QComboBox *ChildBandBox;
    QCheckBox *BandStretchBox;
    QComboBox *PageBox;
    QComboBox *PaperBox;
    QCheckBox *LandscapeBox;
    QDoubleSpinBox *MarginLeftEdit;
    QDoubleSpinBox *MarginTopEdit;
    QDoubleSpinBox *MarginRightEdit;
    QDoubleSpinBox *MarginBottomEdit;
    QComboBox *AlignBox;
    QCheckBox *FrameBox;
    QCheckBox *StretchBox;
    QLineEdit *FormatEdit;
    QComboBox *DataSetBox;
    QLineEdit *FilterEdit;
    QLineEdit *ConditionEdit;
    QLineEdit *VisibleEdit;
    QDoubleSpinBox *BandHeightEdit;
    QAction *actSave;
    QAction *actSaveAs;
    QAction *actPreview;
    QAction *actUndo;
    QAction *actRedo;
    QAction *actDelete;
    QAction *actCopy;
    QAction *actPaste;
    QAction *actAddPage;
    QAction *actDeletePage;
    QAction *actVariables;
    QUndoStack *undoStack;

protected:
    void reject() override;

private:
    void fillDataTree();
    void showProperties();
    void applyProperties();
    void applyPageProperties();
    void fillPageBox();
    double bandY(int band) const;

    TReps *m_reps;
    DesignSelection m_selection;
    QGraphicsScene *m_scene;
    QStackedWidget *m_props;
    QList<double> m_bandY; ///< scene y of each band of the page (its top)
    bool m_filling = false;
    bool m_modified = false;
};

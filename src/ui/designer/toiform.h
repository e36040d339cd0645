#pragma once

#include "core/dfm/component.h"
#include "core/formdesign/gridcollections.h"
#include "core/formdesign/inspectorrows.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QTabWidget;
class QTableWidget;
class TUForm;

namespace formdesign {
class FormDocument;
}

/// The property inspector ("Редактор свойств"): the list `ComboBox1` of the
/// form's components over two pages, "Простой" (`OI`, the short list of the
/// properties that matter for journal forms under Russian captions) and
/// "Расширенный" (`DreamOI`, every stored property of the component). Every
/// edit is one undo step of the form's document.
class ToiForm : public QWidget
{
    Q_OBJECT
public:
    explicit ToiForm(QWidget *parent = nullptr);

    /// Fills the component list for a form and takes the value lists of the
    /// journal's record fields.
    void fillForForm(TUForm *form,
                     formdesign::FormDocument *document,
                     const QList<formdesign::RecordFieldInfo> &fields);
    /// Shows the rows of a component (the form's own rows for null or the form).
    void showComponent(dfm::Component *component);
    /// Shows the rows of a band or a summary item of a grid (chosen in the
    /// columns editor); a choice of kind None shows the grid's own rows.
    void showGridItem(dfm::Component *grid, const formdesign::GridItemRef &item);
    /// Removes a component's entry from the list.
    void removeEntry(const QString &name);
    /// The component whose rows are shown (null for the form).
    dfm::Component *shownComponent() const { return m_shown; }
    /// Switches to the simple (0) or the extended (1) page.
    void setPage(int page);

    /// The value lists by name (`TOIValueLists`).
    QStringList valueList(const QString &name) const { return m_lists.value(name); }

    /// Writes an edited row of the simple page (`OIEdited`); false when the
    /// value was refused (the message has been shown).
    bool OIEdited(const QString &caption, const QString &text);
    /// The dialog of a button row (`OIDlgButtonClick`): the colour dialog,
    /// the font dialog or the list items dialog; true when a value was written.
    bool OIDlgButtonClick(const QString &caption);
    /// Writes an edited property of the extended page; false when refused.
    bool extendedEdited(const QString &property, const QString &text);

    /// A picture (`Picture.Data`) or a glyph (`Glyph.Data`) of a component
    /// through the picture dialog, stored as a bitmap; true when it changed
    /// (one undo step).
    bool editPicture(dfm::Component &target, const QString &property);
    /// A list of texts (`Items.Strings`, `Lines.Strings`...) of a component
    /// in the list items dialog, a line per item; one undo step on OK.
    bool editStringList(dfm::Component &target, const QString &property);
    /// A collection property of a component in the collection editor; true
    /// when it changed (one undo step).
    bool editCollection(dfm::Component &target, const QString &property);

    QComboBox *ComboBox1;
    QTabWidget *PageControl1;
    QTableWidget *OI;
    QTableWidget *DreamOI;

signals:
    /// A component was chosen in ComboBox1 (null for the form).
    void componentChosen(dfm::Component *component);
    /// The page changed (0 simple, 1 extended).
    void pageChanged(int page);
    /// A property was written.
    void edited();
    /// "Столбцы", "Секции" or "Итоги" of a grid: the columns editor on that page.
    void columnsEditorRequested(dfm::Component *grid, int page);

private:
    /// "Тип столбца": the column replaced by one of the chosen class.
    bool replaceColumn(dfm::Component &column, const QString &type);
    void rebuildRows();
    void rebuildExtended();
    /// The editor of one stored property in row `row` of the extended page.
    void extendedEditor(dfm::Component &component, const dfm::Property &property, int row);
    void fillCombo();
    dfm::Component *styleController() const;

    TUForm *m_form = nullptr;
    formdesign::FormDocument *m_doc = nullptr;
    dfm::Component *m_shown = nullptr;
    formdesign::GridItemRef m_item; ///< a band or summary item of m_shown
    QHash<QString, QStringList> m_lists;
    QList<formdesign::InspectorRow> m_rows;
    bool m_filling = false;
};

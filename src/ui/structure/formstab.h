#pragma once

#include <QWidget>

#include <functional>

class JournalNode;
class JournalTreePanel;
class QAction;
class QGroupBox;
class QMenu;
class QToolButton;
class StringGrid;
class TDM;

/// The tab "Формы просмотра/редактирования" of the structure page: the
/// fields available to the forms of the current journal ("Доступные поля",
/// with their properties and the rights mark) and the list of its stored
/// forms. "Свойства поля" edits a field's properties through TConformDlg.
class FormsTab : public QWidget
{
    Q_OBJECT
public:
    /// FillFormsList: fills the forms list (StringGrid2) of a journal. The
    /// forms-list part of the page installs it; until then UpdateFormsPage
    /// leaves the list as it is.
    using FillFormsListHook = std::function<void(JournalNode *node)>;

    explicit FormsTab(QWidget *parent = nullptr);

    /// The data module and the journal tree the tab works with.
    void attach(TDM *dm, JournalTreePanel *tree);
    void setFillFormsList(FillFormsListHook hook) { m_fillFormsList = std::move(hook); }

    /// Fills the forms list (FillFormsList) and the available fields of a journal.
    void UpdateFormsPage(JournalNode *node);
    /// "Свойства поля": edits the properties of the field of the selected row.
    void btnFieldPropsClick();

    StringGrid *StringGrid3;
    QToolButton *btnFieldProps;
    QMenu *FieldsMenu; ///< context menu of StringGrid3
    QAction *actFieldProps; ///< "Свойства"
    QAction *actFieldPermissions; ///< "Безопасность"
    QGroupBox *gbFormsList;
    StringGrid *StringGrid2;

signals:
    /// "Безопасность" of the fields' context menu: the rights of the field of
    /// the selected row are to be edited.
    void fieldPermissionsRequested();

private:
    TDM *m_dm = nullptr;
    JournalTreePanel *m_tree = nullptr;
    FillFormsListHook m_fillFormsList;
};

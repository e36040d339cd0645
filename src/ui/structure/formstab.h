#pragma once

#include "core/dfm/component.h"
#include "core/storedforms/formslist.h"
#include "core/storedforms/tdbstream.h"
#include "ui/forms/formhost.h"
#include "ui/reports/treps.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class JournalNode;
class JournalTreePanel;
class QAction;
class QGroupBox;
class QMenu;
class QSplitter;
class QToolButton;
class StringGrid;
class Dataset;
class StructureOps;
class TDesignForm;
class TCrtForm;

/// The tab "Формы просмотра/редактирования" of the structure page: the
/// fields available to the forms of the current journal ("Доступные поля",
/// with their properties and the rights mark) and the list of its stored
/// forms. "Свойства поля" edits a field's properties through TConformDlg.
class FormsTab : public QWidget
{
    Q_OBJECT
public:
    explicit FormsTab(QWidget *parent = nullptr);

    /// What the tab works with: the structure operations (the connection and
    /// the session's hooks with them), `ConformsTable`, what the report
    /// module and the form wizard use, what the form runtime uses, and the
    /// journal tree.
    void attach(StructureOps &ops,
                Dataset *conforms,
                const ReportSources &reports,
                const forms::JournalData &forms,
                JournalTreePanel *tree);

    /// What the report module and the form wizard use (empty before attach).
    const ReportSources &reportSources() const { return m_reports; }
    /// What the form runtime uses (empty before attach).
    const forms::JournalData &journalData() const { return m_forms; }

    /// Fills the forms list (FillFormsList) and the available fields of a journal.
    void UpdateFormsPage(JournalNode *node);
    /// "Свойства поля": edits the properties of the field of the selected row.
    void btnFieldPropsClick();

    /// Refills the list of the stored forms of a journal (empty for null).
    void FillFormsList(JournalNode *node);
    /// "Добавить форму": shows the form creation wizard for the selected
    /// journal without waiting; nothing without a selected journal.
    void AddFormBtnClick();
    /// The form creation wizard (created on first use), or null.
    TCrtForm *wizard() const { return m_wizard; }
    /// "Изменить форму": opens the selected edit or list form in the form
    /// designer, hiding the main window until the designer is closed, or the
    /// selected report in the report designer.
    void EditFormBtnClick();
    /// The open form designer, or null.
    TDesignForm *designer() const;
    /// "Тест": runs the selected form, or previews the selected report, over
    /// the journal's records.
    void LookFormBtnClick();
    /// "Удалить форму": deletes the selected form after asking.
    void DelFormBtnClick();
    /// "Переименовать": renames the selected report.
    void btnRenameFormClick();

    /// The height of gbFormsList kept in the settings; a stored height is
    /// applied once the list is laid out.
    void restoreListHeight();
    void saveListHeight() const;

    StringGrid *StringGrid3;
    QToolButton *btnFieldProps;
    QToolButton *btnPermissionsField; ///< "Права доступа" of the selected field
    QMenu *FieldsMenu; ///< context menu of StringGrid3
    QAction *actFieldProps; ///< "Свойства"
    QAction *actFieldPermissions; ///< "Безопасность"
    QGroupBox *gbFormsList;
    StringGrid *StringGrid2;
    QToolButton *AddFormBtn;
    QToolButton *DelFormBtn;
    QToolButton *btnRenameForm;
    QToolButton *EditFormBtn;
    QToolButton *LookFormBtn;

signals:
    /// "Права доступа" (btnPermissionsField) or "Безопасность" of the fields'
    /// context menu: the rights of the field of the selected row are to be edited.
    void fieldPermissionsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyListHeight();
    /// Opens a form of a journal in the form designer, hiding the main
    /// window until the designer is closed; `modified` for a new form.
    void openDesigner(const QString &path,
                      const QString &extTable,
                      FormKind kind,
                      std::unique_ptr<dfm::Component> root,
                      bool modified);

    StructureOps *m_ops = nullptr;
    Dataset *m_conforms = nullptr;
    ReportSources m_reports;
    forms::JournalData m_forms;
    JournalTreePanel *m_tree = nullptr;
    /// The journal node of the selected row of the list, null for none.
    JournalNode *selectedFormNode() const;
    /// The selected row decoded; nothing when no row or an unknown one is selected.
    std::optional<FormsListEntry> selectedForm() const;

    QSplitter *m_split = nullptr;
    int m_pendingListHeight = 0; ///< a stored height not applied yet
    QList<JournalNode *> m_rowNodes; ///< the node attached to each list row
    /// The stored item of each list row: its kind and its name as the table
    /// holds it (the row's text shows a report's name between double quotes,
    /// which a name holding a double quote would make ambiguous).
    QList<std::optional<FormsListEntry>> m_rowForms;
    QPointer<TDesignForm> m_designer;
    TCrtForm *m_wizard = nullptr;
};

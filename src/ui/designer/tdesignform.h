#pragma once

#include "core/dfm/component.h"
#include "core/formdesign/inspectorrows.h"
#include "core/storedforms/tdbstream.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class Connection;
class DesignSurface;
class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class TUForm;
class ToiForm;

namespace formdesign {
class FormDocument;
}

/// The form designer ("Дизайнер форм"): the edit form or the list form of a
/// journal drawn on a design surface with the two tool bars, cut, copy,
/// paste, delete and undo, saved into the journal database or a ".frm" file.
class TDesignForm : public QMainWindow
{
    Q_OBJECT
public:
    /// Where the designed form is stored.
    struct Target
    {
        Connection *db = nullptr; ///< the journal database
        QString path; ///< the journal's path
        FormKind kind = FormKind::EditForm; ///< edit form or list form
        /// The fields of the journal's records, for the inspector's value lists.
        std::function<QList<formdesign::RecordFieldInfo>()> recordFields;
        /// The RUSNAME of a field in the properties of the journal's family
        /// (empty when it has none), for the captions of new columns.
        std::function<QString(const QString &field)> rusName;
        /// Shows a form's tree on the journal's records, read-only, without
        /// waiting; returns the shown form (null after an error it showed).
        /// Unset: the designer cannot show its form on records.
        std::function<TUForm *(std::unique_ptr<dfm::Component> root, QWidget *parent)> preview;
    };

    /// Chooses a ".frm" file: `save` for the save dialog, starting at
    /// `start`; empty when cancelled. Tests replace it.
    using FileChooser = std::function<QString(QWidget *parent, bool save, const QString &start)>;
    static FileChooser &fileChooser();

    explicit TDesignForm(const Target &target, QWidget *parent = nullptr);
    ~TDesignForm() override;

    /// Makes a form's component tree the designed form (Attach). Shows the
    /// error and keeps the present form when it cannot be built.
    bool Attach(std::unique_ptr<dfm::Component> root);
    /// Stores the designed form in the journal database (as not visible).
    bool SaveUserForm();
    /// The class of the tool that is down, or empty; lifts both tool bars' tools.
    QString GetControlClass();

    /// @name Commands of the menus and bars
    ///@{
    void openFromDatabase();
    void loadFromFile();
    void saveToFile();
    void Cut();
    void Copy();
    void Paste();
    void Undo();
    void DeleteSelection();
    /// "Проверить форму": the findings of the form check in a list; choosing
    /// one selects its control. Says so when there are none.
    void CheckForm();
    /// The tab-order editor for the container of the selection (the form when
    /// nothing is selected); the new order is one undo step.
    void editTabOrder();
    /// "Просмотр на записях": the designed form as it is now, unsaved, built
    /// as the journal client builds it and shown read-only on the journal's
    /// records beside the designer (a second look replaces the first).
    void Preview();
    ///@}

    bool isModified() const { return m_modified; }
    void setModified(bool on = true);
    QString fileName() const { return m_fileName; }
    TUForm *designedForm() const { return m_form; }
    DesignSurface *surface() const { return m_surface; }
    formdesign::FormDocument *document() const { return m_doc.get(); }
    /// The designed form as a binary component stream.
    QByteArray formBytes() const;
    /// The selected control (the last chosen for editing), or null.
    dfm::Component *selectedControl() const { return m_selected; }
    /// The property inspector.
    ToiForm *inspector() const { return m_oi; }
    /// The form shown by the last "Просмотр на записях" while it is open.
    TUForm *previewForm() const;
    /// The columns editor.
    class TGrColumns *columnsEditor() const { return m_columns; }
    const Target &target() const { return m_target; }
    /// Shows the inspector on the page of the checked mode.
    void showInspector();
    /// Switches the inspector mode: simple (false) or extended (true).
    void setInspectorMode(bool extended);

    QAction *actOpen;
    QAction *actLoadFile;
    QAction *actSave;
    QAction *actSaveFile;
    QAction *actExit;
    QAction *actUndo;
    QAction *actCut;
    QAction *actCopy;
    QAction *actPaste;
    QAction *actDelete;
    QAction *actInspector;
    QAction *actSimpleOI;
    QAction *actExtendedOI;
    QAction *actCheckForm;
    QAction *actTabOrder;
    QAction *actPreview;
    QToolButton *frTBButton1;
    QToolButton *frTBButton2;
    QToolButton *btnPreview; ///< "Просмотр на записях"
    QToolButton *btnCut;
    QToolButton *btnCopy;
    QToolButton *btnPaste;
    QToolButton *UndoBtn;

signals:
    /// The designer was closed (after its close query let it close).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    void buildToolBars();
    void onSelectionChanged();
    void onInserted(dfm::Component *c);
    void onAboutToRemove(dfm::Component *c);
    void onComponentChosen(dfm::Component *c);
    bool deleteQuery(const QList<dfm::Component *> &sel);
    void updateStatus();
    void restorePlacement();
    void savePlacement() const;
    QToolButton *toolButton(const QString &name) const;

    Target m_target;
    std::unique_ptr<formdesign::FormDocument> m_doc;
    TUForm *m_form = nullptr;
    DesignSurface *m_surface = nullptr;
    QScrollArea *m_scroll = nullptr;
    class FormFrame *m_frame = nullptr;
    QButtonGroup *m_standard = nullptr;
    QButtonGroup *m_dataAccess = nullptr;
    QLabel *m_status = nullptr;
    QMenu *m_context = nullptr;
    ToiForm *m_oi = nullptr;
    class TGrColumns *m_columns = nullptr;
    class QListWidget *m_findings = nullptr;
    dfm::Component *m_selected = nullptr;
    bool m_modified = false;
    QString m_fileName;
    bool m_placed = false;
    QPointer<TUForm> m_preview;
};

#pragma once

#include <QWidget>

class JournalNode;
class JournalTreePanel;
class QLineEdit;
class QToolButton;
class StringGrid;
class Connection;
class StructureOps;
class TSQLWords;

/// The tab "Таблица расширения" of the structure page: the extension table
/// of the current journal and its fields. A top-level journal gets a new or
/// existing table bound ("Создать") or loses it ("Удалить"); its whole family
/// shares it. Fields are added through TAddField and dropped. Statements go
/// through the data module's structure operations; messages through the
/// message service, dialogs through runDialog().
class ExtensionTableTab : public QWidget
{
    Q_OBJECT
public:
    explicit ExtensionTableTab(QWidget *parent = nullptr);

    /// The session's connection, structure operations and dialect words and
    /// the journal tree the tab works with (set once, before any command runs).
    void attach(Connection &connection,
                StructureOps &ops,
                const TSQLWords &tokens,
                JournalTreePanel *tree);

    /// Shows the extension table of a journal (none: the tab is switched off).
    void UpdateFieldsPage(JournalNode *node);
    /// Switches the field grid, the field buttons and "Удалить" together.
    void EnableFields(bool on);

    /// "Создать": binds the table named in tblEdit to the current top-level journal.
    void BitBtn1Click();
    /// "Удалить": unbinds the table from the current journal's family.
    void BitBtn3Click();
    /// Adds a field to the table.
    void AddFldBtnClick();
    /// Drops the field of the selected row.
    void DelFldBtnClick();

    QLineEdit *tblEdit;
    QToolButton *bitbtn1;
    QToolButton *bitbtn3;
    QToolButton *AddFldBtn;
    QToolButton *delFldBtn;
    StringGrid *StringGrid1;

signals:
    /// A text for status bar panel 0.
    void statusMessage(const QString &text);
    /// The current journal's extension table is now `table` (empty: none).
    void extTableChanged(const QString &table);
    /// Fields were added or dropped: the forms tab lists them again.
    void fieldsChanged();

private:
    JournalNode *node() const;
    void showNoTable(JournalNode *node);
    void showTable(JournalNode *node, const QString &table);

    Connection *m_connection = nullptr;
    StructureOps *m_ops = nullptr;
    const TSQLWords *m_tokens = nullptr;
    JournalTreePanel *m_tree = nullptr;
};

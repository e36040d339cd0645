#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

/// "Добавить/изменить ": a new equipment node's name, identifier (typed, or
/// made from the name while "Автоподстановка идентификатора" is checked) and
/// extra information. One instance lives for the run; its position and size
/// are kept in the settings. "OK" hands the values to the page's acceptor,
/// which checks and stores the node (AppendEquip): the dialog closes when the
/// acceptor says so and otherwise stays open for a correction.
class TEQNodeForm : public QDialog
{
    Q_OBJECT
public:
    struct Values
    {
        QString name;
        QString identifier;
        QString code;
    };
    /// What OK does: true closes the dialog (with OK when `accepted`).
    struct Verdict
    {
        bool close = false;
        bool accepted = false;
    };
    using Acceptor = std::function<Verdict(const Values &values)>;

    explicit TEQNodeForm(QWidget *parent = nullptr);

    /// Add mode: caption "Добавить", the three edits emptied.
    void prepareAppend();
    void setAcceptor(Acceptor acceptor) { m_acceptor = std::move(acceptor); }
    Values values() const;

    QLineEdit *Edit1; ///< "Наименование"
    QLineEdit *Edit3; ///< "Идентификатор"
    QLineEdit *Edit2; ///< "Доп.Инфо"
    QCheckBox *CheckBox1; ///< "Автоподстановка идентификатора"
    QPushButton *BitBtn1; ///< "OK"
    QPushButton *BitBtn2; ///< "Отмена"

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void Edit1Change(const QString &text);
    void BitBtn1Click();

    Acceptor m_acceptor;
};

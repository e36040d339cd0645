#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

/// "Свойства поля": the display name, the reference binding and the next
/// number of a field of a journal family. prepare() sets the choices the
/// field's type allows (conformDialogChoices); "OK" checks that the values
/// fit their columns and stays open with a warning when they do not. It
/// runs no SQL: the caller reads values() after OK and writes them.
class TConformDlg : public QDialog
{
    Q_OBJECT
public:
    struct Values
    {
        QString rusName;
        QString refName; ///< empty for "Нет" or no choice
        qint64 nextNum = 0; ///< 0 for none
    };

    explicit TConformDlg(QWidget *parent = nullptr);

    /// Fills the dialog for a field of the family `rootPath` from its grid
    /// row: type text, Russian name, binding and next number as shown, and
    /// the reference bindings offered to integer fields.
    void prepare(const QString &rootPath,
                 const QString &field,
                 const QString &typeText,
                 const QString &rusName,
                 const QString &refName,
                 const QString &nextNum,
                 const QStringList &references);
    Values values() const;

    QLineEdit *FieldName;
    QLineEdit *RusName;
    QComboBox *RefEdit;
    QSpinBox *NumEdit;
    QPushButton *OKBtn;
    QPushButton *BitBtn2;

private:
    void RefEditChange();
    void OKBtnClick();
    void setNumEnabled(bool on);

    QString m_rootPath;
};

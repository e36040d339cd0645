#pragma once

#include "core/common/result.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

/// "Добавить/изменить  поле": the name, type and size of a new field of an
/// extension table. "OK" checks the name (checkNewFieldName, then its
/// uniqueness through the caller's test) and stays open with a warning when
/// it fails. It runs no SQL: the caller reads values() after OK.
class TAddField : public QDialog
{
    Q_OBJECT
public:
    struct Values
    {
        QString name; ///< trimmed
        int typeIndex = -1; ///< index of addFieldTypeNames()
        int size = 10;
    };
    /// Answers whether a column of that name (letter case ignored) exists in
    /// the extension table or the core table.
    using ExistsTest = std::function<Result<bool>(const QString &name)>;

    explicit TAddField(ExistsTest exists, QWidget *parent = nullptr);
    Values values() const;

    QLineEdit *MaskEdit1;
    QComboBox *ComboBox1;
    QSpinBox *SizeEdit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    void BitBtn1Click();
    void ComboBox1Change();

    ExistsTest m_exists;
};

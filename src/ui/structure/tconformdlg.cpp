/*
 * Builds the field properties dialog. prepare fills it from a field's row and the list of
 * reference books, letting conformDialogChoices decide the items, the selection and which edits
 * are enabled, and keeps the root path for validation. Picking a reference other than entry 0
 * zeroes and disables the next-number edit. OK validates the name, reference and number with
 * checkFieldProperties and accepts only when that passes; values() reads the answers back.
 */
#include "ui/structure/tconformdlg.h"

#include "core/fields/fieldproperties.h"
#include "ui/structure/fieldgrid.h"
#include "ui/widgets/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

TConformDlg::TConformDlg(QWidget *parent)
    : QDialog(parent)
    , FieldName(new QLineEdit(this))
    , RusName(new QLineEdit(this))
    , RefEdit(new QComboBox(this))
    , NumEdit(new QSpinBox(this))
    , OKBtn(new QPushButton(QStringLiteral("OK"), this))
    , BitBtn2(new QPushButton(QStringLiteral(u"Отказ"), this))
{
    setObjectName(QStringLiteral("ConformDlg"));
    setWindowTitle(QStringLiteral(u"Свойства поля"));
    FieldName->setObjectName(QStringLiteral("FieldName"));
    FieldName->setEnabled(false);
    RusName->setObjectName(QStringLiteral("RusName"));
    RefEdit->setObjectName(QStringLiteral("RefEdit"));
    RefEdit->setEnabled(false);
    NumEdit->setObjectName(QStringLiteral("NumEdit"));
    // 0 means "no number" and shows as a blank edit.
    NumEdit->setRange(0, std::numeric_limits<int>::max());
    NumEdit->setSpecialValueText(QStringLiteral(" "));
    NumEdit->setEnabled(false);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Поле"), FieldName);
    form->addRow(QStringLiteral(u"Русское имя"), RusName);
    form->addRow(QStringLiteral(u"Справочник"), RefEdit);
    form->addRow(QStringLiteral(u"Следующий номер"), NumEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(RefEdit, &QComboBox::currentIndexChanged, this, &TConformDlg::RefEditChange);
    connect(OKBtn, &QPushButton::clicked, this, &TConformDlg::OKBtnClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TConformDlg::setNumEnabled(bool on)
{
    NumEdit->setEnabled(on);
    setWindowColour(NumEdit, on);
}

void TConformDlg::prepare(const QString &rootPath,
                          const QString &field,
                          const QString &typeText,
                          const QString &rusName,
                          const QString &refName,
                          const QString &nextNum,
                          const QStringList &references)
{
    m_rootPath = rootPath;
    const ConformChoices choices = conformDialogChoices(typeText, refName, references);
    FieldName->setText(field);
    RusName->setText(rusName);
    // Trimmed text that is not a number gives 0, shown as the blank special value.
    NumEdit->setValue(nextNum.trimmed().toInt());
    // Choosing programmatically is not a change by the user.
    const QSignalBlocker blocker(RefEdit);
    RefEdit->clear();
    RefEdit->addItems(choices.items);
    RefEdit->setCurrentIndex(choices.selected);
    RefEdit->setEnabled(choices.refEnabled);
    if (choices.refEnabled)
        setWindowColour(RefEdit, true);
    setNumEnabled(choices.numEnabled);
}

TConformDlg::Values TConformDlg::values() const
{
    Values v;
    v.rusName = RusName->text();
    // Entry 0 means no reference, so refName stays empty.
    if (RefEdit->currentIndex() > 0)
        v.refName = RefEdit->currentText();
    v.nextNum = NumEdit->value();
    return v;
}

void TConformDlg::RefEditChange()
{
    const bool none = RefEdit->currentIndex() == 0;
    // A reference clears the number and disables it; going back to entry 0 enables it again with
    // 0.
    if (!none)
        NumEdit->setValue(0);
    setNumEnabled(none);
}

void TConformDlg::OKBtnClick()
{
    const Values v = values();
    // m_rootPath comes from the last prepare call.
    if (Status st
        = checkFieldProperties({m_rootPath, FieldName->text(), v.rusName, v.refName, v.nextNum});
        !st) {
        msg::show(st.error());
        return;
    }
    accept();
}

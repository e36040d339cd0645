/*
 * Builds the add-field dialog: name edit, type pick list with no starting choice, and size spin
 * box. OK runs BitBtn1Click, which validates the name and type and then asks the caller's
 * existence test, accepting only when both pass. Changing the type enables the size edit only for
 * the first type. values() reads the trimmed name, the type index (-1 when none chosen) and the
 * size.
 */
#include "ui/structure/taddfield.h"

#include "core/fields/journalfields.h"
#include "ui/structure/fieldgrid.h"
#include "ui/widgets/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TAddField::TAddField(ExistsTest exists, QWidget *parent)
    : QDialog(parent)
    , MaskEdit1(new QLineEdit(this))
    , ComboBox1(new QComboBox(this))
    , SizeEdit1(new QSpinBox(this))
    , BitBtn1(new QPushButton(QStringLiteral("OK"), this))
    , BitBtn2(new QPushButton(QStringLiteral(u"Отказ"), this))
    , m_exists(std::move(exists))
{
    setObjectName(QStringLiteral("AddField"));
    setWindowTitle(QStringLiteral(u"Добавить/изменить  поле"));
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(addFieldTypeNames());
    // A pick list that starts without a choice, so "OK" can find the type missing.
    ComboBox1->setCurrentIndex(-1);
    SizeEdit1->setObjectName(QStringLiteral("SizeEdit1"));
    // CHAR sizes the servers accept.
    SizeEdit1->setRange(1, 255);
    SizeEdit1->setValue(10);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Имя поля"), MaskEdit1);
    form->addRow(QStringLiteral(u"Тип"), ComboBox1);
    form->addRow(QStringLiteral(u"Размер"), SizeEdit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(BitBtn1, &QPushButton::clicked, this, &TAddField::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TAddField::ComboBox1Change);
}

TAddField::Values TAddField::values() const
{
    return {MaskEdit1->text().trimmed(), ComboBox1->currentIndex(), SizeEdit1->value()};
}

void TAddField::BitBtn1Click()
{
    const QString name = MaskEdit1->text().trimmed();
    // With no type chosen the current text is empty, so checkNewFieldName sees the type missing.
    if (Status st = checkNewFieldName(name, ComboBox1->currentText()); !st) {
        msg::show(st.error());
        return;
    }
    // The test is optional; without one only checkNewFieldName decides. If the test cannot answer,
    // or the name is taken, the dialog stays open.
    if (m_exists) {
        const Result<bool> exists = m_exists(name);
        if (!exists) {
            msg::error(exists.error().text());
            return;
        }
        if (*exists) {
            msg::warning(QStringLiteral(u"Имя поля должно быть уникальным"));
            return;
        }
    }
    accept();
}

void TAddField::ComboBox1Change()
{
    // Only the first type takes a size; no choice (-1) disables the size too.
    const bool sized = ComboBox1->currentIndex() == 0;
    SizeEdit1->setEnabled(sized);
    setWindowColour(SizeEdit1, sized);
}

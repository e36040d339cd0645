/*
 * Read-only "Свойства" dialog: setValues puts a journal's name, path and extension table into
 * three fields that can be selected but not edited, and the caption of the table row is set there
 * as well.
 */
#include "ui/structure/tprops.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TProps::TProps(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_path(new QLineEdit(this))
    , m_table(new QLineEdit(this))
    , m_tableLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("TProps"));
    setWindowTitle(QStringLiteral(u"Свойства"));
    m_name->setObjectName(QStringLiteral("Edit1"));
    m_path->setObjectName(QStringLiteral("Edit2"));
    m_table->setObjectName(QStringLiteral("Edit3"));
    m_tableLabel->setObjectName(QStringLiteral("Label3"));
    // All three fields are read-only; the text can still be selected and copied.
    for (QLineEdit *e : {m_name, m_path, m_table})
        e->setReadOnly(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Название"), m_name);
    form->addRow(QStringLiteral(u"Путь"), m_path);
    form->addRow(m_tableLabel, m_table);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // Only an OK button is offered; Escape still closes the dialog through QDialog's reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void TProps::setValues(const QString &name, const QString &path, const QString &extTable)
{
    m_name->setText(name);
    m_path->setText(path);
    m_table->setText(extTable);
    // The label breaks its line where the caption has its carriage return.
    m_tableLabel->setText(QStringLiteral(u"Таблица  \nрасширения"));
}

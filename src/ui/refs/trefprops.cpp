/*
 * Edits a reference's description and table name. prepareAdd or prepareRename must be called
 * before each showing, because the read-only state of the table edit carries over from the last
 * use and only prepareAdd clears it. values() reads both edits back once the dialog has closed.
 */
#include "ui/refs/trefprops.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRefProps::TRefProps(QWidget *parent)
    : QDialog(parent)
    , Edit1(new QLineEdit(this))
    , Edit3(new QLineEdit(this))
{
    setObjectName(QStringLiteral("RefProps"));
    setWindowTitle(QStringLiteral(u"Справочник"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit1->setMaxLength(50);
    // QLineEdit cuts text to these limits when it is set through setText, so prepareRename shows
    // at most 9 characters of a table name.
    Edit3->setMaxLength(9);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Описание"), Edit1);
    form->addRow(QStringLiteral(u"Таблица"), Edit3);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel
        = buttons->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter pressed in either edit then triggers OK.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void TRefProps::prepareAdd()
{
    Edit1->clear();
    Edit3->clear();
    Edit3->setReadOnly(false);
    Edit1->setFocus();
}

void TRefProps::prepareRename(const QString &table, const QString &name)
{
    Edit3->setText(table);
    Edit3->setReadOnly(true);
    Edit1->setText(name);
    Edit1->setFocus();
}

TRefProps::Values TRefProps::values() const
{
    return Values {Edit1->text(), Edit3->text()};
}

/*
 * Builds the dialog for one equipment node: name, identifier and extra-information edits, an
 * auto-fill check box and OK/Cancel buttons. While the check box is on, every change in the name
 * edit replaces the identifier edit's text with Transliterate of the new name, so anything typed
 * there is overwritten. OK asks the acceptor set through setAcceptor for a Verdict on values() and
 * closes only when that verdict says so; Cancel rejects at once. The window geometry is read from
 * the settings under "TEQNodeForm" when the dialog is built and written back each time it hides.
 */
#include "ui/refs/teqnodeform.h"

#include "core/common/settings.h"
#include "core/journal/journalpath.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {}

TEQNodeForm::TEQNodeForm(QWidget *parent)
    : QDialog(parent)
    , Edit1(new QLineEdit(this))
    , Edit3(new QLineEdit(this))
    , Edit2(new QLineEdit(this))
    , CheckBox1(new QCheckBox(QStringLiteral(u"Автоподстановка идентификатора"), this))
    , BitBtn1(new QPushButton(QStringLiteral("OK"), this))
    , BitBtn2(new QPushButton(QStringLiteral(u"Отмена"), this))
{
    setObjectName(QStringLiteral("EQNodeForm"));
    setWindowTitle(QStringLiteral(u"Добавить/изменить "));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // The name and the extra information take at most 50 characters; the identifier edit is given
    // no limit.
    Edit1->setMaxLength(50);
    Edit2->setMaxLength(50);
    CheckBox1->setChecked(true);
    BitBtn1->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Наименование"), Edit1);
    form->addRow(QStringLiteral(u"Идентификатор"), Edit3);
    form->addRow(QStringLiteral(u"Доп.Инфо"), Edit2);
    form->addRow(QString(), CheckBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(Edit1, &QLineEdit::textChanged, this, &TEQNodeForm::Edit1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TEQNodeForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    const QByteArray geometry = settings::windowGeometry(QStringLiteral("TEQNodeForm"));
    // An empty value means nothing was stored yet, so the minimum width and the layout's natural
    // size apply.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TEQNodeForm::hideEvent(QHideEvent *event)
{
    settings::setWindowGeometry(QStringLiteral("TEQNodeForm"), saveGeometry());
    QDialog::hideEvent(event);
}

void TEQNodeForm::prepareAppend()
{
    setWindowTitle(QStringLiteral(u"Добавить"));
    Edit1->clear();
    // Cleared after Edit1, so whatever Edit1Change wrote here when the name was emptied is removed
    // as well.
    Edit3->clear();
    Edit2->clear();
    Edit1->setFocus();
}

TEQNodeForm::Values TEQNodeForm::values() const
{
    return Values {Edit1->text(), Edit3->text(), Edit2->text()};
}

void TEQNodeForm::Edit1Change(const QString &text)
{
    if (CheckBox1->isChecked())
        Edit3->setText(Transliterate(text));
}

void TEQNodeForm::BitBtn1Click()
{
    // With no acceptor, OK closes as accepted. A verdict of close true and accepted false closes
    // as rejected. A verdict with close false keeps the dialog open with its text intact.
    const Verdict v = m_acceptor ? m_acceptor(values()) : Verdict {true, true};
    if (v.close)
        done(v.accepted ? QDialog::Accepted : QDialog::Rejected);
}

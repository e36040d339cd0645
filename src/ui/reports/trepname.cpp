#include "ui/reports/trepname.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRepName::TRepName(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TRepName"));
    setWindowTitle(QStringLiteral(u"Название отчета"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(u"Название отчета"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // FORMNAME holds at most 100 characters.
    Edit1->setMaxLength(100);
    layout->addWidget(Edit1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

QString TRepName::reportName() const
{
    return Edit1->text();
}

void TRepName::setReportName(const QString &name)
{
    Edit1->setText(name);
}

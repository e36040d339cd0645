/*
 * Builds the report name dialog and, when OK is pressed, checks the typed name against the
 * UserForms rows of the journal before closing. Without a connection set through setJournal, OK
 * accepts at once and leaves currentName untouched. With one, an accepted name is written to the
 * shared currentName, which TReps::Save reads back after the dialog closes.
 */
#include "ui/reports/trepname.h"

#include "core/sql/connection.h"
#include "ui/widgets/messages.h"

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
    connect(BitBtn1, &QPushButton::clicked, this, &TRepName::BitBtn1Click);
}

// A function-local static, so one name lives for the whole program and is shared by every dialog;
// it starts empty.
QString &TRepName::currentName()
{
    static QString name;
    return name;
}

QString TRepName::reportName() const
{
    return Edit1->text();
}

void TRepName::setReportName(const QString &name)
{
    Edit1->setText(name);
}

void TRepName::setJournal(Connection *connection, const QString &path)
{
    m_connection = connection;
    m_path = path;
}

void TRepName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to OK, so pressing Enter confirms the name as it was filled in.
    BitBtn1->setFocus();
}

void TRepName::BitBtn1Click()
{
    // With no journal to check against, the name is accepted unchecked and currentName is not
    // updated.
    if (!m_connection) {
        accept();
        return;
    }
    const QString name = Edit1->text();
    if (name.isEmpty()) {
        msg::error(QStringLiteral(u"Не указано название отчета"));
        return;
    }
    // Any stored item of the journal with that name, forms included; the
    // values are bound.
    auto rows = m_connection->select(
        QStringLiteral("SELECT * from  UserForms where FormName=? and Fullpath=?"), {name, m_path});
    // A failed query shows its error and keeps the dialog open.
    if (!rows) {
        msg::error(rows.error().text());
        return;
    }
    // Declining the replacement closes with Cancel instead of returning to the edit, so
    // currentName keeps its old value.
    if (!rows->isEmpty()
        && !msg::ask(QStringLiteral(u"Предупреждение"),
                     QStringLiteral(u"Отчет с таким именем уже существует. Заменить?"))) {
        reject();
        return;
    }
    // Set before accept so whoever runs the dialog finds the new name once it returns.
    currentName() = name;
    accept();
}

/*
 * Shows and edits the permissions text of one journal and field as plain lines, with a list of
 * users and groups beside it whose keys can be dropped in as new "key=" lines. EditPermissions
 * sets the order: it fills the labels with an empty text, reads the stored row, refills the
 * dialog, loads the subject list, runs the dialog and on OK writes the edited text back. The
 * editor holds the form made by permissionsEditorText; permissionsText turns it back through
 * permissionsStoredText before it is written. The dialog itself holds no connection.
 */
#include "ui/structure/tfrmpermissions.h"

#include "core/common/log.h"
#include "core/sql/connection.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
// Item data role that carries the bare key, kept apart from the caption so that insertKey writes
// "ALL=" and not the "ALL — все остальные" caption.
constexpr int kKeyRole = Qt::UserRole + 1;
}

TfrmPermissions::TfrmPermissions(QWidget *parent)
    : QDialog(parent)
    , Label3(new QLabel(QStringLiteral(u"Журнал:"), this))
    , Label1(new QLabel(this))
    , Label4(new QLabel(QStringLiteral(u"Поле:"), this))
    , Label2(new QLabel(this))
    , Memo1(new QPlainTextEdit(this))
    , lstSubjects(new QListWidget(this))
    , BitBtn1(new QPushButton(QStringLiteral("OK"), this))
    , BitBtn2(new QPushButton(QStringLiteral(u"Отказ"), this))
{
    setObjectName(QStringLiteral("frmPermissions"));
    setWindowTitle(QStringLiteral(u"Права доступа"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    lstSubjects->setObjectName(QStringLiteral("lstSubjects"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // These two labels show values rather than captions, so they are bold and can be selected with
    // the mouse to copy them.
    for (QLabel *l : {Label1, Label2}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // No wrapping keeps each permission on one visual line, since the text is stored line by line;
    // Tab moves focus instead of typing a tab into the text.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true);
    lstSubjects->setToolTip(QStringLiteral(u"Двойной щелчок — добавить строку для пользователя "
                                           u"или группы"));
    lstSubjects->setMaximumWidth(200);
    connect(lstSubjects, &QListWidget::itemDoubleClicked, this, &TfrmPermissions::insertKey);

    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto *labels = new QGridLayout;
    labels->addWidget(Label3, 0, 0);
    labels->addWidget(Label1, 0, 1);
    labels->addWidget(Label4, 1, 0);
    labels->addWidget(Label2, 1, 1);
    labels->setColumnStretch(1, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(Memo1, 1);
    middle->addWidget(lstSubjects);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(labels);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(480, 320);
}

void TfrmPermissions::setValues(const QString &fullDescription,
                                const QString &fieldCaption,
                                const QString &storedText)
{
    Label1->setText(fullDescription);
    Label2->setText(fieldCaption);
    Memo1->setPlainText(permissionsEditorText(storedText));
    // Starts at the top of the text, so the first lines are in view when the dialog opens.
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->setFocus();
}

QString TfrmPermissions::permissionsText() const
{
    return permissionsStoredText(Memo1->toPlainText());
}

void TfrmPermissions::setSubjects(const QList<PermissionSubject> &subjects)
{
    // Cleared first because the dialog is reused and each call replaces the whole list.
    lstSubjects->clear();
    auto add = [this](const QString &key, const QString &caption) {
        auto *item = new QListWidgetItem(caption, lstSubjects);
        item->setData(kKeyRole, key);
    };
    // "ALL" comes first on every call, even when `subjects` is empty.
    add(QStringLiteral("ALL"), QStringLiteral(u"ALL — все остальные"));
    for (const PermissionSubject &s : subjects) {
        const QString key = s.key.text();
        // A group's caption adds its number; any other subject adds its name, or shows the bare
        // key when the name is empty.
        if (s.key.kind == PermissionKey::Kind::Group)
            add(key, key + QStringLiteral(u" — группа ") + QString::number(s.key.number));
        else
            add(key, s.name.isEmpty() ? key : key + QStringLiteral(u" — ") + s.name);
    }
}

void TfrmPermissions::insertKey(QListWidgetItem *item)
{
    if (!item)
        return;
    QTextCursor cursor = Memo1->textCursor();
    // Goes to the end of the current line; if that line has text, a line break is added first so
    // the key never splits what is there. On an empty line the key is written in place.
    cursor.movePosition(QTextCursor::EndOfBlock);
    if (!cursor.block().text().isEmpty())
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(item->data(kKeyRole).toString() + QLatin1Char('='));
    // Puts the cursor after "=" so the user can type the rights at once.
    Memo1->setTextCursor(cursor);
    Memo1->setFocus();
}

bool EditPermissions(TfrmPermissions &dialog,
                     Connection &connection,
                     const QString &path,
                     const QString &fullDescription,
                     const QString &fieldCaption,
                     const QString &fieldName)
{
    // Called with an empty text before the read, so the labels are current and text left from an
    // earlier use is gone even if the read fails and the dialog never opens.
    dialog.setValues(fullDescription, fieldCaption, QString());
    const Result<QString> stored = readPermissions(connection, path, fieldName);
    if (!stored) {
        msg::error(stored.error().text());
        return false;
    }
    dialog.setValues(fullDescription, fieldCaption, *stored);
    // The users and groups are a help only: without them the text is still edited.
    const auto subjects = readPermissionSubjects(connection);
    // A failed subject read is only logged; the dialog then offers just "ALL".
    if (!subjects)
        qCDebug(lcJadmin) << "users for the permissions dialog:" << subjects.error().text();
    dialog.setSubjects(subjects ? *subjects : QList<PermissionSubject>());
    // Cancel writes nothing and returns false.
    if (runDialog(&dialog) != QDialog::Accepted)
        return false;
    // Writes the converted text; a failed write shows the error and returns false.
    if (Status st = writePermissions(connection, path, fieldName, dialog.permissionsText()); !st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

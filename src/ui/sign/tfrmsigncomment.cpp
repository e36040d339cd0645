/*
 * Builds the resolution dialog: a fixed list of templates loaded from the journal client's
 * settings, a free-text box, and OK and Cancel buttons that accept or reject the dialog. After it
 * closes, comment() joins the chosen template with the text through ResolutionComment. The
 * destructor writes the combo's items back to the settings, so the list is stored whenever the
 * dialog is destroyed, whether it was accepted or cancelled.
 */
#include "ui/sign/tfrmsigncomment.h"

#include "core/common/settings.h"
#include "core/records/recordsign.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSignComment::TfrmSignComment(QWidget *parent)
    : QDialog(parent)
    , cbTemplate(new QComboBox(this))
    , edtComment(new QPlainTextEdit(this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
    , btnCancel(new QPushButton(QStringLiteral(u"Отмена"), this))
{
    setObjectName(QStringLiteral("frmSignComment"));
    setWindowTitle(QStringLiteral(u"Резолюция"));
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    edtComment->setObjectName(QStringLiteral("edtComment"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // Users can only pick a template, so the list written back on destruction is the one loaded
    // here, unless other code changes the items.
    cbTemplate->setEditable(false);
    cbTemplate->addItems(loadResolutionTemplates(*jdeskSettings()));
    cbTemplate->setCurrentIndex(0);
    edtComment->setTabChangesFocus(true);

    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbTemplate);
    layout->addWidget(edtComment, 1);
    layout->addLayout(buttons);
    resize(360, 220);
}

TfrmSignComment::~TfrmSignComment()
{
    QStringList items;
    for (int i = 0; i < cbTemplate->count(); ++i)
        items << cbTemplate->itemText(i);
    storeResolutionTemplates(*jdeskSettings(), items);
}

QString TfrmSignComment::comment() const
{
    QString text = edtComment->toPlainText();
    // The editor separates lines with LF, but the stored comment uses CR LF, so the text "a\nb"
    // becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ResolutionComment(cbTemplate->currentText(), text);
}

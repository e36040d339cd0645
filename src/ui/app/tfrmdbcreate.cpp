/*
 * Lets the user choose an SQL dialect, one radio button per entry of dialectNames(), and creates
 * the journal tables on the main window's connection. It can also add invisible primary keys. Each
 * time the dialog is shown, it asks whether the connection supports those keys and enables the
 * check box to match. OK creates the tables and adds keys only when the box is enabled and ticked.
 * It reports the outcome, enables the session commands and reloads tokens on success, and closes
 * the dialog in every case.
 */
#include "ui/app/tfrmdbcreate.h"

#include "core/journal/invisiblekeys.h"
#include "core/journal/schema.h"
#include "core/session/tdm.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/widgets/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmDBCreate::TfrmDBCreate(TfrmJournalMain *main)
    : QDialog(main)
    , m_main(main)
{
    setObjectName(QStringLiteral("frmDBCreate"));
    setWindowTitle(QStringLiteral(u"Создание БД"));
    auto *lay = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral(u"   Диалект языка SQL"), this);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    lay->addWidget(header);
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rl = new QVBoxLayout(RadioGroup1);
    m_group = new QButtonGroup(this);
    const QStringList names = dialectNames();
    // Each button's id is its index in dialectNames(). dialect() returns that index and
    // CreateJournalTables receives it.
    for (int i = 0; i < names.size(); ++i) {
        auto *rb = new QRadioButton(names[i], RadioGroup1);
        rb->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        m_group->addButton(rb, i);
        rl->addWidget(rb);
    }
    // The first dialect starts checked, so the group begins with a selection.
    m_group->button(0)->setChecked(true);
    lay->addWidget(RadioGroup1);
    cbInvisibleKeys
        = new QCheckBox(QStringLiteral(u"Невидимые первичные ключи (кластер MariaDB)"), this);
    cbInvisibleKeys->setObjectName(QStringLiteral("cbInvisibleKeys"));
    cbInvisibleKeys->setToolTip(
        QStringLiteral(u"Добавить в таблицы журналов скрытый столбец-ключ JADMIN_ROWID. Запросы "
                       u"\"SELECT *\" и INSERT без списка столбцов его не видят."));
    lay->addWidget(cbInvisibleKeys);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TfrmDBCreate::OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmDBCreate::dialect() const
{
    // checkedId gives -1 when no button is checked; qMax turns that into 0, the first dialect.
    return qMax(0, m_group->checkedId());
}

void TfrmDBCreate::setDialect(int index)
{
    // An index with no button leaves the selection as it is.
    if (auto *b = m_group->button(index))
        b->setChecked(true);
}

void TfrmDBCreate::OKClick()
{
    TDM *dm = m_main->dm();
    Status st = CreateJournalTables(dialect(), dm->connection());
    // Keys are added only after the tables were created. A key failure replaces the success
    // status, so it is reported the same way a table failure is.
    if (st && cbInvisibleKeys->isEnabled() && cbInvisibleKeys->isChecked()) {
        auto keys = addInvisibleKeys(dm->connection());
        if (!keys)
            st = keys.error();
    }
    if (!st) {
        msg::error(st.error().text());
    } else {
        msg::information(QStringLiteral(u"Создана новая база данных"));
        m_main->Connect->EnabledButtons(true);
        // Tokens are reloaded only after a successful creation; a failure here is shown, but the
        // dialog still closes.
        if (Status t = dm->loadTokens(); !t)
            msg::error(t.error().text());
    }
    // Accepted whether or not creation succeeded; the outcome was already shown in a message.
    accept();
}

void TfrmDBCreate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A failed support query counts as unsupported. A disabled box is also unticked, so what is
    // shown matches what OKClick checks.
    const auto supported = supportsInvisibleKeys(m_main->dm()->connection());
    cbInvisibleKeys->setEnabled(supported.valueOr(false));
    if (!cbInvisibleKeys->isEnabled())
        cbInvisibleKeys->setChecked(false);
    // Centred over the main window on each show, after the base class has shown it.
    if (QWidget *p = parentWidget()) {
        QRect r = frameGeometry();
        r.moveCenter(p->frameGeometry().center());
        move(r.topLeft());
    }
}

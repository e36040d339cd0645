/*
 * Builds a row of ten tool buttons that drive a Dataset and keeps their enabled state in step with
 * it. Each click goes through press, which runs the matching dataset call, shows a failing Status
 * through msg::error and then re-evaluates the buttons. setDataset ties updateButtons to the
 * dataset's stateChanged, currentChanged and rowsReset signals, so changes made elsewhere are
 * reflected too.
 */
#include "refs/dbnavigator.h"

#include "common/messages.h"
#include "db/dataset.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

DBNavigator::DBNavigator(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    struct Spec
    {
        const char *name;
        QString hint;
        QStyle::StandardPixmap icon;
    };
    // Entries must stay in the order of the Button enum: the loop below stores button i in
    // m_buttons[i] and maps its click to Button(i).
    const Spec specs[Count] = {
        {"nbFirst", QStringLiteral(u"Первая запись"), QStyle::SP_MediaSkipBackward},
        {"nbPrior", QStringLiteral(u"Предыдущая запись"), QStyle::SP_MediaSeekBackward},
        {"nbNext", QStringLiteral(u"Следующая запись"), QStyle::SP_MediaSeekForward},
        {"nbLast", QStringLiteral(u"Последняя запись"), QStyle::SP_MediaSkipForward},
        {"nbInsert", QStringLiteral(u"Добавить запись"), QStyle::SP_FileDialogNewFolder},
        {"nbDelete", QStringLiteral(u"Удалить запись"), QStyle::SP_TrashIcon},
        {"nbEdit", QStringLiteral(u"Изменить запись"), QStyle::SP_FileDialogDetailedView},
        {"nbPost", QStringLiteral(u"Сохранить изменения"), QStyle::SP_DialogApplyButton},
        {"nbCancel", QStringLiteral(u"Отменить изменения"), QStyle::SP_DialogCancelButton},
        {"nbRefresh", QStringLiteral(u"Обновить"), QStyle::SP_BrowserReload},
    };
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (int i = 0; i < Count; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(specs[i].name));
        b->setToolTip(specs[i].hint);
        b->setIcon(style()->standardIcon(specs[i].icon));
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 16));
        lay->addWidget(b);
        m_buttons[i] = b;
        // i is captured by value, so each button keeps its own Button.
        connect(b, &QToolButton::clicked, this, [this, i] { press(Button(i)); });
    }
    lay->addStretch(1);
    // No dataset is set yet, so every button starts disabled.
    updateButtons();
}

void DBNavigator::setDataset(Dataset *dataset)
{
    // The old dataset's connections are dropped first so it can no longer refresh this navigator;
    // disconnecting a default, unconnected handle does nothing.
    disconnect(m_state);
    disconnect(m_current);
    disconnect(m_reset);
    m_dataset = dataset;
    if (dataset) {
        m_state = connect(dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
        m_current = connect(dataset, &Dataset::currentChanged, this, &DBNavigator::updateButtons);
        m_reset = connect(dataset, &Dataset::rowsReset, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::press(Button b)
{
    Dataset *d = m_dataset;
    // A null dataset, a destroyed one (the QPointer has turned null) or a closed one makes every
    // press a no-op.
    if (!d || !d->isOpen())
        return;
    // Moves and Cancel leave st default-constructed; only the calls that return a Status can lead
    // to the error message below.
    Status st;
    switch (b) {
    case First:
        d->first();
        break;
    case Prior:
        d->prior();
        break;
    case Next:
        d->next();
        break;
    case Last:
        d->last();
        break;
    case Insert:
        st = d->append();
        break;
    case Delete:
        st = d->remove();
        break;
    case Edit:
        st = d->edit();
        break;
    case Post:
        st = d->post();
        break;
    case Cancel:
        d->cancel();
        break;
    case Refresh:
        st = d->refresh();
        break;
    case Count:
        break;
    }
    if (!st)
        msg::error(st.error().text());
    // Runs after every press, failed or not, so the buttons match whatever state the dataset is
    // left in.
    updateButtons();
}

void DBNavigator::updateButtons()
{
    const Dataset *d = m_dataset;
    const bool open = d && d->isOpen();
    const bool editing
        = open && (d->state() == Dataset::State::Edit || d->state() == Dataset::State::Insert);
    // Trace with recordCount 5: recNo 0 disables First and Prior, and recNo 4 disables Next and
    // Last. recNo -1 (no current row) counts as both start and end, and also disables Delete and
    // Edit.
    const bool hasRow = open && d->recNo() >= 0;
    const bool atStart = !hasRow || d->recNo() == 0;
    const bool atEnd = !hasRow || d->recNo() >= d->recordCount() - 1;
    m_buttons[First]->setEnabled(open && !atStart);
    m_buttons[Prior]->setEnabled(open && !atStart);
    m_buttons[Next]->setEnabled(open && !atEnd);
    m_buttons[Last]->setEnabled(open && !atEnd);
    m_buttons[Insert]->setEnabled(open);
    m_buttons[Delete]->setEnabled(hasRow);
    m_buttons[Edit]->setEnabled(hasRow && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(open);
}

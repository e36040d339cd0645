/*
 * Builds a strip of ten tool buttons that move through and edit a Dataset. Each button is enabled
 * from the dataset's open state, edit state, cursor row and row count. The button at position i of
 * buttonDefs is pressed as Button value i, so the table's order must match the enum. setDataset
 * subscribes to the state, cursor and reset signals so the enabled states follow the dataset.
 * press runs the action, shows a failed Status in an error box and then refreshes the buttons.
 */
#include "ui/widgets/dbnavigator.h"

#include "core/sql/dataset.h"
#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QToolButton>

DBNavigator::DBNavigator(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    struct ButtonDef
    {
        const char *name;
        QString glyph;
        QString hint;
    };
    // The order must match the Button enum, since m_buttons is indexed by it.
    const ButtonDef buttonDefs[] = {
        {"nbFirst", QStringLiteral(u"|◀"), QStringLiteral(u"Начало")},
        {"nbPrior", QStringLiteral(u"◀"), QStringLiteral(u"Назад")},
        {"nbNext", QStringLiteral(u"▶"), QStringLiteral(u"Вперед")},
        {"nbLast", QStringLiteral(u"▶|"), QStringLiteral(u"Конец")},
        {"nbInsert", QStringLiteral(u"+"), QStringLiteral(u"Добавить")},
        {"nbDelete", QStringLiteral(u"−"), QStringLiteral(u"Удалить")},
        {"nbEdit", QStringLiteral(u"▲"), QStringLiteral(u"Редактировать")},
        {"nbPost", QStringLiteral(u"✓"), QStringLiteral(u"Сохранить")},
        {"nbCancel", QStringLiteral(u"✗"), QStringLiteral(u"Отменить")},
        {"nbRefresh", QStringLiteral(u"↻"), QStringLiteral(u"Обновить")},
    };
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    for (int i = 0; i < int(std::size(buttonDefs)); ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(buttonDefs[i].name));
        b->setText(buttonDefs[i].glyph);
        b->setToolTip(buttonDefs[i].hint);
        b->setFixedSize(24, 22);
        // The position is captured by value, so each button presses its own enum value.
        connect(b, &QToolButton::clicked, this, [this, i] { press(static_cast<Button>(i)); });
        lay->addWidget(b);
        m_buttons.append(b);
    }
    // With no dataset yet, this disables every button.
    updateButtons();
}

void DBNavigator::setDataset(Dataset *dataset)
{
    // Every connection from the old dataset to this navigator is dropped, so it no longer drives
    // the buttons.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::currentChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::rowsReset, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setEditable(bool editable)
{
    m_editable = editable;
    updateButtons();
}

bool DBNavigator::checkBrowse()
{
    const Dataset::State s = m_dataset->state();
    if (s != Dataset::State::Edit && s != Dataset::State::Insert)
        return true;
    if (Status st = m_dataset->post(); !st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

void DBNavigator::press(Button which)
{
    // A disabled button does nothing, so calling press directly follows the same rules as a click.
    if (!m_dataset || !m_dataset->isOpen() || !m_buttons.at(which)->isEnabled())
        return;
    Dataset &d = *m_dataset;
    Status st;
    switch (which) {
    case First:
    case Prior:
    case Next:
    case Last:
        // Moving posts a pending edit first; if that post fails, the cursor stays on the edited
        // row.
        if (!checkBrowse())
            return;
        if (which == First)
            d.first();
        else if (which == Prior)
            d.prior();
        else if (which == Next)
            d.next();
        else
            d.last();
        break;
    case Insert:
        if (!checkBrowse())
            return;
        st = d.append();
        break;
    case Delete:
        // Deleting does not post first; with confirmation on, a No answer leaves the row
        // untouched.
        if (m_confirmDelete && !msg::ask(msg::kDeletion, QStringLiteral(u"Удалить запись?")))
            return;
        st = d.remove();
        break;
    case Edit:
        st = d.edit();
        break;
    case Post:
        st = d.post();
        break;
    case Cancel:
        d.cancel();
        break;
    case Refresh:
        if (!checkBrowse())
            return;
        st = d.refresh();
        break;
    }
    if (!st)
        msg::error(st.error().text());
    // The buttons are refreshed after every action, not only from dataset signals.
    updateButtons();
}

void DBNavigator::updateButtons()
{
    const bool open = m_dataset && m_dataset->isOpen();
    const bool editing = open
                         && (m_dataset->state() == Dataset::State::Edit
                             || m_dataset->state() == Dataset::State::Insert);
    const int row = open ? m_dataset->recNo() : -1;
    const int rows = open ? m_dataset->recordCount() : 0;
    const bool canModify = open && m_editable;
    // Example with 5 rows: on row 0 First and Prior are off and Next and Last on, on row 4 the
    // reverse; with one row all four are off.
    m_buttons[First]->setEnabled(open && row > 0);
    m_buttons[Prior]->setEnabled(open && row > 0);
    m_buttons[Next]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Last]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Insert]->setEnabled(canModify);
    // Delete and Edit also need at least one row, so an empty dataset only allows Insert.
    m_buttons[Delete]->setEnabled(canModify && rows > 0);
    m_buttons[Edit]->setEnabled(canModify && !editing && rows > 0);
    // Post and Cancel are offered only while a row is in edit or insert state.
    m_buttons[Post]->setEnabled(canModify && editing);
    m_buttons[Cancel]->setEnabled(canModify && editing);
    m_buttons[Refresh]->setEnabled(open);
}

/*
 * Edits a private copy of a collection's items: the list shows one row per item and the table
 * shows the chosen item's properties. Adding, deleting, moving and editing change the copy, then
 * rebuild the list and the table from it. fillList and fillProperties set m_filling while they
 * rebuild, so the row-change and item-change signals they cause are not fed back into
 * fillProperties or setItemProperty. A collection-valued property opens a nested CollectionDialog
 * on its own items, and the result is written back only when that dialog is accepted.
 */
#include "ui/designer/collectiondialog.h"

#include "core/formdesign/inspectorrows.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CollectionDialog::CollectionDialog(const QString &property,
                                   const QList<dfm::CollectionItem> &items,
                                   QWidget *parent)
    : QDialog(parent)
    , m_items(items)
{
    setObjectName(QStringLiteral("CollectionDialog"));
    setWindowTitle(QStringLiteral(u"Элементы коллекции %1").arg(property));
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    layout->addLayout(body, 1);

    auto *left = new QVBoxLayout;
    ItemList = new QListWidget(this);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    ItemList->setMinimumWidth(170);
    left->addWidget(ItemList, 1);
    auto *buttons = new QHBoxLayout;
    // make builds each list button; setAutoDefault(false) keeps Enter from pressing one of them as
    // the dialog's default button.
    auto make = [this, buttons](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = make("btnAdd",
                  QStringLiteral(u"Добавить"),
                  QStringLiteral(u"Новый элемент: копия выбранного (пустой, если выбранного нет)"));
    btnDelete = make("btnDelete", QStringLiteral(u"Удалить"), QStringLiteral(u"Удалить элемент"));
    btnUp = make("btnUp", QStringLiteral(u"Вверх"), QStringLiteral(u"Переместить элемент выше"));
    btnDown = make("btnDown", QStringLiteral(u"Вниз"), QStringLiteral(u"Переместить элемент ниже"));
    left->addLayout(buttons);
    body->addLayout(left);

    ItemProperties = new QTableWidget(0, 2, this);
    ItemProperties->setObjectName(QStringLiteral("ItemProperties"));
    ItemProperties->setHorizontalHeaderLabels(
        {QStringLiteral(u"Свойство"), QStringLiteral(u"Значение")});
    ItemProperties->verticalHeader()->hide();
    ItemProperties->horizontalHeader()->setStretchLastSection(true);
    ItemProperties->setColumnWidth(0, 140);
    ItemProperties->verticalHeader()->setDefaultSectionSize(20);
    ItemProperties->setMinimumWidth(320);
    // Any key starts editing a value cell; key cells are made read-only in fillProperties, so only
    // column 1 can be edited.
    ItemProperties->setEditTriggers(QAbstractItemView::DoubleClicked
                                    | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed);
    body->addWidget(ItemProperties, 1);

    auto *box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOK"));
    box->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    connect(btnAdd, &QPushButton::clicked, this, &CollectionDialog::addItem);
    connect(btnDelete, &QPushButton::clicked, this, &CollectionDialog::deleteItem);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveItem(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveItem(1); });
    // Row changes caused by fillList's own clearing and refilling are ignored; the caller then
    // refills the table once through setCurrentItem.
    connect(ItemList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            fillProperties();
    });
    // Only edits made by the user in the value column reach setItemProperty; the key cell of the
    // same row gives the property name.
    connect(ItemProperties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 1)
            return;
        const QTableWidgetItem *key = ItemProperties->item(item->row(), 0);
        if (key)
            setItemProperty(key->text(), item->text());
    });

    fillList();
    // Starts on the first item; an empty collection starts with no item chosen, and Delete, Up and
    // Down disabled.
    setCurrentItem(m_items.isEmpty() ? -1 : 0);
    resize(620, 360);
}

int CollectionDialog::currentItem() const
{
    return ItemList->currentRow();
}

void CollectionDialog::setCurrentItem(int index)
{
    ItemList->setCurrentRow(index);
    fillProperties();
}

QString CollectionDialog::itemText(int index) const
{
    // An item is known by what names it: a caption, a field, a name.
    const dfm::PropertyList &p = m_items.at(index).properties;
    QString name;
    // The first non-empty text among these keys, tried in this order, labels the item.
    for (const char *key : {"Caption", "Title.Caption", "FieldName", "Name", "ColumnName"}) {
        const dfm::Value *v = p.value(QString::fromLatin1(key));
        const auto text = v ? formdesign::propertyValueText(*v) : std::nullopt;
        if (text && !text->isEmpty()) {
            name = *text;
            break;
        }
    }
    // For example, item 2 with Caption "Дата" shows "2 - Дата", and an item with none of the keys
    // shows just "2".
    return name.isEmpty() ? QString::number(index) : QStringLiteral("%1 - %2").arg(index).arg(name);
}

void CollectionDialog::fillList()
{
    m_filling = true;
    const int keep = ItemList->currentRow();
    ItemList->clear();
    for (int i = 0; i < m_items.size(); ++i)
        ItemList->addItem(itemText(i));
    // The chosen row survives a rebuild, clamped to the new last row: with 3 items and row 2
    // chosen, after one deletion row 1 is chosen. A row of -1 stays -1, and so does an empty list.
    ItemList->setCurrentRow(qMin(keep, int(m_items.size()) - 1));
    m_filling = false;
}

void CollectionDialog::fillProperties()
{
    m_filling = true;
    ItemProperties->clearContents();
    const int index = currentItem();
    // Button states follow the chosen index: Up needs a row above and Down needs a row below. For
    // example, index 0 of 3 items enables Delete and Down only.
    btnDelete->setEnabled(index >= 0);
    btnUp->setEnabled(index > 0);
    btnDown->setEnabled(index >= 0 && index + 1 < m_items.size());
    if (index < 0) {
        ItemProperties->setRowCount(0);
        m_filling = false;
        return;
    }
    const dfm::PropertyList &props = m_items.at(index).properties;
    // Rows are matched one to one with the item's stored properties, in their stored order.
    ItemProperties->setRowCount(int(props.size()));
    for (int r = 0; r < props.size(); ++r) {
        const dfm::Property &p = props.at(r);
        auto *key = new QTableWidgetItem(p.name);
        key->setFlags(Qt::ItemIsEnabled);
        ItemProperties->setItem(r, 0, key);
        if (p.value.type() == dfm::ValueType::Collection) {
            // A collection within the item: its own dialog.
            auto *b
                = new QPushButton(formdesign::propertyOpaqueText(p.value) + QStringLiteral("..."));
            b->setFlat(true);
            b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 3px;"));
            // The handler captures the index and the property name, not a pointer, and looks the
            // value up in m_items when clicked.
            connect(b, &QPushButton::clicked, this, [this, index, name = p.name] {
                dfm::Value *v = m_items[index].properties.value(name);
                if (!v)
                    return;
                CollectionDialog nested(name, v->collectionItems(), this);
                if (runDialog(&nested) != QDialog::Accepted)
                    return;
                *m_items[index].properties.value(name) = dfm::Value::collection(nested.items());
                fillProperties();
            });
            // The value cell holds a button and no item, so itemChanged never fires for it.
            ItemProperties->setCellWidget(r, 1, b);
            continue;
        }
        const auto text = formdesign::propertyValueText(p.value);
        auto *value = new QTableWidgetItem(text ? *text : formdesign::propertyOpaqueText(p.value));
        // Values with no text form are shown read-only, by an opaque description; text values are
        // editable and carry their full text as a tooltip.
        if (!text) {
            value->setFlags(Qt::ItemIsEnabled);
            value->setToolTip(QStringLiteral(u"Это значение здесь только показывается"));
        } else {
            value->setToolTip(*text);
        }
        ItemProperties->setItem(r, 1, value);
    }
    m_filling = false;
}

bool CollectionDialog::setItemProperty(const QString &name, const QString &text)
{
    const int index = currentItem();
    // Parsing uses the kind of the existing value; when no item is chosen or the name is unknown,
    // this also ends in the error message.
    dfm::Value *old = index >= 0 ? m_items[index].properties.value(name) : nullptr;
    const auto value = old ? formdesign::parsePropertyValue(*old, text) : std::nullopt;
    if (!value) {
        messages().show(MessageKind::Error, msg::kWarning, formdesign::kInvalidValue);
        // Refilling puts the old text back into the cell the user edited.
        fillProperties();
        return false;
    }
    *old = *value;
    // The list label is refreshed in place, since the edited property may be one that names the
    // item, such as Caption.
    ItemList->item(index)->setText(itemText(index));
    fillProperties();
    return true;
}

void CollectionDialog::addItem()
{
    const int index = currentItem();
    dfm::CollectionItem item;
    if (index >= 0) {
        item = m_items.at(index);
        item.index.reset(); // an explicit index belongs to the item it was written for
    }
    // The new item goes right after the chosen one, or at the end when none is chosen: with 3
    // items and row 1 chosen, it is inserted at 2.
    const int at = index >= 0 ? index + 1 : int(m_items.size());
    m_items.insert(at, item);
    fillList();
    setCurrentItem(at);
}

void CollectionDialog::deleteItem()
{
    const int index = currentItem();
    if (index < 0)
        return;
    m_items.removeAt(index);
    fillList();
    // Deleting the last item chooses the one before it; deleting the only item leaves -1.
    setCurrentItem(qMin(index, int(m_items.size()) - 1));
}

void CollectionDialog::moveItem(int by)
{
    const int index = currentItem();
    const int to = index + by;
    // Moves past either end are ignored: Up on row 0 or Down on the last row does nothing.
    if (index < 0 || to < 0 || to >= m_items.size())
        return;
    m_items.move(index, to);
    fillList();
    setCurrentItem(to);
}

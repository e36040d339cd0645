/*
 * A floating property inspector for a designed form, with two pages: a simple page (OI) of
 * captioned rows, each with its own editor widget, and an extended page (DreamOI) listing the
 * chosen component's stored properties by group. fillForForm binds a form and its FormDocument,
 * refreshes the value lists the rows pick from, and shows the form itself. showComponent or
 * showGridItem then pick what is shown, and both pages are rebuilt from it. Edits made through
 * rows, cells or dialogs are written to the document as property sets, followed by the edited
 * signal and a rebuild. The m_filling flag keeps DreamOI's own filling from being taken as a user
 * edit.
 */
#include "ui/designer/toiform.h"

#include "core/common/settings.h"
#include "core/formdesign/formdocument.h"
#include "ui/designer/collectiondialog.h"
#include "ui/designer/tcolordlg.h"
#include "ui/forms/tpicdialog.h"
#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using dfm::Component;
using formdesign::RowEditor;

namespace {

/// The binary properties edited through the picture dialog.
bool isPictureProperty(const QString &name)
{
    // The comparison ignores case. Only these two names go to the picture dialog in
    // extendedEditor; every other binary value gets a read-only text cell.
    return name.compare(QLatin1String("Glyph.Data"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("Picture.Data"), Qt::CaseInsensitive) == 0;
}

} // namespace

// As a Qt::Tool window with a stay-on-top hint, the inspector floats above the designer. It builds
// the combo, the two pages and the fixed value lists, then wires the signals.
ToiForm::ToiForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ToiForm"));
    setWindowTitle(QStringLiteral(u"Редактор свойств"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    layout->addWidget(ComboBox1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // Both tables start read-only, with single selection and no row header. OI is edited only
    // through the widgets placed in its value cells.
    auto table = [](const QString &name, const QStringList &headers) {
        auto *t = new QTableWidget(0, 2);
        t->setObjectName(name);
        t->setHorizontalHeaderLabels(headers);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return t;
    };
    OI = table(QStringLiteral("OI"), {QStringLiteral(u"Свойство"), QStringLiteral(u"Значение")});
    OI->setColumnWidth(0, 150);
    OI->verticalHeader()->setDefaultSectionSize(20);
    DreamOI = table(QStringLiteral("DreamOI"),
                    {QStringLiteral(u"Свойство"), QStringLiteral(u"Значение")});
    DreamOI->setColumnWidth(0, 150);
    DreamOI->verticalHeader()->setDefaultSectionSize(20);
    // Only DreamOI has its value cells edited in place; the itemChanged connection below picks up
    // those edits.
    DreamOI->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    auto *simple = new QWidget;
    simple->setObjectName(QStringLiteral("TabSheet1"));
    (new QVBoxLayout(simple))->addWidget(OI);
    simple->layout()->setContentsMargins(0, 0, 0, 0);
    auto *extended = new QWidget;
    extended->setObjectName(QStringLiteral("TabSheet2"));
    (new QVBoxLayout(extended))->addWidget(DreamOI);
    extended->layout()->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(simple, QStringLiteral(u"Простой"));
    PageControl1->addTab(extended, QStringLiteral(u"Расширенный"));

    // The fixed lists are loaded once here. fillForForm and rebuildRows later add lists under
    // other names, or replace lists that have the same name.
    for (const QString &name : formdesign::valueListNames())
        m_lists.insert(name, formdesign::fixedValueList(name));

    // The root's entry is reported as null, which matches showComponent's rule that a null
    // component means the form itself.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        auto *c = static_cast<Component *>(ComboBox1->itemData(index).value<void *>());
        emit componentChosen(c && m_form && c == &m_form->root() ? nullptr : c);
    });
    // The extended page is refilled each time it becomes the current page, before pageChanged is
    // emitted.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            rebuildExtended();
        emit pageChanged(page);
    });
    // Cells set while rebuildExtended runs are ignored through m_filling. Heading rows, marked
    // with UserRole true, are also skipped. A rejected edit rebuilds the table so the cell goes
    // back to the stored value.
    connect(DreamOI, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 1)
            return;
        const QTableWidgetItem *key = DreamOI->item(item->row(), 0);
        if (!key || key->data(Qt::UserRole).toBool())
            return;
        const QString property = key->text();
        if (!extendedEdited(property, item->text()))
            rebuildExtended();
    });
    resize(330, 460);
}

void ToiForm::setPage(int page)
{
    PageControl1->setCurrentIndex(page);
}

// The lookup is by the name "aStyleController" under the root; with no form it gives null.
Component *ToiForm::styleController() const
{
    return m_form ? m_form->root().findChild(u"aStyleController") : nullptr;
}

// m_shown is cleared so the form itself is shown. The field lists are merged into m_lists: a
// same-named list is replaced, while lists from earlier forms or from the fixed set stay.
void ToiForm::fillForForm(TUForm *form,
                          formdesign::FormDocument *document,
                          const QList<formdesign::RecordFieldInfo> &fields)
{
    m_form = form;
    m_doc = document;
    m_shown = nullptr;
    const auto lists = formdesign::fieldValueLists(fields);
    for (auto it = lists.begin(); it != lists.end(); ++it)
        m_lists[it.key()] = it.value();
    // The image editors of the form, for a picture button's picture field.
    QStringList images;
    if (form) {
        // The names of TdxDBGraphicEdit components, matched without regard to case, become the
        // "DBImage" list. With no form, that list is empty.
        form->root().forEach([&](const Component &c, int) {
            if (c.className().compare(QLatin1String("TdxDBGraphicEdit"), Qt::CaseInsensitive) == 0)
                images << c.name();
        });
    }
    m_lists[QStringLiteral("DBImage")] = images;
    fillCombo();
    // A null component shows the form root and rebuilds both pages.
    showComponent(nullptr);
}

// Each entry keeps the component's raw pointer as item data, which the activated handler and
// showComponent read back. The combo must therefore be refilled after the tree changes.
void ToiForm::fillCombo()
{
    ComboBox1->clear();
    if (!m_form)
        return;
    Component &root = m_form->root();
    ComboBox1->addItem(root.name() + QStringLiteral(": ") + root.className(),
                       QVariant::fromValue<void *>(&root));
    // Depth 0 is skipped because the root was added first. Descendants use a colon followed by two
    // spaces, and removeEntry relies on the text before the colon.
    root.forEach([&](const Component &c, int depth) {
        if (depth > 0)
            ComboBox1->addItem(c.name() + QStringLiteral(":  ") + c.className(),
                               QVariant::fromValue<void *>(const_cast<Component *>(&c)));
    });
}

// The loop walks backward so that removing an entry does not shift entries not yet checked. It
// stops at index 1, so the root entry is never removed. For example, "Edit1:  TEdit" yields
// "Edit1", compared with case.
void ToiForm::removeEntry(const QString &name)
{
    for (int i = ComboBox1->count() - 1; i > 0; --i) {
        if (ComboBox1->itemText(i).section(QLatin1Char(':'), 0, 0) == name)
            ComboBox1->removeItem(i);
    }
}

// showComponent runs first because it clears m_item whenever the component changes. Only then is
// the item set and the rows rebuilt to show it. A null grid clears the item.
void ToiForm::showGridItem(Component *grid, const formdesign::GridItemRef &item)
{
    showComponent(grid);
    m_item = grid ? item : formdesign::GridItemRef {};
    rebuildRows();
}

// The root is turned into null, so m_shown null always means the form. The chosen grid item is
// dropped when the shown component changes.
void ToiForm::showComponent(Component *component)
{
    if (m_form && component == &m_form->root())
        component = nullptr;
    if (component != m_shown)
        m_item = {};
    m_shown = component;
    // The component list follows the tree (insertions, undo).
    fillCombo();
    // When the component is null, the root's entry is selected.
    for (int i = 0; i < ComboBox1->count(); ++i) {
        auto *c = static_cast<Component *>(ComboBox1->itemData(i).value<void *>());
        if (c == (component ? component : (m_form ? &m_form->root() : nullptr)))
            ComboBox1->setCurrentIndex(i);
    }
    rebuildRows();
    rebuildExtended();
}

// A grid column's value lists are taken from its parent grid, so a column's rows can offer the
// grid's columns and groups.
void ToiForm::rebuildRows()
{
    m_rows.clear();
    // The grid's value lists: its columns and its summary groups.
    Component *grid = m_shown;
    if (grid && forms::controlClass(grid->className())
        && forms::controlClass(grid->className())->kind == forms::ControlKind::GridColumn)
        grid = grid->parent();
    // Only a component that stores SummaryGroups gets these lists. Every child counts as a column,
    // and the lists stay in m_lists until they are replaced.
    if (grid && grid->properties().contains(u"SummaryGroups")) {
        QStringList columns;
        for (int i = 0; i < grid->childCount(); ++i)
            columns << grid->childAt(i)->name();
        m_lists[QStringLiteral("Columns")] = columns;
        m_lists[QStringLiteral("SummaryGroups")] = formdesign::summaryGroupEntries(*grid);
    }
    // The row set is chosen in this order: a chosen grid item, then the form when nothing is
    // shown, then a column, then any other control. With no form, there are no rows.
    if (m_form && m_shown && m_item.kind != formdesign::GridItemRef::Kind::None)
        m_rows = formdesign::gridItemRows(*m_shown, m_item);
    else if (m_form) {
        if (!m_shown)
            m_rows = formdesign::formRows(m_form->root(), styleController());
        else if (forms::controlClass(m_shown->className())
                 && forms::controlClass(m_shown->className())->kind
                        == forms::ControlKind::GridColumn)
            m_rows = formdesign::columnRows(*m_shown);
        else
            m_rows = formdesign::controlRows(*m_shown);
    }
    OI->clearContents();
    OI->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const formdesign::InspectorRow row = m_rows.at(i);
        auto *name = new QTableWidgetItem(row.caption);
        OI->setItem(i, 0, name);
        switch (row.editor) {
        case RowEditor::Text: {
            // A text row writes on editingFinished, and only if it was modified. The flag is reset
            // before writing, so a second editingFinished, for example Return followed by focus
            // loss, does not write again. A failed write rebuilds the rows to restore the value.
            auto *e = new QLineEdit(row.value);
            e->setFrame(false);
            connect(e, &QLineEdit::editingFinished, this, [this, e, caption = row.caption] {
                if (e->isModified()) {
                    e->setModified(false);
                    if (!OIEdited(caption, e->text()))
                        rebuildRows();
                }
            });
            OI->setCellWidget(i, 1, e);
            break;
        }
        // The list comes from m_lists by the row's list name; an unknown name gives an empty list.
        // With the index at -1 and the edit text set, the current value shows even when it is not
        // in the list. Writing happens only on textActivated.
        case RowEditor::List: {
            auto *c = new QComboBox;
            c->setEditable(true);
            c->addItems(m_lists.value(row.list));
            c->setCurrentIndex(-1);
            c->setEditText(row.value);
            connect(c,
                    &QComboBox::textActivated,
                    this,
                    [this, caption = row.caption](const QString &text) {
                        if (!OIEdited(caption, text))
                            rebuildRows();
                    });
            OI->setCellWidget(i, 1, c);
            break;
        }
        // A button row captures its caption, and OIDlgButtonClick uses that caption to decide
        // which dialog opens.
        case RowEditor::Button: {
            auto *b = new QPushButton(row.value);
            b->setFlat(true);
            b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 3px;"));
            connect(b, &QPushButton::clicked, this, [this, caption = row.caption] {
                OIDlgButtonClick(caption);
            });
            OI->setCellWidget(i, 1, b);
            break;
        }
        }
    }
    // Every caption shows whole.
    OI->resizeColumnToContents(0);
    OI->setColumnWidth(0, qMax(OI->columnWidth(0) + 8, 150));
}

void ToiForm::rebuildExtended()
{
    // m_filling must be cleared on both exits, or every later cell edit would be ignored.
    m_filling = true;
    DreamOI->clearContents();
    DreamOI->clearSpans();
    Component *c = m_shown ? m_shown : (m_form ? &m_form->root() : nullptr);
    if (!c) {
        DreamOI->setRowCount(0);
        m_filling = false;
        return;
    }
    // The stored properties by group, in the groups' order; "Name" in [Misc].
    dfm::PropertyList props = c->properties();
    // A button's glyph and an image's picture are offered before one is stored.
    if (const forms::ControlClass *cls = forms::controlClass(c->className())) {
        const bool glyph = cls->kind == forms::ControlKind::BitButton
                           || cls->kind == forms::ControlKind::PicButton;
        const QString picture
            = glyph ? QStringLiteral("Glyph.Data") : QStringLiteral("Picture.Data");
        if ((glyph || cls->kind == forms::ControlKind::Image) && !props.contains(picture))
            props.append({picture, dfm::Value::binary({})});
    }
    // Groups follow extendedGroups' order, with "[Other]" last. Each property index goes to the
    // group whose name equals extendedGroupOf. A property whose group is not in this list gets no
    // row.
    QList<std::pair<QString, QList<qsizetype>>> groups;
    for (const auto &[group, names] : formdesign::extendedGroups())
        groups.append({group, {}});
    groups.append({QStringLiteral("[Other]"), {}});
    for (qsizetype i = 0; i < props.size(); ++i) {
        const QString group = formdesign::extendedGroupOf(props.at(i).name);
        for (auto &g : groups) {
            if (g.first == group)
                g.second.append(i);
        }
    }
    // The estimate counts each non-empty group plus its heading, and always counts [Misc]. One row
    // is added for the font button and one for Name. For example, [Misc] with 2 properties and
    // [Font] with 3 gives 3+4+1+1 = 9. The count is trimmed to the rows actually written at the
    // end.
    const QString misc = QStringLiteral("[Misc]");
    int rows = 0;
    for (const auto &g : groups)
        rows += g.second.isEmpty() && g.first != misc ? 0 : int(g.second.size()) + 1;
    bool hasFont = false;
    for (const dfm::Property &p : props)
        hasFont = hasFont || p.name.startsWith(QLatin1String("Font."), Qt::CaseInsensitive);
    DreamOI->setRowCount(rows + (hasFont ? 1 : 0) + 1);
    int row = 0;
    // The key cell is only enabled, so it cannot be edited. The lambda captures row by reference,
    // so it always writes at the current row.
    const auto keyItem = [&](const QString &text) {
        auto *key = new QTableWidgetItem(text);
        key->setFlags(Qt::ItemIsEnabled);
        DreamOI->setItem(row, 0, key);
    };
    for (const auto &[group, indexes] : groups) {
        if (indexes.isEmpty() && group != misc)
            continue;
        auto *header = new QTableWidgetItem(group);
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        header->setData(Qt::UserRole, true); // a group heading, not a property
        DreamOI->setItem(row, 0, header);
        // The heading spans both columns.
        DreamOI->setSpan(row, 0, 1, 2);
        ++row;
        // Name is shown from the component's name, not from its properties. Its value cell keeps
        // default flags, so it can be edited, and extendedEdited turns that edit into a rename.
        if (group == misc) {
            keyItem(QStringLiteral("Name"));
            DreamOI->setItem(row, 1, new QTableWidgetItem(c->name()));
            ++row;
        }
        // The individual Font.* properties are still listed below this button.
        if (group == QStringLiteral("[Font]") && hasFont) {
            // The whole font through the font dialog.
            keyItem(QStringLiteral("Font"));
            auto *b = new QPushButton(QStringLiteral("(TFont)..."));
            b->setFlat(true);
            b->setObjectName(QStringLiteral("FontButton"));
            connect(b, &QPushButton::clicked, this, [this] {
                // Grid columns ask for "Шрифт столбца" and other components ask for "Шрифт";
                // OIDlgButtonClick maps both captions to the Font property.
                const bool column = m_shown && forms::controlClass(m_shown->className())
                                    && forms::controlClass(m_shown->className())->kind
                                           == forms::ControlKind::GridColumn;
                OIDlgButtonClick(column ? QStringLiteral(u"Шрифт столбца")
                                        : QStringLiteral(u"Шрифт"));
            });
            DreamOI->setCellWidget(row, 1, b);
            ++row;
        }
        for (qsizetype i : indexes) {
            const dfm::Property &p = props.at(i);
            keyItem(p.name);
            extendedEditor(*c, p, row);
            ++row;
        }
    }
    DreamOI->setRowCount(row);
    m_filling = false;
}

void ToiForm::extendedEditor(Component &c, const dfm::Property &p, int row)
{
    // The first matching editor wins, in this order: boolean, colour, string list, bands or
    // summary groups, other collection, picture, and finally a text cell.
    const dfm::Value &v = p.value;
    const QString name = p.name;
    const auto button = [&](const QString &text, auto onClick) {
        auto *b = new QPushButton(text);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 3px;"));
        connect(b, &QPushButton::clicked, this, onClick);
        DreamOI->setCellWidget(row, 1, b);
    };
    // True/False from a list.
    if (v.isBoolean()) {
        auto *box = new QComboBox;
        box->addItems({QStringLiteral("False"), QStringLiteral("True")});
        // A boolean that cannot be read shows as False.
        box->setCurrentIndex(v.toBool().value_or(false) ? 1 : 0);
        connect(box, &QComboBox::textActivated, this, [this, name](const QString &text) {
            if (!extendedEdited(name, text))
                rebuildExtended();
        });
        DreamOI->setCellWidget(row, 1, box);
        return;
    }
    // Colours through the colour dialog.
    const auto colour = forms::colorFromValue(v);
    // A property gets the colour dialog only when its name ends in "Color" and its value converts
    // to a colour. Other colour-like values fall through to the later editors.
    if (name.endsWith(QLatin1String("Color"), Qt::CaseInsensitive) && colour) {
        button(formdesign::ColorToStr(*colour) + QStringLiteral("..."), [this, name, colour] {
            TColorDlg dlg(*colour, this);
            if (runDialog(&dlg) != QDialog::Accepted || !m_form || !m_doc)
                return;
            Component &target = m_shown ? *m_shown : m_form->root();
            dfm::PropertyList props = target.properties();
            props.set(name, forms::colorToValue(dlg.color()));
            m_doc->setProperties(target, props);
            emit edited();
            rebuildRows();
            rebuildExtended();
        });
        return;
    }
    // A list's lines (a pick editor's items, a memo's lines...) through the
    // list items dialog.
    const auto &listed = v.listItems();
    // An empty list also passes the all_of test, so it too opens the list items dialog.
    if (v.type() == dfm::ValueType::List
        && std::all_of(
            listed.begin(), listed.end(), [](const dfm::Value &item) { return item.isString(); })) {
        Component *owner = &c;
        button(QStringLiteral("(TStrings)..."),
               [this, owner, name] { editStringList(*owner, name); });
        return;
    }
    // A grid's bands and summary groups in the columns editor.
    const bool bands = name.compare(QLatin1String("Bands"), Qt::CaseInsensitive) == 0;
    const bool groups = name.compare(QLatin1String("SummaryGroups"), Qt::CaseInsensitive) == 0;
    // Bands opens the columns editor on page 1 and SummaryGroups on page 2; the editor itself does
    // the writing.
    if (v.type() == dfm::ValueType::Collection && (bands || groups)) {
        Component *grid = &c;
        button(formdesign::propertyOpaqueText(v) + QStringLiteral("..."),
               [this, grid, bands] { emit columnsEditorRequested(grid, bands ? 1 : 2); });
        return;
    }
    // Any other collection in the collection editor.
    if (v.type() == dfm::ValueType::Collection) {
        Component *owner = &c;
        button(formdesign::propertyOpaqueText(v) + QStringLiteral("..."),
               [this, owner, name] { editCollection(*owner, name); });
        return;
    }
    // A picture or a button's glyph through the picture dialog.
    if (isPictureProperty(name)) {
        Component *owner = &c;
        // A picture names its graphic's class first; a glyph is a bitmap.
        const QByteArray &stored = v.bytes();
        // A glyph is always shown as a bitmap. A stored picture's first byte gives the length of
        // the class name that follows it; for example, a 7 followed by "TBitmap" yields "TBitmap".
        QString graphic = QStringLiteral("TBitmap");
        if (name.compare(QLatin1String("Picture.Data"), Qt::CaseInsensitive) == 0
            && !stored.isEmpty())
            graphic = QString::fromLatin1(stored.mid(1, quint8(stored.at(0))));
        const QString shown
            = stored.isEmpty()
                  ? QStringLiteral(u"(нет)")
                  : QStringLiteral("(%1, %2)").arg(graphic, formdesign::propertyOpaqueText(v));
        button(shown + QStringLiteral("..."), [this, owner, name] { editPicture(*owner, name); });
        return;
    }
    // When no editable text exists for the value, the opaque text is shown in a read-only cell.
    const auto text = formdesign::propertyValueText(v);
    auto *value = new QTableWidgetItem(text ? *text : formdesign::propertyOpaqueText(v));
    if (!text) {
        value->setFlags(Qt::ItemIsEnabled);
        value->setToolTip(QStringLiteral(u"Это значение здесь только показывается"));
    } else {
        value->setToolTip(*text); // the whole value where the column cuts it
    }
    DreamOI->setItem(row, 1, value);
}

// The method returns true after a write. It returns false with no form, or after showing an error,
// and callers then rebuild the rows to restore the stored value. A grid item's row is written back
// as the grid's whole property list.
bool ToiForm::OIEdited(const QString &caption, const QString &text)
{
    if (!m_form || !m_doc)
        return false;
    Component &target = m_shown ? *m_shown : m_form->root();
    if (m_shown && m_item.kind != formdesign::GridItemRef::Kind::None) {
        Result<dfm::PropertyList> props
            = formdesign::writeGridItemRow(*m_shown, m_item, caption, text);
        if (!props) {
            messages().show(MessageKind::Error, msg::kWarning, props.error().text());
            return false;
        }
        m_doc->setProperties(*m_shown, *props);
        emit edited();
        rebuildRows();
        rebuildExtended();
        return true;
    }
    Component *sc = styleController();
    // A column type change replaces the column itself, and only a component with a parent takes
    // this path.
    if (caption == QStringLiteral(u"Тип столбца") && target.parent())
        return replaceColumn(target, text);
    Result<formdesign::RowWrite> w = formdesign::writeRow(target, sc, caption, text);
    if (!w) {
        messages().show(MessageKind::Error, msg::kWarning, w.error().text());
        return false;
    }
    // The target and the style controller are written as one undo step.
    m_doc->beginStep();
    m_doc->setProperties(target, w->properties);
    if (w->controllerChanged && sc)
        m_doc->setProperties(*sc, w->controllerProperties);
    m_doc->endStep();
    emit edited();
    rebuildRows();
    rebuildExtended();
    return true;
}

// The caption decides which component, which property and which kind of dialog to use. The border
// colour row is handled only when a style controller exists; without one it falls to the
// information message.
bool ToiForm::OIDlgButtonClick(const QString &caption)
{
    if (!m_form || !m_doc)
        return false;
    Component &target = m_shown ? *m_shown : m_form->root();
    Component *sc = styleController();
    auto is = [&](const char16_t *c) { return caption == QString::fromUtf16(c); };
    // Which component and which property the row edits.
    Component *owner = &target;
    QString prop;
    enum class Kind { Colour, Font, Items, None } kind = Kind::None;
    if (is(u"Цвет фона") || is(u"Цвет столбца")) {
        kind = Kind::Colour;
        prop = QStringLiteral("Color");
    } else if (is(u"Цвет рамок редакторов") && sc) {
        kind = Kind::Colour;
        owner = sc;
        prop = QStringLiteral("BorderColor");
    } else if (is(u"Цвет панели групп")) {
        kind = Kind::Colour;
        prop = QStringLiteral("GroupPanelColor");
    } else if (is(u"Шрифт") || is(u"Шрифт столбца")) {
        kind = Kind::Font;
        prop = QStringLiteral("Font");
    } else if (is(u"Шрифт шапки")) {
        kind = Kind::Font;
        prop = QStringLiteral("HeaderFont");
    } else if (is(u"Шрифт области просмотра")) {
        kind = Kind::Font;
        prop = QStringLiteral("PreviewFont");
    } else if (is(u"Элементы списка")) {
        kind = Kind::Items;
    }
    if (is(u"Рисунок"))
        return editPicture(target, QStringLiteral("Picture.Data"));
    // The columns editor does the writing, so false is returned here. The captions "Столбцы",
    // "Секции" and "Итоги" select pages 0, 1 and 2.
    if (kind == Kind::None && (is(u"Столбцы") || is(u"Секции") || is(u"Итоги"))) {
        emit columnsEditorRequested(&target, is(u"Столбцы") ? 0 : is(u"Секции") ? 1 : 2);
        return false;
    }
    if (kind == Kind::Items)
        return editStringList(target, QStringLiteral("Items.Strings"));
    if (kind == Kind::None) {
        msg::information(QStringLiteral(u"Этот диалог редактора свойств ещё не готов; "
                                        u"свойство можно изменить на странице «Расширенный»"));
        return false;
    }
    dfm::PropertyList props = owner->properties();
    if (kind == Kind::Colour) {
        // The dialog starts from the effective value. It falls back to the BtnFace system colour
        // when there is no value or the value is not a colour.
        const dfm::Value *v = forms::effectiveProperty(*owner, prop);
        const auto start = v ? forms::colorFromValue(*v) : std::nullopt;
        TColorDlg dlg(start ? *start : forms::systemColor(forms::SystemColor::BtnFace), this);
        if (runDialog(&dlg) != QDialog::Accepted)
            return false;
        props.set(prop, forms::colorToValue(dlg.color()));
    } else if (kind == Kind::Font) {
        QFontDialog dlg(this);
        dlg.setObjectName(QStringLiteral("FontDialog1"));
        QFont f;
        const QString name = props.string(prop + QStringLiteral(".Name"));
        if (!name.isEmpty())
            f.setFamily(name);
        // Heights are stored as negative pixels, with -11 (11 px) used when none is stored, and
        // are clamped to 1–500. On OK, a point-sized font converts at 96/72; for example, 9 pt
        // becomes 12 px and is stored as -12.
        const qint64 height = props.integer(prop + QStringLiteral(".Height"), -11);
        f.setPixelSize(int(std::clamp<qint64>(qAbs(height), 1, 500)));
        dlg.setCurrentFont(f);
        if (runDialog(&dlg) != QDialog::Accepted)
            return false;
        const QFont chosen = dlg.selectedFont();
        const int pixels = chosen.pixelSize() > 0
                               ? chosen.pixelSize()
                               : int(std::lround(chosen.pointSizeF() * 96.0 / 72.0));
        props.set(prop + QStringLiteral(".Name"), dfm::Value::string(chosen.family()));
        props.set(prop + QStringLiteral(".Height"), dfm::Value::integer(-pixels));
        QStringList style;
        if (chosen.bold())
            style << QStringLiteral("fsBold");
        if (chosen.italic())
            style << QStringLiteral("fsItalic");
        if (chosen.underline())
            style << QStringLiteral("fsUnderline");
        if (chosen.strikeOut())
            style << QStringLiteral("fsStrikeOut");
        // The style set holds only the chosen flags and is empty when none are chosen. ParentFont
        // is removed only when Font itself is written.
        props.set(prop + QStringLiteral(".Style"), dfm::Value::set(style));
        if (prop == QLatin1String("Font"))
            props.remove(u"ParentFont");
    }
    m_doc->setProperties(*owner, props);
    emit edited();
    rebuildRows();
    rebuildExtended();
    return true;
}

// Each line of the memo becomes one string item. One trailing empty line is dropped, so "a\nb\n"
// gives two items. An empty result removes the property instead of storing an empty list.
bool ToiForm::editStringList(Component &target, const QString &property)
{
    if (!m_doc)
        return false;
    // The list items dialog (TItemsForm).
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("TItemsForm"));
    dlg.setWindowTitle(QStringLiteral(u"Элементы списка"));
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral(u"Строки"), &dlg));
    auto *memo = new QPlainTextEdit(&dlg);
    memo->setObjectName(QStringLiteral("Memo"));
    QStringList lines;
    if (const dfm::Value *v = target.properties().value(property)) {
        for (const dfm::Value &item : v->listItems())
            lines << item.toString();
    }
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(memo);
    auto *box = new QDialogButtonBox(&dlg);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral(u"Отказ"), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(box);
    if (runDialog(&dlg) != QDialog::Accepted)
        return false;
    QList<dfm::Value> items;
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        items << dfm::Value::string(line);
    if (!items.isEmpty() && items.last().toString().isEmpty())
        items.removeLast();
    dfm::PropertyList props = target.properties();
    if (items.isEmpty())
        props.remove(property);
    else
        props.set(property, dfm::Value::list(items));
    m_doc->setProperties(target, props);
    emit edited();
    rebuildRows();
    rebuildExtended();
    return true;
}

bool ToiForm::editPicture(Component &target, const QString &property)
{
    if (!m_doc)
        return false;
    // The picture dialog starts empty; what it holds on OK becomes the
    // picture or the glyph, stored as a bitmap (none: the property goes).
    TPicDialog dlg(this);
    if (runDialog(&dlg) != QDialog::Accepted)
        return false;
    // Glyphs and pictures are encoded by different helpers. An empty result removes the property.
    const bool glyph = property.compare(QLatin1String("Glyph.Data"), Qt::CaseInsensitive) == 0;
    const QByteArray bytes = glyph ? forms::glyphDataFromImage(dlg.picture())
                                   : forms::pictureDataFromImage(dlg.picture());
    dfm::PropertyList props = target.properties();
    if (bytes.isEmpty())
        props.remove(property);
    else
        props.set(property, dfm::Value::binary(bytes));
    // The method returns false without writing when nothing changed, for example when an empty
    // dialog is confirmed on a property that is not stored.
    if (props == target.properties())
        return false;
    m_doc->setProperties(target, props);
    emit edited();
    rebuildRows();
    rebuildExtended();
    return true;
}

bool ToiForm::editCollection(Component &target, const QString &property)
{
    const dfm::Value *v = target.property(property);
    if (!m_doc || !v || v->type() != dfm::ValueType::Collection)
        return false;
    CollectionDialog dlg(property, v->collectionItems(), this);
    if (runDialog(&dlg) != QDialog::Accepted)
        return false;
    // The write happens only when the dialog's items differ from the stored collection. The signal
    // is emitted as this->edited because this local shadows it.
    const dfm::Value edited = dfm::Value::collection(dlg.items());
    if (edited == *v)
        return false;
    dfm::PropertyList props = target.properties();
    props.set(property, edited);
    m_doc->setProperties(target, props);
    emit this->edited();
    rebuildRows();
    rebuildExtended();
    return true;
}

bool ToiForm::replaceColumn(Component &column, const QString &type)
{
    // The caption's position in this list indexes kClasses; for example, "Дата" is 1, which gives
    // TdxDateColumnEx. Text not in the list is rejected.
    static const QStringList kTypes {QStringLiteral(u"По умолчанию"),
                                     QStringLiteral(u"Дата"),
                                     QStringLiteral(u"Время"),
                                     QStringLiteral(u"Оборудование")};
    const int index = int(kTypes.indexOf(type));
    if (index < 0) {
        messages().show(MessageKind::Error, msg::kWarning, formdesign::kInvalidValue);
        return false;
    }
    const char *const kClasses[]
        = {"TdxDBGridColumn", "TdxDateColumnEx", "TdxTimeColumnEx", "TdxEQColumn"};
    const QString cls = QLatin1String(kClasses[index]);
    // Choosing the column's current class, compared without case, counts as done but writes
    // nothing.
    if (column.className().compare(cls, Qt::CaseInsensitive) == 0)
        return true;
    // The new column takes the old one's name, place and the properties of
    // its field, caption, band, row, summary and filter; not its width,
    // colour, font or equipment levels.
    auto made = std::make_unique<Component>(cls, column.name());
    for (const char *p : {"Caption",
                          "BandIndex",
                          "RowIndex",
                          "FieldName",
                          "SummaryFooterType",
                          "SummaryFooterField",
                          "SummaryFooterFormat",
                          "SummaryGroupName",
                          "DisableFilter"}) {
        if (const dfm::Value *v = column.property(QString::fromLatin1(p)))
            made->setProperty(QLatin1String(p), *v);
    }
    Component *grid = column.parent();
    // The index is taken before the removal, and the new column is inserted at that index, so its
    // place is kept. The removal and the insertion form one undo step.
    const int at = grid->indexOf(&column);
    m_doc->beginStep();
    m_doc->remove(column);
    Component *added = m_doc->insert(*grid, std::move(made), at);
    m_doc->endStep();
    emit edited();
    // The inspector moves to the new column, and listeners are told it is chosen.
    showComponent(added);
    emit componentChosen(added);
    return true;
}

bool ToiForm::extendedEdited(const QString &property, const QString &text)
{
    if (!m_form || !m_doc)
        return false;
    Component &target = m_shown ? *m_shown : m_form->root();
    // A new name is trimmed and must be an identifier. No other component may hold it: the root is
    // checked without case, the others through findChild. Keeping the target's own name is
    // allowed.
    if (property == QLatin1String("Name")) {
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        const QString name = text.trimmed();
        Component *other = m_form->root().name().compare(name, Qt::CaseInsensitive) == 0
                               ? &m_form->root()
                               : m_form->root().findChild(name);
        if (!ident.match(name).hasMatch() || (other && other != &target)) {
            messages().show(MessageKind::Error, msg::kWarning, formdesign::kInvalidValue);
            return false;
        }
        m_doc->rename(target, name);
    } else {
        // The text is parsed against the stored value's type. A property with no stored value
        // cannot be set here.
        const dfm::Value *old = target.property(property);
        const auto value = old ? formdesign::parsePropertyValue(*old, text) : std::nullopt;
        if (!value) {
            messages().show(MessageKind::Error, msg::kWarning, formdesign::kInvalidValue);
            return false;
        }
        dfm::PropertyList props = target.properties();
        props.set(property, *value);
        m_doc->setProperties(target, props);
    }
    // The combo is refilled because a rename changes its entries. The extended table is not
    // rebuilt here, since its cell already shows the typed text.
    emit edited();
    fillCombo();
    rebuildRows();
    return true;
}

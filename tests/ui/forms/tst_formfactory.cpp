/*
 * Checks that form trees read from the shared binary vectors build into TUForm windows with the
 * expected control classes, geometry, texts, data fields and tab order, and that storeForm writes
 * back only what changed. Most tests read bytes with vectorBytes, parse them with readTree and
 * pass the tree to buildForm, usually through build. A parse or build error is recorded with
 * QTest::qFail and gives null, so each caller still verifies the pointer. bytesOf serialises a
 * tree so that round trips compare byte for byte. Other cases cover refused classes, odd property
 * values, label sizing and designer-time creation and removal.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/formdesign/designrules.h"
#include "guitestsupport.h"
#include "ui/forms/containers.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/formbuttons.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/nonvisual.h"
#include "ui/forms/staticcontrols.h"
#include "ui/forms/teqrefcombo.h"
#include "ui/forms/tuform.h"

#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace forms;
using dfm::Value;

// Lets QTest::addColumn<Value> and QFETCH(Value, ...) in oddValues carry a dfm::Value through the
// data rows.
Q_DECLARE_METATYPE(dfm::Value)

namespace {

// Turns a vector name such as "edit_form" into dataDir()/vectors/dfm/edit_form.bin and returns
// that file's bytes.
QByteArray vectorBytes(const QString &name)
{
    return testsupport::readFile(testsupport::dataDir() + QStringLiteral("/vectors/dfm/") + name
                                 + QStringLiteral(".bin"));
}

// QTest::qFail only records the failure, so the calling test keeps running; every caller must
// check for the null this returns.
std::unique_ptr<dfm::Component> readTree(const QByteArray &bytes)
{
    auto tree = dfm::readBinary(bytes);
    if (!tree) {
        QTest::qFail(qPrintable(tree.error().text()), __FILE__, __LINE__);
        return nullptr;
    }
    // Moves the owned tree out of the result instead of copying it.
    return std::move(tree).value();
}

// Without services the form is built with a default FormServices, which is run-time rather than
// designing.
std::unique_ptr<TUForm> build(const QString &vector, const FormServices &services = {})
{
    auto form = buildForm(readTree(vectorBytes(vector)), services);
    if (!form) {
        QTest::qFail(qPrintable(form.error().text()), __FILE__, __LINE__);
        return nullptr;
    }
    return std::move(form).value();
}

// A write error gives an empty array, which the round-trip comparisons then report as a mismatch
// against the original bytes.
QByteArray bytesOf(const dfm::Component &root)
{
    auto bytes = dfm::writeBinary(root);
    return bytes ? *bytes : QByteArray();
}

/// The text a control shows.
QString shownText(QObject *o)
{
    // Tried in this order: QLabel, then any QAbstractButton, then QGroupBox, then FormPanel; any
    // other object gives an empty string, which controls() never compares.
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (auto *p = qobject_cast<FormPanel *>(o))
        return p->caption();
    return QString();
}

} // namespace

// Builds forms from stored vectors and from trees made in code, then checks the widgets, the tree
// and the bytes written back.
class TestFormFactory : public QObject
{
    Q_OBJECT
private slots:
    // The geometry column encodes three checks: a negative width compares only the top-left, an
    // invalid QRect() expects no widget at all, and any other rectangle must match exactly.
    void controls_data()
    {
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        const QString e = QStringLiteral("edit_form");
        // Client area 412 x 293 (Width 420, Height 320 with the frame): the
        // client-aligned scroll box above the bottom-aligned panel.
        QTest::addRow("scroll box") << e << "ScrollBox1"
                                    << "forms::FormScrollBox" << QRect(0, 0, 412, 252) << "";
        // A label sizes itself to its text (labelSizes): its place is stored.
        QTest::addRow("label") << e << "ULabel1"
                               << "forms::FormLabel" << QRect(10, 5, -1, -1)
                               << QStringLiteral(u"Наименование");
        // UsEdit1 is expected at the 21-pixel height that the other edits in this form also have.
        QTest::addRow("edit, default height")
            << e << "UsEdit1"
            << "forms::DBLineEdit" << QRect(110, 5, 121, 21) << "";
        QTest::addRow("equipment") << e << "UsEdit2"
                                   << "TEQRefCombo" << QRect(110, 31, 121, 21) << "";
        QTest::addRow("data label") << e << "UsEdit3"
                                    << "forms::DBTextLabel" << QRect(110, 57, 100, 17) << "";
        QTest::addRow("date") << e << "UsEdit4"
                              << "forms::DBDateTimeEdit" << QRect(110, 79, 121, 21) << "";
        QTest::addRow("time") << e << "UsTime4"
                              << "forms::DBDateTimeEdit" << QRect(240, 79, 90, 21) << "";
        // The panel's top of 252 is 293 - 41, so it fills the bottom of the client area under the
        // scroll box and spans the full 412 width.
        QTest::addRow("panel") << e << "Panel1"
                               << "forms::FormPanel" << QRect(0, 252, 412, 41) << "";
        // The button geometries are relative to Panel1, their parent widget, not to the form.
        QTest::addRow("ok") << e << "OKButton"
                            << "forms::TOKButton" << QRect(232, 8, 80, 25)
                            << QStringLiteral(u"Запись");
        QTest::addRow("cancel") << e << "CancelButton"
                                << "forms::TCancelButton" << QRect(320, 8, 80, 25)
                                << QStringLiteral(u"Отмена");
        // A non-visual component still gets a FormControl but no widget, so its geometry is
        // QRect().
        QTest::addRow("style controller") << e << "aStyleController"
                                          << "forms::TdxEditStyleController" << QRect() << "";
        // Grid columns are controls without widgets; each is named after its column component.
        const QString l = QStringLiteral("list_form");
        QTest::addRow("list grid") << l << "UGrid"
                                   << "TUGrid" << QRect(0, 0, 792, 473) << "";
        QTest::addRow("date column") << l << "ClDATECREATEDate"
                                     << "forms::TdxDateColumnEx" << QRect() << "";
        QTest::addRow("equipment column") << l << "ClE_OBJECT"
                                          << "forms::TdxEQColumn" << QRect() << "";
    }
    // Each row builds its form afresh, so one row's failure cannot leave state for the next.
    void controls()
    {
        QFETCH(QString, vector);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto form = build(vector);
        QVERIFY(form);
        FormControl *c = form->control(name);
        QVERIFY2(c, qPrintable(name));
        // The control must wrap the very node in the form's tree (a pointer comparison), not a
        // copy of it.
        QCOMPARE(&c->component(), form->root().findChild(name));
        // The class is read from the meta-object, so it must match the row exactly, namespace
        // included, as in "forms::DBLineEdit" against a bare "TEQRefCombo".
        QCOMPARE(QString::fromLatin1(c->object()->metaObject()->className()), type);
        QCOMPARE(c->object()->objectName(), name);
        // A width of -1 marks a label that sizes itself to its font, so only its stored place is
        // fixed.
        if (geometry.width() < 0) { // the place only
            QVERIFY(c->widget());
            QCOMPARE(c->widget()->geometry().topLeft(), geometry.topLeft());
        } else if (geometry.isValid()) {
            QVERIFY(c->widget());
            QCOMPARE(c->widget()->geometry(), geometry);
        } else {
            QVERIFY(!c->widget());
        }
        if (!text.isEmpty())
            QCOMPARE(shownText(c->object()), text);
    }

    // The form's size is its client area; in this vector's tree the root Width of 420 includes the
    // frame.
    void editForm()
    {
        auto form = build(QStringLiteral("edit_form"));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral(u"Запись журнала"));
        QCOMPARE(form->size(), QSize(412, 293));
        // Both families are kept so that text falls back to Liberation Sans where the classic
        // family is missing; labelsNeverClipped checks that resolution.
        QCOMPARE(form->font().families(),
                 QStringList({QStringLiteral("Liberation Sans"), QStringLiteral("MS Sans Serif")}));
        QCOMPARE(form->font().pixelSize(), 11);

        // Controls sit in the scroll box's client, the buttons in the panel.
        auto *scroll = dynamic_cast<FormScrollBox *>(form->control(u"ScrollBox1"));
        QVERIFY(scroll);
        // Children of a scroll box go into its childHost() widget, not onto the scroll box widget
        // itself, so they scroll with the client.
        QCOMPARE(form->control(u"UsEdit1")->widget()->parentWidget(), scroll->childHost());
        QCOMPARE(form->control(u"OKButton")->widget()->parentWidget(),
                 form->control(u"Panel1")->widget());
        QCOMPARE(form->control(u"UsEdit1")->dataField(), QStringLiteral("NAME"));
        QCOMPARE(form->control(u"UsEdit4")->dataField(), QStringLiteral("DT"));

        auto *eq = dynamic_cast<TEQRefCombo *>(form->control(u"UsEdit2"));
        QVERIFY(eq);
        QCOMPARE(eq->dataField(), QStringLiteral("E_OBJECT"));
        // The stored path is separated and terminated by backquotes, and SelNode is its last level
        // here, within levels 1 to 2.
        QCOMPARE(eq->FullPath(), QStringLiteral(u"ПС1`РУ-10`Ячейка 5`"));
        QCOMPARE(eq->EQFromLevel(), 1);
        QCOMPARE(eq->EQToLevel(), 2);
        QCOMPARE(eq->SelNode(), QStringLiteral(u"Ячейка 5"));

        QWidget *text = form->control(u"UsEdit3")->widget();
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(Qt::red));
        auto *time = dynamic_cast<DBDateTimeEdit *>(form->control(u"UsTime4"));
        QCOMPARE(time->format(), QStringLiteral("HH:mm"));

        auto *ok = dynamic_cast<FormBitButton *>(form->control(u"OKButton"));
        // The OK and Cancel buttons carry modal results 1 and 2, which end the dialog with that
        // result.
        QCOMPARE(ok->modalResult(), 1);
        QCOMPARE(dynamic_cast<FormBitButton *>(form->control(u"CancelButton"))->modalResult(), 2);
        QCOMPARE(form->controls().size(), 14);
    }

    // The list form's grid is a TUGrid with a group panel, auto sort, row selection and no
    // in-place editing.
    void listForm()
    {
        auto form = build(QStringLiteral("list_form"));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral(u"Журнал дефектов"));
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
        QVERIFY(grid->ZebraColors());
        QVERIFY(!grid->groupPanel()->isHidden());
        QCOMPARE(grid->groupPanel()->text(),
                 QStringLiteral(u"Перетащите сюда заголовок столбца для группировки по нему"));
        QVERIFY(grid->view()->isSortingEnabled()); // edgoAutoSort
        QCOMPARE(grid->view()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->view()->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Two columns bind DATECREATE, once as a date and once as a time, so fields are compared
        // by position rather than looked up by name.
        const QStringList captions = {QStringLiteral(u"Журнал"),
                                      QStringLiteral(u"Номер"),
                                      QStringLiteral(u"Дата создания(дата)"),
                                      QStringLiteral(u"Дата создания(время)"),
                                      QStringLiteral(u"Оборудование"),
                                      QStringLiteral(u"Сумма")};
        const QStringList fields = {QStringLiteral("FULLDESCRIPTION"),
                                    QStringLiteral("RECNUM"),
                                    QStringLiteral("DATECREATE"),
                                    QStringLiteral("DATECREATE"),
                                    QStringLiteral("E_OBJECT"),
                                    QStringLiteral("AMOUNT")};
        DatasetModel *model = grid->model();
        QCOMPARE(model->columnCount(), 6);
        // Every column starts at the stored width of 70; changesWrittenBack relies on this when it
        // widens column 1.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), captions[i]);
            QCOMPARE(grid->columns()[i].field, fields[i]);
            QCOMPARE(grid->view()->columnWidth(i), 70);
        }
        auto *eq = dynamic_cast<TdxEQColumn *>(form->control(u"ClE_OBJECT"));
        QCOMPARE(eq->EQFromLevel(), 1);
        QCOMPARE(eq->EQToLevel(), 3);
        // There is one column component for each model column, six in all.
        QCOMPARE(grid->columnComponents().size(), 6);
    }

    // Every shared vector a journal client could open builds, and storing
    // the unchanged form gives the stream it was read from, byte for byte.
    void unchangedRoundTrip()
    {
        // Vectors are taken in name order, so the built list and any failure message come out the
        // same on every run.
        const QDir dir(testsupport::dataDir() + QStringLiteral("/vectors/dfm"));
        QStringList built;
        for (const QString &file :
             dir.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
            const QByteArray original = testsupport::readFile(dir.filePath(file));
            auto tree = readTree(original);
            QVERIFY(tree);
            // A vector counts as openable only when all its classes are registered and its root is
            // TUForm, and buildForm must succeed in exactly those cases, no more and no fewer.
            const bool openable = dfm::checkRegisteredClasses(*tree).ok()
                                  && tree->className() == QLatin1String("TUForm");
            auto form = buildForm(std::move(tree));
            QCOMPARE(form.ok(), openable);
            if (!openable)
                continue;
            (*form)->show();
            QVERIFY(QTest::qWaitForWindowExposed(form->get()));
            // storeForm returns false when nothing differs from the tree, so an unchanged form
            // must write nothing.
            QVERIFY2(!storeForm(**form), qPrintable(file));
            QCOMPARE(bytesOf((*form)->root()), original);
            built << file;
        }
        // Guards against the loop passing vacuously: both known forms must have been built and
        // compared; on failure it prints the names that were built.
        QVERIFY2(built.contains(QStringLiteral("edit_form.bin"))
                     && built.contains(QStringLiteral("list_form.bin")),
                 qPrintable(built.join(QLatin1Char(' '))));
    }

    // A control moved as the designer does, and the form made wider: only
    // what changed is written, aligned and anchored controls follow.
    void changesWrittenBack()
    {
        const QByteArray original = vectorBytes(QStringLiteral("edit_form"));
        auto form = build(QStringLiteral("edit_form"));
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The label's geometry is taken before any change, to show that it neither moves nor
        // resizes when the form widens.
        const QRect label = form->control(u"ULabel1")->widget()->geometry();
        // Moving UsEdit1 from Left 110 to 120 the way the designer does should write only its
        // Left.
        form->control(u"UsEdit1")->setDesignedGeometry(QRect(120, 5, 121, 21));
        // The client grows by 100 (412 to 512): aligned controls take the new width, and the
        // right-anchored OK button moves from 232 to 332.
        form->resize(512, 293);
        QCOMPARE(form->control(u"ScrollBox1")->widget()->geometry(), QRect(0, 0, 512, 252));
        QCOMPARE(form->control(u"Panel1")->widget()->geometry(), QRect(0, 252, 512, 41));
        QCOMPARE(form->control(u"OKButton")->widget()->geometry(), QRect(332, 8, 80, 25));
        QCOMPARE(form->control(u"ULabel1")->widget()->geometry(), label);
        QVERIFY(storeForm(*form));

        auto expected = readTree(original);
        // The root's Width goes from 420 to 520, keeping the 8-pixel frame difference between
        // Width and the 412 client width.
        expected->setProperty(QStringLiteral("Width"), Value::integer(520));
        expected->findChild(u"UsEdit1")->setProperty(QStringLiteral("Left"), Value::integer(120));
        expected->findChild(u"ScrollBox1")
            ->setProperty(QStringLiteral("Width"), Value::integer(512));
        expected->findChild(u"Panel1")->setProperty(QStringLiteral("Width"), Value::integer(512));
        expected->findChild(u"OKButton")->setProperty(QStringLiteral("Left"), Value::integer(332));
        // Cancel is anchored like OK and moves from 320 to 420, although this test reads back only
        // OK's geometry.
        expected->findChild(u"CancelButton")
            ->setProperty(QStringLiteral("Left"), Value::integer(420));
        // The written tree must equal the original with just these six properties changed;
        // comparing bytes catches any other property that was also rewritten.
        QCOMPARE(bytesOf(form->root()), bytesOf(*expected));
        // Once stored, the tree matches the form again, so a second store writes nothing.
        QVERIFY(!storeForm(*form)); // stored: unchanged now

        // A grid column made wider writes its Width.
        auto list = build(QStringLiteral("list_form"));
        QVERIFY(list);
        auto *grid = dynamic_cast<TUGrid *>(list->control(u"UGrid"));
        // Column 1 is RECNUM, per the fields list in listForm.
        grid->view()->setColumnWidth(1, 95);
        QVERIFY(storeForm(*list));
        QCOMPARE(list->root().findChild(u"ClRECNUM")->property(u"Width")->toInteger().value_or(0),
                 95);
        // An untouched column keeps its stored width of 70.
        QCOMPARE(list->root()
                     .findChild(u"ClFULLDESCRIPTION")
                     ->property(u"Width")
                     ->toInteger()
                     .value_or(0),
                 70);
    }

    // An unknown class is refused wherever it appears in the tree, and a root of a registered
    // class other than TUForm is refused with its own message.
    void refused_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<QString>("message");
        QTest::addRow("unknown control")
            << "TFancyEdit" << false << QStringLiteral(u"Класс TFancyEdit не найден");
        QTest::addRow("unknown root")
            << "TForm" << true << QStringLiteral(u"Класс TForm не найден");
        QTest::addRow("registered root of another class")
            << "TPanel" << true
            << QStringLiteral(u"Форма должна быть компонентом TUForm, а не TPanel");
    }
    void refused()
    {
        QFETCH(QString, className);
        QFETCH(bool, atRoot);
        QFETCH(QString, message);
        auto tree = readTree(vectorBytes(QStringLiteral("edit_form")));
        QVERIFY(tree);
        // setClassName changes only the class of the root, keeping its name and children.
        if (atRoot)
            tree->setClassName(className);
        else
            tree->findChild(u"Panel1")->addChild(className, QStringLiteral("Fancy1"));
        auto form = buildForm(std::move(tree));
        QVERIFY(!form);
        QCOMPARE(form.error().message, message);
        // For a nested component the error detail carries its dotted path from the root, here
        // UForm1.Panel1.Fancy1.
        if (!atRoot)
            QVERIFY(form.error().detail.contains(QStringLiteral("UForm1.Panel1.Fancy1")));
        // A null tree is refused as well.
        QVERIFY(!buildForm(nullptr));
    }

    // The designer adds a component to the tree and builds its control;
    // removing the controls leaves the tree to the designer.
    void designerAddsAndRemoves()
    {
        FormServices services;
        // In designing mode, components stored as invisible are still shown.
        services.designing = true;
        auto form = build(QStringLiteral("edit_form"), services);
        QVERIFY(form);
        dfm::Component *scroll = form->root().findChild(u"ScrollBox1");
        dfm::Component *label
            = scroll->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel9"));
        label->setProperty(QStringLiteral("Left"), Value::integer(10));
        label->setProperty(QStringLiteral("Top"), Value::integer(120));
        label->setProperty(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Новая")));
        // createControl builds a control for a component that is already in the tree, parenting it
        // under the control of its tree parent.
        auto made = createControl(*form, *label);
        QVERIFY2(made, qPrintable(made.error().text()));
        QWidget *w = (*made)->widget();
        QCOMPARE(w->parentWidget(), form->control(u"ScrollBox1")->childHost());
        // The label sizes itself to its caption: it keeps Left 10 and Top 120, and takes 32 x 13
        // from its text.
        QCOMPARE(w->geometry(), QRect(10, 120, 32, 13));
        QCOMPARE(qobject_cast<QLabel *>(w)->text(), QStringLiteral(u"Новая"));
        // A second createControl for the same component fails because it already has a control.
        QVERIFY(!createControl(*form, *label)); // already built
        // The new component was added to the tree directly, so the form and the tree already agree
        // and storing writes nothing.
        QVERIFY(!storeForm(*form));

        // An unknown class is refused with the same message buildForm gives, and the component is
        // taken out of the tree again so that it does not stay in the stored form.
        dfm::Component *bad = scroll->addChild(QStringLiteral("TNoSuch"), QStringLiteral("X1"));
        auto refused = createControl(*form, *bad);
        QVERIFY(!refused);
        QCOMPARE(refused.error().message, QStringLiteral(u"Класс TNoSuch не найден"));
        scroll->removeChild(bad);

        // A stored invisible control is shown while designing.
        label->setProperty(QStringLiteral("Visible"), Value::boolean(false));
        (*made)->applyProperties();
        QVERIFY(!w->isHidden());

        // removeControls drops the controls of the scroll box and everything under it, but the
        // tree nodes stay, so the designer decides what to do with them.
        removeControls(*form, *scroll);
        QVERIFY(!form->control(u"ScrollBox1"));
        QVERIFY(!form->control(u"ULabel9"));
        QVERIFY(!form->control(u"UsEdit1"));
        QVERIFY(form->control(u"OKButton"));
        QVERIFY(form->root().findChild(u"ULabel9"));
    }

    // Values of the wrong kind or out of range build a control all the same,
    // and the form still stores unchanged.
    void oddValues_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("property");
        QTest::addColumn<Value>("value");
        QTest::addRow("width as text") << "TPanel"
                                       << "Width" << Value::string(QStringLiteral("wide"));
        // The height does not fit in 32 bits.
        QTest::addRow("huge height") << "TLabel"
                                     << "Height" << Value::integer(Q_INT64_C(9000000000));
        QTest::addRow("negative width") << "TdxDBEdit"
                                        << "Width" << Value::integer(-50);
        QTest::addRow("font height as set") << "TLabel"
                                            << "Font.Height" << Value::set({QStringLiteral("x")});
        QTest::addRow("anchors as integer") << "TOKButton"
                                            << "Anchors" << Value::integer(3);
        QTest::addRow("colour unknown") << "TPanel"
                                        << "Color" << Value::ident(QStringLiteral("clPlaid"));
        QTest::addRow("picture garbage")
            << "TImage"
            << "Picture.Data" << Value::binary(QByteArray("\xFF\x01", 2));
        // The bytes are written to the tree and compared as they stand; only the row name says
        // what they are meant to be.
        QTest::addRow("picture name too long") << "TImage"
                                               << "Picture.Data"
                                               << Value::binary(QByteArray("\x50"
                                                                           "abc",
                                                                           4));
        QTest::addRow("glyph garbage") << "TOKButton"
                                       << "Glyph.Data" << Value::binary(QByteArray(3, 'x'));
        QTest::addRow("mask of escapes") << "TdxDBMaskEdit"
                                         << "EditMask" << Value::string(QStringLiteral("\\\\;;;"));
        QTest::addRow("columns as integer") << "TDBGrid"
                                            << "Columns" << Value::integer(1);
        QTest::addRow("levels extreme") << "TEQRefCombo"
                                        << "EQToLevel" << Value::integer(Q_INT64_C(-9000000000));
        // A huge MinValue leaves the spin range reversed against the default maximum.
        QTest::addRow("spin range reversed") << "TdxDBSpinEdit"
                                             << "MinValue" << Value::number(1e300);
        QTest::addRow("items not a list") << "TDBComboBox"
                                          << "Items.Strings" << Value::string(QStringLiteral("a"));
        QTest::addRow("data source unknown")
            << "TDBEdit"
            << "DataSource" << Value::ident(QStringLiteral("Nowhere"));
        QTest::addRow("modal result odd") << "TCancelButton"
                                          << "ModalResult" << Value::integer(-7);
    }
    // The form must build, keep the odd value untouched, and store nothing, so the tree's bytes
    // stay identical to those taken before building.
    void oddValues()
    {
        QFETCH(QString, className);
        QFETCH(QString, property);
        QFETCH(Value, value);
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        root->addChild(className, QStringLiteral("Odd1"))->setProperty(property, value);
        const QByteArray before = bytesOf(*root);
        auto form = buildForm(std::move(root));
        QVERIFY2(form, qPrintable(form.error().text()));
        (*form)->show();
        QVERIFY(QTest::qWaitForWindowExposed(form->get()));
        QVERIFY((*form)->control(u"Odd1"));
        QVERIFY(!storeForm(**form));
        QCOMPARE(bytesOf((*form)->root()), before);
    }

    // No label of a stored form is cut: each one holds its whole text in
    // the font it is drawn with, the classic fonts drawn with the installed
    // fonts of their metrics.
    void labelsNeverClipped_data()
    {
        QTest::addColumn<QString>("vector");
        const QStringList files = QDir(testsupport::dataDir() + QStringLiteral("/vectors/dfm"))
                                      .entryList({QStringLiteral("*.bin")}, QDir::Files);
        for (const QString &file : files) {
            auto tree = dfm::readBinary(testsupport::readFile(
                testsupport::dataDir() + QStringLiteral("/vectors/dfm/") + file));
            if (tree && (*tree)->className() == QLatin1String("TUForm")
                && dfm::checkRegisteredClasses(**tree).ok()
                && !(*tree)->findChildrenOfClass(u"TLabel").isEmpty())
                QTest::newRow(qPrintable(file)) << file.chopped(4);
        }
    }
    // Each label's text is measured at the label's own width, and it must fit both ways; a failure
    // prints the label's name with the needed and actual sizes.
    void labelsNeverClipped()
    {
        QFETCH(QString, vector);
        auto form = build(vector);
        QVERIFY(form);
        int labels = 0;
        for (FormControl *c : form->controls()) {
            auto *label = dynamic_cast<FormLabel *>(c);
            if (!label)
                continue;
            ++labels;
            const QSize needed = label->textExtent(label->width());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                    .arg(label->name())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
            // A label whose families include the classic one must resolve to Liberation Sans,
            // which the tests expect to be installed.
            if (label->font().families().contains(QStringLiteral("MS Sans Serif")))
                QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Liberation Sans"));
        }
        // Fails if the form has no FormLabel, which would otherwise let the check pass vacuously.
        QVERIFY(labels > 0);
    }

    // AutoSize fits a label to its text (wrapped at its width with
    // WordWrap, the right edge kept when right-justified); a label that does
    // not size itself still grows where its text would be cut.
    void labelSizes_data()
    {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("rightKept");
        const QString twoWords = QStringLiteral(u"Номер документа");
        QTest::newRow("auto, one line") << true << false << "" << twoWords << 1 << false;
        QTest::newRow("auto, wrapped") << true << true << "" << twoWords << 2 << false;
        QTest::newRow("auto, right-justified")
            << true << false << "taRightJustify" << twoWords << 1 << true;
        QTest::newRow("fixed, too narrow") << false << false << "" << twoWords << 1 << false;
        QTest::newRow("auto, empty caption") << true << false << "" << QString() << 1 << false;
    }
    // AutoSize is left at its class default, which these rows treat as on, and set to false only
    // for the fixed row.
    void labelSizes()
    {
        QFETCH(bool, autoSize);
        QFETCH(bool, wordWrap);
        QFETCH(QString, alignment);
        QFETCH(QString, caption);
        QFETCH(int, lines);
        QFETCH(bool, rightKept);
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        dfm::Component *l = root->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel1"));
        l->setProperty(QStringLiteral("Left"), Value::integer(100));
        l->setProperty(QStringLiteral("Top"), Value::integer(10));
        l->setProperty(QStringLiteral("Width"), Value::integer(60));
        l->setProperty(QStringLiteral("Height"), Value::integer(13));
        l->setProperty(QStringLiteral("Caption"), Value::string(caption));
        if (!alignment.isEmpty())
            l->setProperty(QStringLiteral("Alignment"), Value::ident(alignment));
        if (!autoSize)
            l->setProperty(QStringLiteral("AutoSize"), Value::boolean(false));
        if (wordWrap)
            l->setProperty(QStringLiteral("WordWrap"), Value::boolean(true));
        auto built = buildForm(std::move(root));
        QVERIFY(built);
        auto *label = dynamic_cast<FormLabel *>((*built)->control(u"ULabel1"));
        QVERIFY(label);
        const QFontMetrics fm(label->font());
        // An empty caption is measured as one space, so an auto-sized empty label is still one
        // line tall.
        const QString shown = caption.isEmpty() ? QStringLiteral(" ") : caption;
        // A 100000-pixel-wide rectangle with no flags gives the caption's extent on a single line.
        const QRect line = fm.boundingRect(QRect(0, 0, 100000, 1000), 0, shown);
        // Precondition: each caption is wider than the stored 60, so every row exercises the
        // growing or wrapping path.
        QVERIFY(line.width() > 60 || caption.isEmpty());
        // Auto-sized labels are a whole number of lines tall; a fixed label only grows, so with a
        // 13-pixel stored height it takes max(13, line height).
        QCOMPARE(label->height(), autoSize ? lines * line.height() : qMax(13, line.height()));
        // A wrapped label stays within its stored 60 pixels; any other label, the fixed one
        // included, takes the full one-line width.
        if (wordWrap)
            QVERIFY(label->width() <= 60);
        else
            QCOMPARE(label->width(), line.width());
        // Right-justified: the right edge stays at 100 + 60 - 1 = 159, so the label grows to the
        // left; the others keep Left 100.
        if (rightKept)
            QCOMPARE(label->geometry().right(), 100 + 60 - 1);
        else
            QCOMPARE(label->x(), 100);
        QCOMPARE(label->text(), caption);
    }

    // Unlike designing, a run-time build honours Visible and Enabled set to false.
    void hiddenAtRunTime()
    {
        auto tree = readTree(vectorBytes(QStringLiteral("edit_form")));
        tree->findChild(u"ULabel2")->setProperty(QStringLiteral("Visible"), Value::boolean(false));
        tree->findChild(u"UsEdit1")->setProperty(QStringLiteral("Enabled"), Value::boolean(false));
        auto form = buildForm(std::move(tree));
        QVERIFY(form);
        QVERIFY((*form)->control(u"ULabel2")->widget()->isHidden());
        QVERIFY(!(*form)->control(u"UsEdit1")->widget()->isEnabled());
    }

    // The focus goes round a container in the order the designer's tab-order
    // editor shows: by TabOrder (a button's class default counts), those
    // without one last, equal ones in the order of the tree.
    void tabOrderAsTheDesignerShowsIt()
    {
        dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        dfm::Component *panel = root.addChild(QStringLiteral("TPanel"), QStringLiteral("P"));
        const std::pair<const char *, qint64> controls[]
            = {{"E1", 2}, {"E2", 0}, {"E3", -1}, {"OK", -1}, {"E4", 1}};
        for (const auto &[name, order] : controls) {
            dfm::Component *c = panel->addChild(QLatin1String(name) == QLatin1String("OK")
                                                    ? QStringLiteral("TOKButton")
                                                    : QStringLiteral("TDBEdit"),
                                                QString::fromLatin1(name));
            // Components with a negative order in the table get no TabOrder property at all.
            if (order >= 0)
                c->setProperty(QStringLiteral("TabOrder"), Value::integer(order));
        }
        QStringList designed;
        for (const dfm::Component *c : formdesign::tabOrder(*panel))
            designed << c->name();
        QCOMPARE(designed,
                 (QStringList {QStringLiteral("E2"),
                               QStringLiteral("OK"),
                               QStringLiteral("E4"),
                               QStringLiteral("E1"),
                               QStringLiteral("E3")}));
        // buildForm takes ownership, so it gets a clone and the stack tree stays intact.
        auto form = buildForm(root.clone());
        QVERIFY(form);
        // Consecutive controls in the designed order must be neighbours in Qt's focus chain.
        for (int i = 1; i < designed.size(); ++i) {
            QWidget *before = (*form)->control(designed[i - 1])->widget();
            QWidget *after = (*form)->control(designed[i])->widget();
            QCOMPARE(before->nextInFocusChain(), after);
        }
    }
};

// Runs every private slot of TestFormFactory, each _data slot feeding its test.
QTEST_MAIN(TestFormFactory)
#include "tst_formfactory.moc"

/*
 * Tests the object inspector's rows. These cover the named value lists, the mappings between row
 * texts and enum ordinals, colour names, which rows each control class shows, and writeRow.
 * writeRow turns an edited row text into a RowWrite holding new properties for the component and,
 * where one is given, for the form's editor style controller. Written button styles are also
 * carried through the text and binary dfm streams and checked with editStyleFrom. The captions and
 * shown helpers pick row captions and displayed values out of a row list.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/textstream.h"
#include "core/formdesign/inspectorrows.h"
#include "core/forms/editstyle.h"

#include <QTest>

using namespace formdesign;
using dfm::Component;
using dfm::Value;

namespace {

QStringList captions(const QList<InspectorRow> &rows)
{
    QStringList out;
    for (const InspectorRow &r : rows)
        out << r.caption;
    return out;
}

// A missing caption yields a marker text instead of an empty string, so a missing row fails the
// comparison visibly.
QString shown(const QList<InspectorRow> &rows, const QString &caption)
{
    for (const InspectorRow &r : rows) {
        if (r.caption == caption)
            return r.value;
    }
    return QStringLiteral("<no row>");
}

} // namespace

class TestInspectorRows : public QObject
{
    Q_OBJECT
private slots:
    void valueLists()
    {
        // The test pins both the number of named lists and the position of Columns among them.
        QCOMPARE(valueListNames().size(), 18);
        QCOMPARE(valueListNames().indexOf(QStringLiteral("Columns")), 16);
        QCOMPARE(fixedValueList(QStringLiteral("Shape")),
                 (QStringList {QStringLiteral(u"Прямоугольник"),
                               QStringLiteral(u"Рамка"),
                               QStringLiteral(u"Линия слева"),
                               QStringLiteral(u"Линия справа"),
                               QStringLiteral(u"Нет")}));
        QCOMPARE(fixedValueList(QStringLiteral("Align")).last(), QStringLiteral(u"Все свободное"));
        // The record fields are sorted into lists. Fields holds all four. EQFields holds the E_
        // field, refFields the S_ field, and SummaryFields only the field whose flag is true.
        const auto lists = fieldValueLists({{QStringLiteral("E_OBJECT"), false},
                                            {QStringLiteral("S_STATE"), false},
                                            {QStringLiteral("DATECREATE"), true},
                                            {QStringLiteral("NAME"), false}});
        QCOMPARE(lists.value(QStringLiteral("Fields")).size(), 4);
        QCOMPARE(lists.value(QStringLiteral("EQFields")), QStringList {QStringLiteral("E_OBJECT")});
        QCOMPARE(lists.value(QStringLiteral("refFields")), QStringList {QStringLiteral("S_STATE")});
        QCOMPARE(lists.value(QStringLiteral("SummaryFields")),
                 QStringList {QStringLiteral("DATECREATE")});
    }

    // mappedOrdinal gives the ordinal that a row text stands for in the named mapping, or -1 for a
    // text the mapping lacks. The same text "Нет" is 6 for bevel shapes and 0 for panel bevels.
    void mappings_data()
    {
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ordinal");
        QTest::addRow("fill") << kAlignMapping << QStringLiteral(u"Все свободное") << 5;
        QTest::addRow("shape none in any case")
            << kBevelShapeMapping << QStringLiteral(u"Нет") << 6;
        QTest::addRow("left line") << kBevelShapeMapping << QStringLiteral(u"Линия слева") << 4;
        QTest::addRow("bevel none is the first")
            << kPanelBevelMapping << QStringLiteral(u"Нет") << 0;
        QTest::addRow("summary count") << kSummaryTypeMapping << QStringLiteral(u"Количество") << 4;
        QTest::addRow("unknown") << kBorderStyleMapping << QStringLiteral(u"Пунктир") << -1;
    }
    void mappings()
    {
        QFETCH(QString, mapping);
        QFETCH(QString, text);
        QFETCH(int, ordinal);
        QCOMPARE(mappedOrdinal(mapping, text), ordinal);
    }

    // Two colours can share one name. A colour with no entry in the table is written as "$" and
    // eight zero-padded hex digits: 0x123456 becomes $00123456.
    void colourNames_data()
    {
        QTest::addColumn<uint>("color");
        QTest::addColumn<QString>("name");
        QTest::addRow("lime shares the green name") << 0x00FF00u << QStringLiteral(u"Зеленый");
        QTest::addRow("dark green") << 0x008000u << QStringLiteral(u"Зеленый");
        QTest::addRow("navy") << 0x800000u << QStringLiteral(u"Темно-синий");
        QTest::addRow("system colour") << 0xFF00000Fu << QStringLiteral("clBtnFace");
        QTest::addRow("not in the table") << 0x123456u << QStringLiteral("$00123456");
    }
    void colourNames()
    {
        QFETCH(uint, color);
        QFETCH(QString, name);
        QCOMPARE(ColorToStr(color), name);
    }

    // Captions must match exactly and in order. The lookup edit's data field caption has two
    // spaces, unlike the other controls' one-space caption, and writeRow must be given it the same
    // way.
    void rowsPerKind_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("rows");
        QTest::addRow("edit") << QStringLiteral("TdxDBEdit")
                              << QStringList {u"Выравнивание"_qs,
                                              u"Шрифт"_qs,
                                              u"Цвет фона"_qs,
                                              u"Поле БД"_qs};
        QTest::addRow("pick edit") << QStringLiteral("TdxDBPickEdit")
                                   << QStringList {u"Выравнивание"_qs,
                                                   u"Шрифт"_qs,
                                                   u"Цвет фона"_qs,
                                                   u"Поле БД"_qs,
                                                   u"Элементы списка"_qs};
        QTest::addRow("panel") << QStringLiteral("TPanel")
                               << QStringList {u"Выравнивание"_qs,
                                               u"Шрифт"_qs,
                                               u"Цвет фона"_qs,
                                               u"Надпись"_qs,
                                               u"Внешняя рамка"_qs,
                                               u"Внутренняя рамка"_qs,
                                               u"Ширина рамок"_qs,
                                               u"Между рамками"_qs};
        QTest::addRow("image") << QStringLiteral(
            "TImage") << QStringList {u"Выравнивание"_qs, u"Рисунок"_qs, u"Растягивать"_qs};
        QTest::addRow("lookup") << QStringLiteral("TdxDBLookupEdit")
                                << QStringList {u"Выравнивание"_qs,
                                                u"Шрифт"_qs,
                                                u"Цвет фона"_qs,
                                                u"Поле  БД"_qs};
        QTest::addRow("equipment") << QStringLiteral("TEQRefCombo")
                                   << QStringList {u"Выравнивание"_qs,
                                                   u"Шрифт"_qs,
                                                   u"Цвет фона"_qs,
                                                   u"Поле БД"_qs,
                                                   u"С уровня"_qs,
                                                   u"До уровня"_qs};
        QTest::addRow("picture button") << QStringLiteral("TPicButton")
                                        << QStringList {u"Выравнивание"_qs,
                                                        u"Шрифт"_qs,
                                                        u"Надпись"_qs,
                                                        u"Плоский"_qs,
                                                        u"Поле изображения"_qs};
    }
    void rowsPerKind()
    {
        QFETCH(QString, className);
        QFETCH(QStringList, rows);
        // The component has no stored properties, so the rows depend only on its class.
        Component c(className, QStringLiteral("C"));
        QCOMPARE(captions(controlRows(c)), rows);
    }

    // The header rows row shows 1 on a grid with nothing stored, so rows show defaults when a
    // property is absent.
    void gridRows()
    {
        Component g(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
        const QList<InspectorRow> rows = controlRows(g);
        QCOMPARE(rows.size(), 17);
        QCOMPARE(rows.at(4).editor, RowEditor::Button);
        QCOMPARE(rows.at(10).caption, QStringLiteral(u"Итоги"));
        QCOMPARE(rows.at(10).editor, RowEditor::List);
        QCOMPARE(shown(rows, QStringLiteral(u"Кол-во строк заголовка")), QStringLiteral("1"));
    }

    // bsSpacer is shown as the uppercase "НЕТ", not the list's "Нет". With no Shape stored, the
    // first list text is shown.
    void bevelShapes_data()
    {
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("text");
        QTest::addRow("top line") << QStringLiteral("bsTopLine") << QStringLiteral(u"Линия сверху");
        QTest::addRow("bottom line")
            << QStringLiteral("bsBottomLine") << QStringLiteral(u"Линия снизу");
        QTest::addRow("spacer") << QStringLiteral("bsSpacer") << QStringLiteral(u"НЕТ");
        QTest::addRow("not stored") << QString() << QStringLiteral(u"Прямоугольник");
    }
    void bevelShapes()
    {
        QFETCH(QString, ident);
        QFETCH(QString, text);
        Component b(QStringLiteral("TBevel"), QStringLiteral("B"));
        if (!ident.isEmpty())
            b.setProperty(QStringLiteral("Shape"), Value::ident(ident));
        QCOMPARE(shown(controlRows(b), QStringLiteral(u"Фигура")), text);
    }

    // A non-empty error means writeRow must fail with exactly that text. An empty stored value
    // means the property is not in the returned list. Non-numeric widths and level or header
    // counts fail with two different messages.
    void writeBack_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("stored"); // "" when not stored
        QTest::addColumn<QString>("error");
        QTest::addRow("fill the client")
            << QStringLiteral("TPanel") << u"Выравнивание"_qs << u"Все свободное"_qs
            << QStringLiteral("Align") << QStringLiteral("alClient") << QStringLiteral("");
        QTest::addRow("left line")
            << QStringLiteral("TBevel") << u"Фигура"_qs << u"Линия слева"_qs
            << QStringLiteral("Shape") << QStringLiteral("bsLeftLine") << QStringLiteral("");
        // "Нет" for a bevel stores bsSpacer. Note the contrast with picture buttons: there,
        // turning Flat off stores False explicitly, while a caption is not written at all.
        QTest::addRow("no line") << QStringLiteral("TBevel") << u"Фигура"_qs << u"Нет"_qs
                                 << QStringLiteral("Shape") << QStringLiteral("bsSpacer")
                                 << QStringLiteral("");
        QTest::addRow("caption") << QStringLiteral("TLabel") << u"Надпись"_qs << u"Дата"_qs
                                 << QStringLiteral("Caption") << u"Дата"_qs << QStringLiteral("");
        QTest::addRow("no caption for a picture button")
            << QStringLiteral("TPicButton") << u"Надпись"_qs << u"X"_qs << QStringLiteral("Caption")
            << QStringLiteral("") << QStringLiteral("");
        QTest::addRow("flat off is stored")
            << QStringLiteral("TPicButton") << u"Плоский"_qs << u"Нет"_qs << QStringLiteral("Flat")
            << QStringLiteral("False") << QStringLiteral("");
        QTest::addRow("data field")
            << QStringLiteral("TDBText") << u"Поле БД"_qs << QStringLiteral("NUM")
            << QStringLiteral("DataField") << QStringLiteral("NUM") << QStringLiteral("");
        QTest::addRow("lookup field")
            << QStringLiteral("TdxDBLookupEdit") << u"Поле  БД"_qs << QStringLiteral("S_STATE")
            << QStringLiteral("DataField") << QStringLiteral("S_STATE") << QStringLiteral("");
        QTest::addRow("stretch") << QStringLiteral("TImage") << u"Растягивать"_qs << u"Да"_qs
                                 << QStringLiteral("Stretch") << QStringLiteral("True")
                                 << QStringLiteral("");
        // A text that is neither yes nor no leaves Stretch unset rather than failing.
        QTest::addRow("other text leaves a Boolean")
            << QStringLiteral("TImage") << u"Растягивать"_qs << u"Может"_qs
            << QStringLiteral("Stretch") << QStringLiteral("") << QStringLiteral("");
        QTest::addRow("bevel width")
            << QStringLiteral("TPanel") << u"Ширина рамок"_qs << QStringLiteral("3")
            << QStringLiteral("BevelWidth") << QStringLiteral("3") << QStringLiteral("");
        QTest::addRow("bevel width not a number")
            << QStringLiteral("TPanel") << u"Ширина рамок"_qs << QStringLiteral("x")
            << QStringLiteral("BevelWidth") << QStringLiteral("")
            << u"Некорректное значение свойства"_qs;
        QTest::addRow("to level") << QStringLiteral("TEQRefCombo") << u"До уровня"_qs
                                  << QStringLiteral("2") << QStringLiteral("EQToLevel")
                                  << QStringLiteral("2") << QStringLiteral("");
        // Clearing the to-level stores 0, while 99 is not stored at all.
        QTest::addRow("to level cleared")
            << QStringLiteral("TEQRefCombo") << u"До уровня"_qs << QStringLiteral("")
            << QStringLiteral("EQToLevel") << QStringLiteral("0") << QStringLiteral("");
        QTest::addRow("to level 99 is not stored")
            << QStringLiteral("TEQRefCombo") << u"До уровня"_qs << QStringLiteral("99")
            << QStringLiteral("EQToLevel") << QStringLiteral("") << QStringLiteral("");
        QTest::addRow("from level not a number")
            << QStringLiteral("TEQRefCombo") << u"С уровня"_qs << QStringLiteral("a")
            << QStringLiteral("EQFromLevel") << QStringLiteral("")
            << u"Недопустимое значение свойства"_qs;
        QTest::addRow("column width")
            << QStringLiteral("TdxDBGridColumn") << u"Ширина столбца"_qs << QStringLiteral("120")
            << QStringLiteral("Width") << QStringLiteral("120") << QStringLiteral("");
        QTest::addRow("column width not a number")
            << QStringLiteral("TdxDBGridColumn") << u"Ширина столбца"_qs << QStringLiteral("12a")
            << QStringLiteral("Width") << QStringLiteral("")
            << u"Некорректное значение свойства"_qs;
        QTest::addRow("summary type") << QStringLiteral("TdxDBGridColumn") << u"Тип итогов"_qs
                                      << u"Количество"_qs << QStringLiteral("SummaryFooterType")
                                      << QStringLiteral("cstCount") << QStringLiteral("");
        QTest::addRow("grid header rows")
            << QStringLiteral("TUGrid") << u"Кол-во строк заголовка"_qs << QStringLiteral("-1")
            << QStringLiteral("HeaderPanelRowCount") << QStringLiteral("")
            << u"Недопустимое значение свойства"_qs;
        QTest::addRow("group panel")
            << QStringLiteral("TUGrid") << u"Группировки"_qs << u"Да"_qs
            << QStringLiteral("ShowGroupPanel") << QStringLiteral("True") << QStringLiteral("");
        QTest::addRow("form caption")
            << QStringLiteral("TUForm") << u"Надпись"_qs << u"Журнал"_qs
            << QStringLiteral("Caption") << u"Журнал"_qs << QStringLiteral("");
    }
    void writeBack()
    {
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QString, property);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        Component c(className, QStringLiteral("C"));
        // With no controller passed, any change can only land in the component's own properties.
        Result<RowWrite> w = writeRow(c, nullptr, caption, text);
        if (!error.isEmpty()) {
            QVERIFY(!w);
            QCOMPARE(w.error().text(), error);
            return;
        }
        QVERIFY2(w, qPrintable(w.error().text()));
        const Value *v = w->properties.value(property);
        if (stored.isEmpty()) {
            QVERIFY2(!v, qPrintable(property));
            return;
        }
        QVERIFY2(v, qPrintable(property));
        // The value is turned into text by type, so identifiers such as alClient and integers such
        // as 120 compare as plain strings.
        QString got = v->isInteger()  ? QString::number(*v->toInteger())
                      : v->isString() ? v->toString()
                                      : v->identifier();
        QCOMPARE(got, stored);
    }

    // Shadow off is shown as "Нет". Writing "Да" sets Shadow in the controller's returned
    // properties and flags controllerChanged. Writing "Нет" removes Shadow instead of storing
    // false. The editor style text "Плоский" becomes BorderStyle xbsFlat.
    void editorStyleRows()
    {
        Component form(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        Component sc(QStringLiteral("TdxEditStyleController"), QStringLiteral("aStyleController"));
        QCOMPARE(shown(formRows(form, &sc), QStringLiteral(u"Тень")), QStringLiteral(u"Нет"));
        Result<RowWrite> on = writeRow(form, &sc, QStringLiteral(u"Тень"), QStringLiteral(u"Да"));
        QVERIFY(on && on->controllerChanged);
        QCOMPARE(on->controllerProperties.boolean(u"Shadow"), true);
        // writeRow returns the new controller list, and it is assigned here so the next formRows
        // call sees it.
        sc.properties() = on->controllerProperties;
        QCOMPARE(shown(formRows(form, &sc), QStringLiteral(u"Тень")), QStringLiteral(u"Да"));
        Result<RowWrite> off = writeRow(form, &sc, QStringLiteral(u"Тень"), QStringLiteral(u"Нет"));
        QVERIFY(off && off->controllerChanged);
        QVERIFY(!off->controllerProperties.contains(u"Shadow"));
        Result<RowWrite> style
            = writeRow(form, &sc, QStringLiteral(u"Стиль редакторов"), QStringLiteral(u"Плоский"));
        QVERIFY(style);
        QCOMPARE(style->controllerProperties.identifier(u"BorderStyle"), QStringLiteral("xbsFlat"));
    }

    // "Стиль кнопок редакторов": each text of the list is stored as the
    // controller's ButtonStyle name the journal client reads, survives the
    // text form and the binary stream, reads back as the same look and is
    // shown as the same text; the default is not stored.
    void editorButtonStyles_data()
    {
        // The default look is written as an empty identifier, meaning ButtonStyle is not stored.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<int>("look");
        using B = forms::EditStyle::Buttons;
        QTest::newRow("default") << QStringLiteral(u"По умолчанию") << QString() << int(B::Default);
        QTest::newRow("3D") << QStringLiteral("3D") << QStringLiteral("bts3D") << int(B::ThreeD);
        QTest::newRow("flat") << QStringLiteral(u"Плоский") << QStringLiteral("btsFlat")
                              << int(B::Flat);
        QTest::newRow("simple") << QStringLiteral(u"Простой") << QStringLiteral("btsSimple")
                                << int(B::Simple);
        QTest::newRow("hot flat") << QStringLiteral(u"суперплоский") << QStringLiteral("btsHotFlat")
                                  << int(B::HotFlat);
    }
    void editorButtonStyles()
    {
        QFETCH(QString, text);
        QFETCH(QString, ident);
        QFETCH(int, look);
        Component form(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        // The controller is a child of the form, so it is written by both streams and can be found
        // by name after reading.
        Component *sc = form.addChild(QStringLiteral("TdxEditStyleController"),
                                      QStringLiteral("aStyleController"));
        // Another style stored before, so that each write changes it.
        sc->setProperty(QStringLiteral("ButtonStyle"),
                        Value::ident(ident == QLatin1String("btsSimple")
                                         ? QStringLiteral("bts3D")
                                         : QStringLiteral("btsSimple")));
        const QString caption = QStringLiteral(u"Стиль кнопок редакторов");
        Result<RowWrite> w = writeRow(form, sc, caption, text);
        QVERIFY(w && w->controllerChanged);
        QCOMPARE(w->controllerProperties.identifier(u"ButtonStyle"), ident);
        sc->properties() = w->controllerProperties;
        // The text form holds a ButtonStyle line exactly when an identifier was written.
        Result<QByteArray> frm = dfm::writeText(form);
        QVERIFY(frm);
        QCOMPARE(frm->contains("ButtonStyle = " + ident.toLatin1()), !ident.isEmpty());
        // The text form is read back, written as binary and read again, and the last tree is the
        // one checked.
        Result<std::unique_ptr<Component>> back = dfm::readText(*frm);
        QVERIFY(back);
        Result<QByteArray> bin = dfm::writeBinary(**back);
        QVERIFY(bin);
        Result<std::unique_ptr<Component>> read = dfm::readBinary(*bin);
        QVERIFY(read);
        const Component *readSc = (*read)->findChild(u"aStyleController");
        QVERIFY(readSc);
        // The read controller's properties, with a default colour, must give the same button look
        // as the row that was written.
        QCOMPARE(int(forms::editStyleFrom(readSc->properties(), QColor()).buttons), look);
        // Case is ignored because the shown text may differ in case from the written one.
        QCOMPARE(shown(formRows(**read, readSc), caption).toLower(), text.toLower());
        QVERIFY(fixedValueList(QStringLiteral("ButtonStyle"))
                    .contains(shown(formRows(**read, readSc), caption)));
        // A text the list does not hold changes nothing.
        Result<RowWrite> other = writeRow(**read, readSc, caption, QStringLiteral("btsFlat"));
        QVERIFY(other && !other->controllerChanged);
    }
};

QTEST_GUILESS_MAIN(TestInspectorRows)
#include "tst_inspectorrows.moc"

/*
 * Qt Test suite for the helpers that turn stored form values into what the form editor shows and
 * back: colours, anchors, fonts, edit masks, captions, pictures, glyphs, time formats and font
 * substitutes. It also covers layout of aligned and anchored controls, the control class table and
 * declared defaults. Data-driven slots come in pairs: the `_data` function adds named rows and the
 * slot of the same name reads them with QFETCH. readVector loads binary form vectors from the test
 * data directory. The declared-default rows also write the tree back with dfm::writeBinary and
 * read it again.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/forms/controlclasses.h"
#include "core/forms/formvalues.h"
#include "testsupport.h"

#include <QTest>

using namespace forms;
using dfm::Value;

// Registering Value as a metatype is what lets it be a QTest column type in addColumn<Value> and
// QFETCH.
Q_DECLARE_METATYPE(dfm::Value)

namespace {

// Loads `vectors/dfm/<name>.bin` from the test data directory and parses it with dfm::readBinary.
// On a parse error it records a failure with the error text and returns nullptr. qFail does not
// leave the calling slot, so each caller must check the pointer with QVERIFY before using it.
std::unique_ptr<dfm::Component> readVector(const char *name)
{
    const QByteArray bin = testsupport::readFile(
        testsupport::dataDir() + QStringLiteral("/vectors/dfm/%1.bin").arg(QLatin1String(name)));
    auto tree = dfm::readBinary(bin);
    if (!tree)
        QTest::qFail(qPrintable(tree.error().text()), __FILE__, __LINE__);
    // The rvalue `value()` moves the parsed component tree out of the result instead of copying
    // it.
    return tree ? std::move(tree).value() : nullptr;
}

} // namespace

class TestFormValues : public QObject
{
    Q_OBJECT
private slots:
    // Colours are stored with red in the low byte: clRed is 0x0000FF. System colours carry 0xFF in
    // the high byte, and the older 0x80 form is kept as given. An alias such as clLtGray reads as
    // 0xC0C0C0 but is written back under the name clSilver. A string value is not taken as a
    // colour even when its text is a colour name.
    void colors_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<bool>("known");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<QString>("writtenAs"); // identifier, or empty for an integer
        QTest::addRow("named plain") << Value::ident(QStringLiteral("clRed")) << true << 0x0000FFu
                                     << QStringLiteral("clRed");
        QTest::addRow("named system") << Value::ident(QStringLiteral("clBtnFace")) << true
                                      << 0xFF00000Fu << QStringLiteral("clBtnFace");
        QTest::addRow("name case ignored") << Value::ident(QStringLiteral("CLINFOBK")) << true
                                           << 0xFF000018u << QStringLiteral("clInfoBk");
        QTest::addRow("alias written by its name")
            << Value::ident(QStringLiteral("clLtGray")) << true << 0xC0C0C0u
            << QStringLiteral("clSilver");
        QTest::addRow("integer BGR") << Value::integer(0x123456) << true << 0x123456u << QString();
        QTest::addRow("old system colour")
            << Value::integer(qint32(0x8000000F)) << true << 0x8000000Fu << QString();
        QTest::addRow("unknown name")
            << Value::ident(QStringLiteral("clPlaid")) << false << 0u << QString();
        QTest::addRow("string") << Value::string(QStringLiteral("clRed")) << false << 0u
                                << QString();
    }
    void colors()
    {
        QFETCH(Value, stored);
        QFETCH(bool, known);
        QFETCH(quint32, color);
        QFETCH(QString, writtenAs);
        // An unknown identifier or a value of the wrong type gives an empty optional, and that
        // row's check ends here.
        const auto c = colorFromValue(stored);
        QCOMPARE(c.has_value(), known);
        if (!known)
            return;
        QCOMPARE(*c, color);
        // Round trip: a colour with a name must come back as that identifier, and any other colour
        // as an integer.
        const Value back = colorToValue(*c);
        if (writtenAs.isEmpty()) {
            QVERIFY(back.isInteger());
            // The stored integer is a signed 32-bit value, so 0x8000000F reads back negative. The
            // cast to quint32 compares its bit pattern.
            QCOMPARE(quint32(*back.toInteger()), color);
        } else {
            QCOMPARE(back.identifier(), writtenAs);
        }
    }

    // Both high-byte forms count as system colours. The index is the low part, so 0x80000018 gives
    // 0x18 = 24. colorRgb and formColorOf swap byte order: rgb(0x12, 0x34, 0x56) is stored as
    // 0x563412.
    void systemAndPlainColors()
    {
        QVERIFY(isSystemColor(0xFF00000F) && isSystemColor(0x8000000F));
        QCOMPARE(systemColorIndex(0x80000018), 24);
        QVERIFY(!isSystemColor(0x00FFFFFF));
        QCOMPARE(colorRgb(0x0000FF), qRgb(255, 0, 0));
        QCOMPARE(formColorOf(qRgb(0x12, 0x34, 0x56)), 0x563412u);
    }

    // The wizard's edit form: a client-aligned scroll box over a panel
    // aligned to the bottom, in a client area of 412 x 293.
    void alignment()
    {
        // Top items are placed in order of their current top, not their list order. Item 3 (y 10)
        // takes rows 0–30 and item 2 (y 50) takes rows 30–50. The bottom item keeps 293 − 41 =
        // 252. The client item fills the rest: from y 50 to 252, height 202, at full width.
        QList<LayoutItem> items(4);
        items[0] = {QRect(0, 0, 412, 252), Align::Client, true};
        items[1] = {QRect(0, 252, 412, 41), Align::Bottom, true};
        items[2] = {QRect(5, 50, 10, 20), Align::Top, true};
        items[3] = {QRect(5, 10, 10, 30), Align::Top, true};
        alignItems(QRect(0, 0, 412, 293), items);
        QCOMPARE(items[3].rect, QRect(0, 0, 412, 30)); // the upper top item first
        QCOMPARE(items[2].rect, QRect(0, 30, 412, 20));
        QCOMPARE(items[1].rect, QRect(0, 252, 412, 41));
        QCOMPARE(items[0].rect, QRect(0, 50, 412, 202));

        // In the area (2, 2, 100, 40), left and right items span the full height 40. Left width 20
        // gives x 2, and right width 30 gives x 2 + 100 − 30 = 72. An item with no alignment keeps
        // its rect. A hidden item is neither placed nor allowed to take space from the others.
        QList<LayoutItem> sides(4);
        sides[0] = {QRect(0, 0, 30, 5), Align::Right, true};
        sides[1] = {QRect(0, 0, 20, 5), Align::Left, true};
        sides[2] = {QRect(9, 9, 9, 9), Align::None, true};
        sides[3] = {QRect(0, 0, 50, 5), Align::Left, false}; // hidden: not aligned
        alignItems(QRect(2, 2, 100, 40), sides);
        QCOMPARE(sides[1].rect, QRect(2, 2, 20, 40));
        QCOMPARE(sides[0].rect, QRect(72, 2, 30, 40));
        QCOMPARE(sides[2].rect, QRect(9, 9, 9, 9));
        QCOMPARE(sides[3].rect, QRect(0, 0, 50, 5));
    }

    // The parent grows by 100 in width and 20 in height. Right and bottom anchors move the control
    // by that delta: (140, 40). Opposite anchors stretch it: 10 + 100 = 110 wide, 10 + 20 = 30
    // high. With no anchors the centre keeps its proportion: 45 · 200/100 = 90 gives x 85, and 25
    // · 70/50 = 35 gives y 30.
    void anchors_data()
    {
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QRect>("expected");
        // A 10 x 10 control at (40, 20) in a 100 x 50 parent that grows to 200 x 70.
        QTest::addRow("left top") << int(AnchorLeft | AnchorTop) << QRect(40, 20, 10, 10);
        QTest::addRow("right bottom") << int(AnchorRight | AnchorBottom) << QRect(140, 40, 10, 10);
        QTest::addRow("both sides")
            << int(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom) << QRect(40, 20, 110, 30);
        QTest::addRow("none") << 0 << QRect(85, 30, 10, 10);
    }
    void anchors()
    {
        QFETCH(int, anchors);
        QFETCH(QRect, expected);
        QCOMPARE(anchoredRect(QRect(40, 20, 10, 10), anchors, QSize(100, 50), QSize(200, 70)),
                 expected);
        // When the parent size does not change, any anchor set must leave the rect as it was.
        QCOMPARE(anchoredRect(QRect(40, 20, 10, 10), anchors, QSize(100, 50), QSize(100, 50)),
                 QRect(40, 20, 10, 10));
    }

    void anchorSets()
    {
        // A missing Anchors property (null) means left and top. A stored set maps each ak
        // identifier to its flag.
        QCOMPARE(anchorsFromValue(nullptr), int(AnchorLeft | AnchorTop));
        const Value v = Value::set({QStringLiteral("akRight"), QStringLiteral("akBottom")});
        QCOMPARE(anchorsFromValue(&v), int(AnchorRight | AnchorBottom));
    }

    // Stored masks have the form `mask;save-literals;blank`. They become Qt input masks: the
    // leading `!` is dropped, the optional digit `9` becomes Qt's `0`, the required `0` becomes
    // `9`, and `<>` becomes `!`. The blank character defaults to `_`. With save-literals 0 the
    // value keeps only entered characters, so "(123)456-78-9*" gives "123456789". Blanks are
    // stripped either way, and an empty mask passes text through.
    void editMasks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("inputMask");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("value");
        QTest::addRow("date, literals kept")
            << QStringLiteral("!99/99/0000;1;_") << QStringLiteral("00/00/9999;_")
            << QStringLiteral("12/03/2024") << QStringLiteral("12/03/2024");
        QTest::addRow("phone, literals dropped")
            << QStringLiteral("(000)000-00-00;0;*") << QStringLiteral("(999)999-99-99;*")
            << QStringLiteral("(123)456-78-9*") << QStringLiteral("123456789");
        QTest::addRow("letters upper case") << QStringLiteral(">LLl") << QStringLiteral(">AAa;_")
                                            << QStringLiteral("AB_") << QStringLiteral("AB");
        QTest::addRow("escaped literal") << QStringLiteral("\\A0;1; ") << QStringLiteral("\\A9; ")
                                         << QStringLiteral("A7") << QStringLiteral("A7");
        QTest::addRow("no case conversion") << QStringLiteral("<>cC") << QStringLiteral("!xX;_")
                                            << QStringLiteral("xY") << QStringLiteral("xY");
        QTest::addRow("empty") << QString() << QString() << QStringLiteral("free")
                               << QStringLiteral("free");
    }
    void editMasks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, inputMask);
        QFETCH(QString, displayed);
        QFETCH(QString, value);
        const EditMaskParts converted = convertEditMask(mask);
        QCOMPARE(converted.inputMask, inputMask);
        // valueOf turns the text the editor displays into the value that gets stored, following
        // the save-literals flag and the blank character.
        QCOMPARE(converted.valueOf(displayed), value);
    }

    // fontDescFrom reads properties under the prefix "Font." by default. Each field is an optional
    // that stays empty when nothing is stored, so Color and Size are unset here.
    // "Style.Font.Color" is read only when that prefix is passed.
    void fonts()
    {
        dfm::PropertyList p;
        p.set(QStringLiteral("Font.Name"), Value::string(QStringLiteral("Arial")));
        p.set(QStringLiteral("Font.Height"), Value::integer(-13));
        p.set(QStringLiteral("Font.Style"), Value::set({QStringLiteral("fsBold")}));
        p.set(QStringLiteral("Style.Font.Color"), Value::ident(QStringLiteral("clRed")));
        const FontDesc f = fontDescFrom(p);
        QCOMPARE(f.name.value_or(QString()), QStringLiteral("Arial"));
        QCOMPARE(f.height.value_or(0), -13);
        QCOMPARE(f.style.value_or(QStringList()), QStringList({QStringLiteral("fsBold")}));
        QVERIFY(!f.color && !f.size);
        const FontDesc styled = fontDescFrom(p, u"Style.Font.");
        QCOMPARE(styled.color.value_or(0), 0x0000FFu);
        QVERIFY(fontDescFrom({}).isEmpty());
    }

    void captions()
    {
        // A single `&` marks the accelerator and is removed, `&&` becomes one literal `&`, and a
        // trailing lone `&` is dropped.
        QCOMPARE(captionText(QStringLiteral("&Open && close&")), QStringLiteral("Open & close"));
    }

    // The picture of the shared vector: "TBitmap", the bitmap's size and an
    // 8 x 8 24-bit bitmap file, its rows stored bottom up.
    void storedPicture()
    {
        auto tree = readVector("picture_binary");
        QVERIFY(tree);
        const dfm::Component *image = tree->findChild(u"Image1");
        QVERIFY(image && image->property(u"Picture.Data"));
        const QByteArray data = image->property(u"Picture.Data")->bytes();
        const QImage picture = pictureFromData(data);
        QCOMPARE(picture.size(), QSize(8, 8));
        // The pixel data starts after 1 + 7 bytes for the length and text of "TBitmap", a 4-byte
        // size, and the 14-byte file header plus the 40-byte info header.
        const int pixels = 1 + 7 + 4 + 54; // name, size, file and info headers
        // Reads a byte as unsigned, so values above 127 do not turn negative inside qRgb.
        auto byte = [&](int i) { return static_cast<quint8>(data[pixels + i]); };
        // In a 24-bit bitmap each pixel is stored as blue, green, red, and rows run bottom up. The
        // first stored pixel is therefore (0, 7), with red at offset 2.
        QCOMPARE(picture.pixel(0, 7), qRgb(byte(2), byte(1), byte(0)));
        QCOMPARE(picture.pixel(1, 7), qRgb(byte(5), byte(4), byte(3)));
        // Data too short to hold the name, size or headers, including an empty array and one cut
        // off at 40 bytes, must give a null image rather than fail.
        QVERIFY(pictureFromData(QByteArray("\x07TBit", 5)).isNull());
        QVERIFY(pictureFromData(QByteArray()).isNull());
        QVERIFY(pictureFromData(data.left(40)).isNull());

        // The blob written from the picture must read back with the same pixels. Both sides are
        // converted to RGB32 because the formats read may differ.
        const QByteArray blob = blobFromPicture(picture);
        QCOMPARE(pictureFromBlob(blob).convertToFormat(QImage::Format_RGB32),
                 picture.convertToFormat(QImage::Format_RGB32));
    }

    // The OK glyph of the shared vector: a 32 x 16 bitmap of two images, the
    // colour of its bottom-left pixel transparent.
    void storedGlyph()
    {
        // Without a count glyphFromData gives the whole 32 × 16 strip. With a count of 2 it gives
        // the first of two 16 × 16 images, where the colour of the bottom-left pixel (0, 15) is
        // made transparent.
        auto tree = readVector("glyph_binary");
        QVERIFY(tree);
        const dfm::Component *ok = tree->findChild(u"OKButton");
        QVERIFY(ok && ok->property(u"Glyph.Data"));
        const QByteArray data = ok->property(u"Glyph.Data")->bytes();
        QCOMPARE(glyphFromData(data).size(), QSize(32, 16));
        const QImage first = glyphFromData(data, 2);
        QCOMPARE(first.size(), QSize(16, 16));
        QCOMPARE(qAlpha(first.pixel(0, 15)), 0);
        // Searches for at least one fully opaque pixel, so that a glyph made all transparent
        // fails. Both loops stop at the first one found.
        bool opaque = false;
        for (int y = 0; y < 16 && !opaque; ++y) {
            for (int x = 0; x < 16 && !opaque; ++x)
                opaque = qAlpha(first.pixel(x, y)) == 255;
        }
        QVERIFY(opaque);
    }

    void timeFormats()
    {
        // Each tf identifier maps to a Qt time format. An empty kind gives the full hours, minutes
        // and seconds.
        QCOMPARE(timeEditFormat(u"tfHourMin"), QStringLiteral("HH:mm"));
        QCOMPARE(timeEditFormat(u"tfHour"), QStringLiteral("HH"));
        QCOMPARE(timeEditFormat(u""), QStringLiteral("HH:mm:ss"));
        // Dates as the journal client writes them, whatever the locale.
        QCOMPARE(dateEditFormat(), QStringLiteral("dd.MM.yyyy"));
    }

    // The classic fonts are drawn with installed fonts of their metrics.
    void screenFonts_data()
    {
        // Each known classic family yields its installed Liberation substitute first, then the
        // stored name. The name is trimmed but keeps its case, and matching ignores case. Any
        // other family is returned alone.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("MS Sans Serif")
            << QStringLiteral("MS Sans Serif")
            << QStringList {QStringLiteral("Liberation Sans"), QStringLiteral("MS Sans Serif")};
        QTest::newRow("any case, blanks")
            << QStringLiteral(" arial ")
            << QStringList {QStringLiteral("Liberation Sans"), QStringLiteral("arial")};
        QTest::newRow("Times New Roman")
            << QStringLiteral("Times New Roman")
            << QStringList {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")};
        QTest::newRow("Courier New")
            << QStringLiteral("Courier New")
            << QStringList {QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")};
        QTest::newRow("other") << QStringLiteral("DejaVu Sans")
                               << QStringList {QStringLiteral("DejaVu Sans")};
    }
    void screenFonts()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, families);
        QCOMPARE(screenFontFamilies(stored), families);
    }

    // The picture dialog's preview: a picture that fits is centred at its
    // own size, a larger one scaled into the box from the top-left corner.
    void picturePreview_data()
    {
        // A picture that fits is centred with integer halves: (221 − 100)/2 = 60 and (221 − 50)/2
        // = 85. A larger one is scaled by its longer side: 442 × 220 at 221/442 gives 221 × 110.
        // An empty picture gives a null rect.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("fits, centred")
            << QSize(100, 50) << QSize(221, 221) << QRect(60, 85, 100, 50);
        QTest::newRow("wider than tall")
            << QSize(442, 220) << QSize(221, 221) << QRect(0, 0, 221, 110);
        QTest::newRow("taller than wide")
            << QSize(300, 600) << QSize(221, 221) << QRect(0, 0, 110, 221);
        QTest::newRow("square, larger")
            << QSize(500, 500) << QSize(221, 221) << QRect(0, 0, 221, 221);
        QTest::newRow("exactly the box")
            << QSize(221, 221) << QSize(221, 221) << QRect(0, 0, 221, 221);
        QTest::newRow("empty") << QSize(0, 0) << QSize(221, 221) << QRect();
    }
    void picturePreview()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QRect, drawn);
        QCOMPARE(picturePreviewRect(picture, box), drawn);
    }

    void classTable()
    {
        // Every class the dfm registry knows must have an entry in the control table. The class
        // name is the failure message.
        for (const QString &name : dfm::registeredClassNames())
            QVERIFY2(controlClass(name), qPrintable(name));
        QVERIFY(!controlClass(u"TButton"));
        // Class lookup ignores case, so "tugrid" finds the grid entry.
        QCOMPARE(controlClass(u"tugrid")->kind, ControlKind::Grid);
        QVERIFY(controlClass(u"TEQRefCombo")->dataAware);
        QVERIFY(!controlClass(u"TDataSource")->isVisual());
        QVERIFY(!controlClass(u"TdxEQColumn")->isVisual());
        QVERIFY(controlClass(u"TScrollBox")->container);

        // The own buttons' construction values apply where a form stores nothing.
        dfm::Component sign(QStringLiteral("TSignButton"), QStringLiteral("SignButton"));
        QCOMPARE(effectiveProperty(sign, u"Left")->toInteger().value_or(-1), 4);
        QCOMPARE(effectiveProperty(sign, u"Caption")->toString(), QStringLiteral(u"ЭЦП"));
        sign.setProperty(QStringLiteral("Left"), Value::integer(30));
        QCOMPARE(effectiveProperty(sign, u"Left")->toInteger().value_or(-1), 30);
        QVERIFY(!effectiveProperty(sign, u"DataField"));
    }

    // An equipment level set to its declared default is not stored and
    // reads back as that default; any other value is stored and kept.
    void declaredDefaults_data()
    {
        // Per these rows, EQToLevel defaults to 99 and EQFromLevel to 0, on both the combo and the
        // grid column. setStoredProperty removes the property when the value equals that default
        // and stores it otherwise.
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("stored");
        QTest::addRow("combo to 99")
            << QStringLiteral("UsEdit2") << QStringLiteral("EQToLevel") << 99 << false;
        QTest::addRow("combo to 0")
            << QStringLiteral("UsEdit2") << QStringLiteral("EQToLevel") << 0 << true;
        QTest::addRow("combo from 0")
            << QStringLiteral("UsEdit2") << QStringLiteral("EQFromLevel") << 0 << false;
        QTest::addRow("column to 99")
            << QStringLiteral("ClE_OBJECT") << QStringLiteral("EQToLevel") << 99 << false;
        QTest::addRow("column to 0")
            << QStringLiteral("ClE_OBJECT") << QStringLiteral("EQToLevel") << 0 << true;
    }
    void declaredDefaults()
    {
        QFETCH(QString, component);
        QFETCH(QString, property);
        QFETCH(int, value);
        QFETCH(bool, stored);
        // UsEdit2 is taken from the edit form vector and ClE_OBJECT from the list form vector.
        auto tree = readVector(component == QLatin1String("UsEdit2") ? "edit_form" : "list_form");
        QVERIFY(tree);
        dfm::Component *c = tree->findChild(component);
        QVERIFY(c && c->hasProperty(property));
        setStoredProperty(*c, property, Value::integer(value));
        QCOMPARE(c->hasProperty(property), stored);

        // Writing and re-reading checks the stored form itself. A property left out must still
        // read back through effectiveProperty as its default.
        auto bytes = dfm::writeBinary(*tree);
        QVERIFY(bytes);
        auto back = dfm::readBinary(*bytes);
        QVERIFY(back);
        const dfm::Component *read = (*back)->findChild(component);
        QCOMPARE(effectiveProperty(*read, property)->toInteger().value_or(-1), value);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestFormValues)
#include "tst_formvalues.moc"

// The component tree API that the form runtime and designer build on.
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/dfm/component.h"
#include "testsupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace dfm;

class TestDfmComponent : public QObject
{
    Q_OBJECT
private slots:
    // The rows sit on the edges of each width: 127 and -128 still fit Int8, 128 needs Int16,
    // -32769 needs Int32, and 2^31 needs Int64.
    void integerWidths_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("type");
        QTest::newRow("127") << qint64(127) << int(ValueType::Int8);
        QTest::newRow("-128") << qint64(-128) << int(ValueType::Int8);
        QTest::newRow("128") << qint64(128) << int(ValueType::Int16);
        QTest::newRow("-32769") << qint64(-32769) << int(ValueType::Int32);
        QTest::newRow("2147483647") << qint64(2147483647) << int(ValueType::Int32);
        QTest::newRow("2147483648") << qint64(2147483648LL) << int(ValueType::Int64);
        QTest::newRow("min int64") << std::numeric_limits<qint64>::min() << int(ValueType::Int64);
    }
    void integerWidths()
    {
        QFETCH(qint64, value);
        QFETCH(int, type);
        // Value::integer picks the smallest width for the value, and toInteger must give back the
        // same number.
        const Value v = Value::integer(value);
        QCOMPARE(int(v.type()), type);
        QCOMPARE(v.toInteger(), std::optional<qint64>(value));
        // A width too small for the value falls back to the smallest that holds it.
        QCOMPARE(int(Value::integer(value, ValueType::Int8).type()), type);
    }

    void stringKinds()
    {
        // Letters that fit the single-byte code page are stored as a String of one byte each: six
        // letters give the six bytes compared below.
        QCOMPARE(Value::string(QStringLiteral(u"Запись")).type(), ValueType::String);
        QCOMPARE(Value::string(QStringLiteral(u"Запись")).bytes(),
                 QByteArray("\xC7\xE0\xEF\xE8\xF1\xFC"));
        // 255 characters is the longest String; one more character makes it an LString.
        QCOMPARE(Value::string(QString(256, QLatin1Char('x'))).type(), ValueType::LString);
        QCOMPARE(Value::string(QString(255, QLatin1Char('x'))).type(), ValueType::String);
        // One character outside the single-byte code page makes the whole value a WString, and
        // toString still gives back the same text.
        const Value wide = Value::string(QStringLiteral(u"Omega Ω"));
        QCOMPARE(wide.type(), ValueType::WString);
        QCOMPARE(wide.toString(), QStringLiteral(u"Omega Ω"));
        // utf8String takes UTF-8 bytes; these two bytes make one letter.
        QCOMPARE(Value::utf8String("\xD0\xA4").toString(), QStringLiteral(u"Ф"));
    }

    void floats()
    {
        QCOMPARE(Value::number(0.1).toDouble(), std::optional<double>(0.1));
        // Currency is scaled by 10000: 123400 / 10000 = 12.34.
        QCOMPARE(Value::currency(123400).toDouble(), std::optional<double>(12.34));
        QCOMPARE(Value::single(1.5f).toDouble(), std::optional<double>(1.5));
        QCOMPARE(Value::date(36526.5).toDouble(), std::optional<double>(36526.5));
        QCOMPARE(Value::integer(7).toDouble(), std::optional<double>(7));
        // Extended from double is exact, back to double is the same double.
        for (double d : {0.1, -2.25e20, 1e-310, 5e-324, 1.7976931348623157e308, -0.0}) {
            const Extended e = Extended::fromDouble(d);
            QCOMPARE(e.toDouble(), d);
            QCOMPARE(std::signbit(e.toDouble()), std::signbit(d));
        }
        // The bytes field holds the ten bytes of the value in stream order.
        QCOMPARE(Extended::fromDouble(1.5).bytes,
                 (std::array<quint8, 10> {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
        QVERIFY(std::isinf(Extended::fromDouble(-INFINITY).toDouble()));
        QVERIFY(std::isnan(Extended::fromDouble(NAN).toDouble()));
        // NaN survives the round trip, and isFinite must report it as not finite.
        QVERIFY(!Extended::fromDouble(NAN).isFinite());
    }

    void propertiesByDottedName()
    {
        Component c(QStringLiteral("TLabel"), QStringLiteral("Label1"));
        c.setProperty(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Дата")));
        // A dotted name such as "Font.Style" is one property name on this component, looked up by
        // the same dotted text.
        c.setProperty(QStringLiteral("Font.Style"), Value::set({QStringLiteral("fsBold")}));
        c.setProperty(QStringLiteral("Left"), Value::integer(10));
        c.setProperty(QStringLiteral("Visible"), Value::boolean(false));
        c.setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
        // Lookup ignores case; replacing keeps position and spelling.
        c.setProperty(QStringLiteral("caption"), Value::string(QStringLiteral(u"Время")));
        // The lowercase "caption" replaced the value but kept the first spelling at index 0.
        QCOMPARE(c.properties().at(0).name, QStringLiteral("Caption"));
        QCOMPARE(c.properties().string(u"CAPTION"), QStringLiteral(u"Время"));
        QCOMPARE(c.properties().elements(u"Font.Style"), QStringList {QStringLiteral("fsBold")});
        QCOMPARE(c.properties().integer(u"Left"), 10);
        QCOMPARE(c.properties().integer(u"Top", -1), -1);
        QCOMPARE(c.properties().integer(u"Caption", -1), -1); // wrong kind: the fallback
        QCOMPARE(c.properties().boolean(u"Visible", true), false);
        QCOMPARE(c.properties().identifier(u"Align"), QStringLiteral("alClient"));
        // Removal ignores case too; five properties were set and one replaced, so one removal
        // leaves 4.
        QVERIFY(c.removeProperty(u"left"));
        QVERIFY(!c.hasProperty(u"Left"));
        QCOMPARE(c.properties().size(), 4);
    }

    void childrenAndLookup()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
        Component *box = root.addChild(QStringLiteral("TScrollBox"), QStringLiteral("ScrollBox1"));
        Component *label = box->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel1"));
        Component *panel = root.addChild(QStringLiteral("TPanel"), QStringLiteral("Panel1"));
        box->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel2"));

        // findChild searches all depths by default and ignores case; with false it looks only at
        // direct children, and ULabel1 is a grandchild.
        QCOMPARE(root.findChild(u"ulabel1"), label);
        QCOMPARE(root.findChild(u"ULabel1", false), nullptr);
        QCOMPARE(label->parent(), box);
        QCOMPARE(label->root(), &root);
        // Counts every TLabel at any depth: the two under the scroll box.
        QCOMPARE(root.findChildrenOfClass(u"TLabel").size(), 2);

        // panel was the second child and becomes the first.
        QVERIFY(root.moveChild(panel, 0));
        QCOMPARE(root.childAt(0), panel);
        // takeChild hands ownership to the caller and clears the parent, so the label is no longer
        // found from the root.
        std::unique_ptr<Component> taken = box->takeChild(label);
        QVERIFY(taken);
        QCOMPARE(taken->parent(), nullptr);
        QCOMPARE(root.findChild(u"ULabel1"), nullptr);
        // This addChild overload takes an owned component and an insert index.
        panel->addChild(std::move(taken), 0);
        QCOMPARE(root.findChild(u"ULabel1")->parent(), panel);
        // Removing box also removes its remaining child ULabel2 from the tree.
        QVERIFY(root.removeChild(box));
        QCOMPARE(root.findChild(u"ULabel2"), nullptr);
        QVERIFY(!root.removeChild(panel->childAt(0))); // a grandchild, not a child

        QStringList order;
        // forEach visits parents before children and passes the depth, which the expected list
        // turns into leading spaces.
        root.forEach([&](const Component &c, int depth) {
            order << QString(depth, QLatin1Char(' ')) + c.name();
        });
        QCOMPARE(order,
                 (QStringList {QStringLiteral("UForm1"),
                               QStringLiteral(" Panel1"),
                               QStringLiteral("  ULabel1")}));
    }

    void cloneAndFlags()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm2"));
        root.setInherited(true);
        Component *p = root.addChild(QStringLiteral("TPanel"), QStringLiteral("Panel1"));
        p->setInherited(true);
        p->setChildPosition(2);
        p->setProperty(QStringLiteral("Top"), Value::integer(300));
        // The prefix flags combine Inherited and ChildPos once both are set on the panel.
        QCOMPARE(p->prefixFlags(), quint8(Component::Inherited | Component::ChildPos));

        // clone copies the whole tree; equals also compares the child position, so clearing it on
        // the copy breaks equality.
        auto copy = root.clone();
        QVERIFY(copy->equals(root));
        copy->findChild(u"Panel1")->setChildPosition(std::nullopt);
        QVERIFY(!copy->equals(root));

        // The tree writes the prefix the stream format gives inherited children.
        auto bin = writeBinary(root);
        QVERIFY(bin.ok());
        // The literal has a length of 10 so that exactly these ten bytes are matched.
        QVERIFY(bin->contains(QByteArray("\xF3\x02\x02\x06TPanel", 10)));
        QCOMPARE(bin->at(4), '\xF1');
    }

    void classRegistry()
    {
        const QString dir = testsupport::dataDir() + QStringLiteral("/vectors/dfm/");
        // These three vectors use only registered classes, so the check must pass for each.
        for (const char *name : {"list_form", "edit_form", "collection_bands"}) {
            auto tree = readBinary(
                testsupport::readFile(dir + QLatin1String(name) + QStringLiteral(".bin")));
            QVERIFY(tree.ok());
            const Status st = checkRegisteredClasses(**tree);
            QVERIFY2(st.ok(), qPrintable(st.error().text()));
        }
        auto frame
            = readBinary(testsupport::readFile(dir + QStringLiteral("inherited_inline.bin")));
        QVERIFY(frame.ok());
        // The frame vector uses TJournalFrame, which is not registered: the message names the
        // class and the detail names the component by its owner path.
        const Status st = checkRegisteredClasses(**frame);
        QVERIFY(!st.ok());
        QCOMPARE(st.error().message, QStringLiteral(u"Класс TJournalFrame не найден"));
        QCOMPARE(st.error().detail, QStringLiteral(u"компонент UForm2.Frame1"));
        // Lookup by class name ignores case.
        QVERIFY(isRegisteredClass(u"tdxdbgridmaskcolumn"));
        QVERIFY(!isRegisteredClass(u"TButton"));
        // The count is pinned at 49, so any change to the registry shows up here.
        QCOMPARE(registeredClassNames().size(), 49);
    }
};

QTEST_GUILESS_MAIN(TestDfmComponent)
#include "tst_dfmcomponent.moc"

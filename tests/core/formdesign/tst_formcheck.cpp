/*
 * Tests checkForm, which walks a form's component tree and returns findings as text. The stored
 * form vectors must give no findings. A tree built here must give exactly the expected findings,
 * in order. The control helper adds a child with Left, Top, Width and Height taken from a QRect,
 * and texts keeps only the finding texts for comparison.
 */
#include "core/dfm/binarystream.h"
#include "core/formdesign/formcheck.h"
#include "testsupport.h"

#include <QTest>

using namespace formdesign;
using dfm::Component;
using dfm::Value;

namespace {

// The QRect's x, y, width and height map straight to Left, Top, Width and Height; the right and
// bottom edges are not stored.
Component *control(Component &parent, const char *cls, const char *name, QRect r)
{
    Component *c = parent.addChild(QString::fromLatin1(cls), QString::fromLatin1(name));
    c->setProperty(QStringLiteral("Left"), Value::integer(r.x()));
    c->setProperty(QStringLiteral("Top"), Value::integer(r.y()));
    c->setProperty(QStringLiteral("Width"), Value::integer(r.width()));
    c->setProperty(QStringLiteral("Height"), Value::integer(r.height()));
    return c;
}

QStringList texts(const QList<FormFinding> &findings)
{
    QStringList out;
    for (const FormFinding &f : findings)
        out << f.text;
    return out;
}

} // namespace

class TestFormCheck : public QObject
{
    Q_OBJECT
private slots:
    void storedFormsAreClean()
    {
        // The record field list is empty, so these forms are checked only for layout and names,
        // not for data fields.
        for (const char *name : {"edit_form.bin", "list_form.bin"}) {
            auto root = dfm::readBinary(testsupport::readFile(
                testsupport::dataDir() + QStringLiteral("/vectors/dfm/") + QLatin1String(name)));
            QVERIFY(root);
            QCOMPARE(texts(checkForm(**root, {})), QStringList());
        }
    }

    void findings()
    {
        // The expected findings come from these numbers. L1 spans 90..120, which is past Panel1's
        // width of 100. E1 (10..131, 100..121) and e1 (100..221, 110..131) overlap. E1 and e1
        // clash when case is ignored, and NOPE is not among the record fields. B1 spans 250..310,
        // which is past ClientWidth 300. ScrollBox1 is aligned to the client area and gets no
        // finding.
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        root.setProperty(QStringLiteral("ClientWidth"), Value::integer(300));
        root.setProperty(QStringLiteral("ClientHeight"), Value::integer(200));
        Component *box = root.addChild(QStringLiteral("TScrollBox"), QStringLiteral("ScrollBox1"));
        box->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
        Component *panel = control(root, "TPanel", "Panel1", QRect(10, 10, 100, 50));
        control(*panel, "TLabel", "L1", QRect(90, 10, 30, 13));
        Component *e1 = control(root, "TdxDBEdit", "E1", QRect(10, 100, 121, 21));
        e1->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NUM")));
        Component *e2 = control(root, "TdxDBEdit", "e1", QRect(100, 110, 121, 21));
        e2->setProperty(QStringLiteral("DataField"), Value::string(QStringLiteral("NOPE")));
        control(root, "TBevel", "B1", QRect(250, 150, 60, 10));
        // E1's NUM is among the given record fields, so only e1's field is reported.
        const QStringList found
            = texts(checkForm(root, {QStringLiteral("NUM"), QStringLiteral("STATE")}));
        QCOMPARE(found,
                 (QStringList {QStringLiteral(u"L1 выходит за пределы Panel1"),
                               QStringLiteral(u"E1 перекрывается с e1"),
                               QStringLiteral(u"Имя e1 уже есть у TdxDBEdit"),
                               QStringLiteral(u"e1: поля NOPE нет в записях журнала"),
                               QStringLiteral(u"B1 выходит за пределы UForm")}));
        // Without the record fields, fields are not checked.
        QVERIFY(
            !texts(checkForm(root, {})).join(QLatin1Char(' ')).contains(QStringLiteral("NOPE")));
    }
};

QTEST_GUILESS_MAIN(TestFormCheck)
#include "tst_formcheck.moc"

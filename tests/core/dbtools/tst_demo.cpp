/*
 * Checks createDemoJournals on each test server. After the ten journal tables are created, the
 * demo content must load as a journal tree of two top-level journals, with three and two children.
 * The operational extension table, the request state reference and ten equipment nodes must be in
 * place too. The tree is flattened to indented lines and both sides are sorted before comparing,
 * so the order in which a server returns rows does not matter. A second call on the filled
 * database must add nothing.
 */
#include "core/dbtools/demo.h"
#include "core/journal/journaltree.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void demoTree_data() { testsupport::addServerRows(); }
    void demoTree()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        const Status st = createDemoJournals(c);
        QVERIFY2(st.ok(), qPrintable(st.error().text()));

        JournalTree tree;
        JournalSigns images;
        QVERIFY(LoadJournalTree(tree, c, images).ok());
        QStringList shown;
        // Each line is indented two spaces per level, then the description and the extension
        // table, joined by |. The request journals have no extension table, so their lines end in
        // |.
        tree.forEach([&shown](JournalNode *n) {
            shown << QString(n->level() * 2, QLatin1Char(' ')) + n->info.FullDescription
                         + QLatin1Char('|') + n->info.ExtTable;
        });
        shown.sort(); // the servers order Cyrillic differently
        QStringList expected {
            QStringLiteral(u"Оперативный журнал`|OPEREXT"),
            QStringLiteral(u"  Оперативный журнал`Смена 1`|OPEREXT"),
            QStringLiteral(u"  Оперативный журнал`Смена 2`|OPEREXT"),
            QStringLiteral(u"  Оперативный журнал`Смена 3`|OPEREXT"),
            QStringLiteral(u"Журнал заявок`|"),
            QStringLiteral(u"  Журнал заявок`Плановые заявки`|"),
            QStringLiteral(u"  Журнал заявок`Аварийные заявки`|"),
        };
        expected.sort();
        QCOMPARE(shown, expected);
        QCOMPARE(tree.topLevelCount(), 2);
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE FIELDNAME='OBJECT'")), 2);
        // The extension table has three columns, the second being EXECUTOR; the name is
        // upper-cased before comparing, so its case does not matter.
        auto cols = c.select(QStringLiteral("SELECT * FROM OPEREXT"));
        QVERIFY(cols.ok());
        QCOMPARE(cols->columns.size(), 3);
        QCOMPARE(cols->columns.at(1).name.toUpper(), QStringLiteral("EXECUTOR"));

        QCOMPARE(count(c, QStringLiteral("ZSTATE")), 4);
        QCOMPARE(
            scalar(
                c,
                QStringLiteral(
                    "SELECT REFNAME FROM CONFORMS WHERE FULLPATH='ZAYAV`' AND FIELDNAME='STATE'"))
                .toString(),
            QStringLiteral(u"ZSTATE (Состояние заявки)"));
        QCOMPARE(
            scalar(c,
                   QStringLiteral(
                       "SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS_SEV`ORU110`V1`'"))
                .toString(),
            QStringLiteral(u"ПС 110 кВ Северная`ОРУ 110 кВ`Выключатель В-110 Л-1`"));
        QCOMPARE(count(c, QStringLiteral("EQUIPMENT")), 10);

        // A database that holds journals is left alone.
        QVERIFY(createDemoJournals(c).ok());
        // MAGS still holds seven journals, two top-level plus five children, after the second
        // call.
        QCOMPARE(count(c, QStringLiteral("MAGS")), 7);
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"

/*
 * Tests form binding rules. applyFieldRights reads a CRLF-separated rights text of FIELD=mode
 * lines, with ALL for the remaining fields, into each field's visible, readOnly and validator
 * settings. w(...) transition rules are then enforced by setValue. freezesWhenSigned,
 * chooseEditMode and editModeCaption are checked directly. findEditLock, editLockMessage and
 * releaseEditLock run against HISTORY and PERSONS tables on each test server. recordOf builds the
 * one-record dataset the rights tests share.
 */
#include "core/forms/formbinding.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;
using namespace testschema;

namespace {

/// A dataset of one record of journal J` in memory: FULLPATH, OBJECT, NUM and
/// the looked-up E_OBJECT over OBJECT.
std::unique_ptr<Dataset> recordOf(const QVariant &object,
                                  const QVariant &fullPath = QStringLiteral("J`"))
{
    // loadRows creates the dataset already holding the one row, with E_OBJECT left null.
    auto ds = std::make_unique<Dataset>(QStringLiteral("GRQuery"));
    DatasetField lookup = DatasetField::of(QStringLiteral("E_OBJECT"), QMetaType::QString);
    lookup.calculated = true;
    lookup.lookupKeyField = QStringLiteral("OBJECT");
    DatasetField object_ = DatasetField::of(QStringLiteral("OBJECT"), QMetaType::QString);
    // The refusal message in transitions quotes this label.
    object_.displayLabel = QStringLiteral(u"Объект");
    ds->loadRows({DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString),
                  object_,
                  DatasetField::of(QStringLiteral("NUM"), QMetaType::Int),
                  lookup},
                 {{fullPath, object, 10, QVariant()}});
    return ds;
}

} // namespace

class TestFormBinding : public QObject
{
    Q_OBJECT
private slots:
    void fieldRights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("objectVisible");
        QTest::addColumn<bool>("objectReadOnly");
        QTest::addColumn<bool>("numVisible");
        QTest::addColumn<bool>("numReadOnly");
        // A line for the field overrides ALL. OBJECT=r,w makes OBJECT visible and writable, while
        // NUM follows ALL=r and is read-only.
        QTest::addRow("field line wins over ALL") << "OBJECT=r,w\r\nALL=r\r\n"
                                                  << true << false << true << true;
        // Without r a field is hidden even when w is granted, and its readOnly stays false.
        QTest::addRow("no read right hides") << "OBJECT=w\r\nALL=R,W\r\n"
                                             << false << false << true << false;
        QTest::addRow("letter case of the mode ignored") << "ALL=R,W\r\n"
                                                         << true << false << true << false;
        // With no lines at all, every field is hidden and read-only.
        QTest::addRow("no line at all") << "" << false << true << false << true;
        // Only the first 20 comma items of a line are read. Twenty x items put r in 21st place, so
        // ALL grants nothing here.
        QTest::addRow("read item past the 20th is not seen")
            << QStringLiteral("ALL=") + QString(QStringLiteral("x,")).repeated(20)
                   + QStringLiteral("r\r\n")
            << false << true << false << true;
    }
    void fieldRights()
    {
        QFETCH(QString, rights);
        QFETCH(bool, objectVisible);
        QFETCH(bool, objectReadOnly);
        QFETCH(bool, numVisible);
        QFETCH(bool, numReadOnly);
        auto ds = recordOf(QStringLiteral("A"));
        forms::applyFieldRights(*ds, rights);
        QCOMPARE(ds->field(QStringLiteral("OBJECT"))->visible, objectVisible);
        QCOMPARE(ds->field(QStringLiteral("OBJECT"))->readOnly, objectReadOnly);
        QCOMPARE(ds->field(QStringLiteral("NUM"))->visible, numVisible);
        QCOMPARE(ds->field(QStringLiteral("NUM"))->readOnly, numReadOnly);
        // A looked-up field takes the rights of its key field.
        QCOMPARE(ds->field(QStringLiteral("E_OBJECT"))->visible,
                 ds->field(QStringLiteral("OBJECT"))->visible);
        QCOMPARE(ds->field(QStringLiteral("E_OBJECT"))->readOnly,
                 ds->field(QStringLiteral("OBJECT"))->readOnly);
    }

    void transitions_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("newValue");
        QTest::addColumn<bool>("accepted");
        // A default QVariant stands for a null field value.
        const QVariant null;
        // w(A>B|C): from A the field may take B or C.
        const QString ab = QStringLiteral("w(A>B|C)");
        QTest::addRow("A may become B")
            << ab << QVariant(QStringLiteral("A")) << QVariant(QStringLiteral("B")) << true;
        QTest::addRow("A may become C")
            << ab << QVariant(QStringLiteral("A")) << QVariant(QStringLiteral("C")) << true;
        QTest::addRow("A may not become D")
            << ab << QVariant(QStringLiteral("A")) << QVariant(QStringLiteral("D")) << false;
        // In these rows, clearing to null or to an empty string is accepted whatever the rules
        // say.
        QTest::addRow("A may be cleared") << ab << QVariant(QStringLiteral("A")) << null << true;
        QTest::addRow("A may be emptied")
            << ab << QVariant(QStringLiteral("A")) << QVariant(QStringLiteral("")) << true;
        // A null current value with no NULL rule refuses any new value other than a clear.
        QTest::addRow("null field: NOPE refuses")
            << ab << null << QVariant(QStringLiteral("B")) << false;
        QTest::addRow("null field: clearing accepted") << ab << null << null << true;
        QTest::addRow("no rules: any value") << QStringLiteral("w") << QVariant(QStringLiteral("A"))
                                             << QVariant(QStringLiteral("Z")) << true;
        // NULL on the left of > names the rule for a null current value.
        QTest::addRow("rule of the null value")
            << QStringLiteral("w(NULL>A)") << null << QVariant(QStringLiteral("A")) << true;
        // Rules are tried left to right and the first match wins. ALL placed first also covers A,
        // so B is refused and D is accepted.
        QTest::addRow("ALL first wins")
            << QStringLiteral("w(ALL>D;A>B)") << QVariant(QStringLiteral("A"))
            << QVariant(QStringLiteral("B")) << false;
        QTest::addRow("ALL first gives its values")
            << QStringLiteral("w(ALL>D;A>B)") << QVariant(QStringLiteral("A"))
            << QVariant(QStringLiteral("D")) << true;
        // A value with no rule of its own falls to an ALL rule placed later.
        QTest::addRow("other value falls to ALL")
            << QStringLiteral("w(A>B|C;ALL>D)") << QVariant(QStringLiteral("X"))
            << QVariant(QStringLiteral("D")) << true;
        // Current values are compared with case, so a does not match rule A.
        QTest::addRow("case of the current value counts")
            << ab << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("B")) << false;
    }
    void transitions()
    {
        QFETCH(QString, right);
        QFETCH(QVariant, current);
        QFETCH(QVariant, newValue);
        QFETCH(bool, accepted);
        auto ds = recordOf(current);
        // ALL=r keeps the other fields readable, and OBJECT gets r plus the row's w rule.
        forms::applyFieldRights(
            *ds, QStringLiteral("ALL=r\r\nOBJECT=r,") + right + QStringLiteral("\r\n"));
        QVERIFY(ds->edit().ok());
        const Status st = ds->setValue(QStringLiteral("OBJECT"), newValue);
        QCOMPARE(st.ok(), accepted);
        if (!accepted) {
            // A refused value leaves the field at its old value, and the message names the field
            // by its display label.
            QCOMPARE(st.error().message,
                     QStringLiteral(u"Недопустимое значение для поля \"Объект\""));
            QCOMPARE(ds->value(QStringLiteral("OBJECT")), current);
        }
    }

    // The rules come from the record current at binding; rebinding without
    // rules removes the check.
    void checkRemovedOnRebinding()
    {
        auto ds = recordOf(QStringLiteral("A"));
        forms::applyFieldRights(*ds, QStringLiteral("ALL=r,w(A>B)\r\n"));
        QVERIFY(ds->field(QStringLiteral("OBJECT"))->validator);
        forms::applyFieldRights(*ds, QStringLiteral("ALL=r,w\r\n"));
        QVERIFY(ds->edit().ok());
        // The first rules do not allow Z from A, so its acceptance shows the validator was
        // removed.
        QVERIFY(ds->setValue(QStringLiteral("OBJECT"), QStringLiteral("Z")).ok());
    }

    // A record without a journal path keeps its fields as they were.
    void nullPathLeavesFields()
    {
        auto ds = recordOf(QStringLiteral("A"), QVariant());
        // Empty rights would otherwise hide every field, as in the row with no line at all; the
        // null FULLPATH keeps them as loaded.
        forms::applyFieldRights(*ds, QString());
        QVERIFY(ds->field(QStringLiteral("OBJECT"))->visible);
        QVERIFY(!ds->field(QStringLiteral("OBJECT"))->readOnly);
    }

    void signedFreeze_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("frozen");
        // A filled field freezes once signed; an empty one does not.
        QTest::addRow("filled field")
            << QStringLiteral("COMMENT") << QVariant(QStringLiteral("x")) << true;
        QTest::addRow("empty field") << "COMMENT" << QVariant() << false;
        // STATE and S_STATE are exempt only in upper case, so State freezes.
        QTest::addRow("STATE") << "STATE" << QVariant(1) << false;
        QTest::addRow("S_STATE") << QStringLiteral("S_STATE") << QVariant(QStringLiteral("x"))
                                 << false;
        QTest::addRow("state in other case") << "State" << QVariant(1) << true;
    }
    void signedFreeze()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, frozen);
        QCOMPARE(forms::freezesWhenSigned(field, value), frozen);
    }

    void modes()
    {
        // With edit allowed, a key opens Edit and a null key opens Create; without it, the form
        // opens View.
        QCOMPARE(forms::chooseEditMode(true, 5), forms::EditMode::Edit);
        QCOMPARE(forms::chooseEditMode(true, QVariant()), forms::EditMode::Create);
        QCOMPARE(forms::chooseEditMode(false, 5), forms::EditMode::View);
        QCOMPARE(forms::editModeCaption(forms::EditMode::View), QStringLiteral(u"Просмотр записи"));
    }

    // Runs the lock test once for each server row added by addServerRows.
    void lockRows_data() { addServerRows(); }
    // Locks of any user are found, also of a user missing from PERSONS (the
    // program's own −1); releasing removes every lock row of the record only.
    void lockRows()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        const QDateTime when(QDate(2026, 3, 1), QTime(8, 30));
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (5, 1, ?)"),
                    {QStringLiteral(u"Иванов")}));
        // Record 1 gets three HISTORY rows, and releasing it must leave exactly one of them.
        // Record 2 gets one row, from user -1.
        QVERIFY(run(
            c,
            QStringLiteral("INSERT INTO HISTORY (IDX, RECID, DATECREATE, UID, KIND) VALUES "
                           "(1, 1, ?, 5, 2), (2, 1, ?, -1, 2), (3, 1, ?, 5, 1), (4, 2, ?, -1, 2)"),
            {when, when, when, when}));
        // The outer check is whether the query succeeded; the inner one is whether a lock was
        // found.
        auto lock = forms::findEditLock(c, 1);
        QVERIFY(lock && *lock);
        QCOMPARE((*lock)->fio, QStringLiteral(u"Иванов"));
        QCOMPARE((*lock)->dateCreate, when);
        // Only the prefix is compared, because the date-time text that follows depends on
        // formatting.
        QVERIFY(forms::editLockMessage(**lock).startsWith(
            QStringLiteral(u"Запись открыта на редактирование другим пользователем\r\n"
                           u"Пользователь: Иванов\r\nДата/время: ")));
        auto own = forms::findEditLock(c, 2);
        QVERIFY(own && *own);
        // A locking user missing from PERSONS still yields a lock, with an empty FIO.
        QCOMPARE((*own)->fio, QString());

        QVERIFY(forms::releaseEditLock(c, 1).ok());
        auto gone = forms::findEditLock(c, 1);
        // After release the query still succeeds but finds no lock.
        QVERIFY(gone && !*gone);
        // Release leaves one of record 1's three rows and does not touch record 2's row.
        QCOMPARE(count(c, QStringLiteral("HISTORY WHERE RECID=1")), 1);
        QCOMPARE(count(c, QStringLiteral("HISTORY WHERE RECID=2")), 1);
    }
};

QTEST_GUILESS_MAIN(TestFormBinding)
#include "tst_formbinding.moc"

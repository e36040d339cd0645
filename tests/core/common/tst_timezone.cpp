#include "core/common/timezone.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {
/// Local-time facts that must not change when the zone file is named in TZ:
/// the zone's id and the offsets of a winter and a summer instant both ways
/// (UTC to local, and a local wall time back to UTC, which goes through the
/// C library's mktime).
struct LocalFacts
{
    QByteArray zoneId;
    QList<int> offsets;
    QList<qint64> fromLocal;
};

LocalFacts localFacts()
{
    LocalFacts f;
    f.zoneId = QTimeZone::systemTimeZoneId();
    for (const QDate day : {QDate(2024, 1, 15), QDate(2024, 7, 15)}) {
        f.offsets << QDateTime(day, QTime(12, 0), Qt::UTC).toLocalTime().offsetFromUtc();
        f.fromLocal << QDateTime(day, QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
    }
    return f;
}
} // namespace

class TestTimeZone : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        qunsetenv("TZ");
        tzset();
    }

    void pinsTheSameZoneWhenUnset()
    {
        if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
            QSKIP("no /etc/localtime on this machine");
        qunsetenv("TZ");
        tzset();
        const LocalFacts before = localFacts();
        pinLocalTimeZone();
        QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
        const LocalFacts after = localFacts();
        QCOMPARE(after.zoneId, before.zoneId);
        QCOMPARE(after.offsets, before.offsets);
        QCOMPARE(after.fromLocal, before.fromLocal);
    }

    void leavesAGivenZoneAlone()
    {
        qputenv("TZ", "MSK-3"); // a POSIX zone: three hours east, no file needed
        tzset();
        pinLocalTimeZone();
        QCOMPARE(qgetenv("TZ"), QByteArray("MSK-3"));
        QCOMPARE(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC).toLocalTime().time(),
                 QTime(15, 0));
    }
};

QTEST_GUILESS_MAIN(TestTimeZone)
#include "tst_timezone.moc"

/*
 * Creates a demo report set: two report templates built in code and, when CORETABLE is empty, a
 * handful of journal records for them to show. textObject and makeBand fill ReportObject and
 * ReportBand values. Each template's Column table drives both the header captions and the data
 * cells, so the two line up by position. createDemoReports inserts records into CORETABLE and
 * OPEREXT, moves the request number counter past the numbers used, then stores each template from
 * demoReports under its journal path. The first failing statement stops the run, and its status is
 * returned.
 */
#include "core/report/demoreports.h"

#include "core/report/reportstorage.h"
#include "core/sql/connection.h"

#include <QDateTime>

namespace report {

namespace {

// Every object starts at y 0 inside its band, with font size 9 and word wrap; only bold and frame
// vary per call.
ReportObject textObject(const QString &name,
                        double x,
                        double w,
                        double h,
                        const QString &text,
                        bool bold = false,
                        bool frame = true)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = QRectF(x, 0, w, h);
    o.text = text;
    o.font.bold = bold;
    o.font.size = 9;
    o.frame = frame;
    o.wordWrap = true;
    return o;
}

ReportBand
makeBand(BandKind kind, const QString &name, double top, double height, QList<ReportObject> objects)
{
    ReportBand b;
    b.kind = kind;
    b.name = name;
    b.top = top;
    b.height = height;
    b.objects = std::move(objects);
    return b;
}

/// Columns (x, width, caption, expression) into a column header and a data band.
struct Column
{
    // x and w place both the header caption and the data cell; caption is the header text and
    // expression the cell text.
    double x, w;
    const char16_t *caption;
    const char16_t *expression;
};

QList<ReportObject> headerObjects(const QList<Column> &columns)
{
    QList<ReportObject> list;
    // Objects are numbered from 1 in column order, so six columns give Head1 to Head6.
    int i = 1;
    for (const Column &c : columns)
        list.append(textObject(
            QStringLiteral("Head%1").arg(i++), c.x, c.w, 6, QString::fromUtf16(c.caption), true));
    return list;
}

QList<ReportObject> dataObjects(const QList<Column> &columns)
{
    QList<ReportObject> list;
    int i = 1;
    for (const Column &c : columns) {
        ReportObject o = textObject(
            QStringLiteral("Cell%1").arg(i++), c.x, c.w, 5, QString::fromUtf16(c.expression));
        // Only the data cells are marked to stretch; the captions keep a fixed height of 6.
        o.stretch = true;
        list.append(o);
    }
    return list;
}

ReportBand pageFooter(double top)
{
    // Right-aligned at 130 with width 60, the page number ends at 190, the right edge of the
    // portrait columns; the bracketed fields stay in the text for the report engine to fill.
    ReportObject page = textObject(QStringLiteral("PageNo"),
                                   130,
                                   60,
                                   5,
                                   QStringLiteral(u"Страница [PAGE#] из [TOTALPAGES]"),
                                   false,
                                   false);
    page.align = HAlign::Right;
    ReportObject printed = textObject(QStringLiteral("Printed"),
                                      0,
                                      80,
                                      5,
                                      QStringLiteral(u"Отпечатано [DATE] [TIME]"),
                                      false,
                                      false);
    // The order {printed, page} matters: requestList moves objects[1], which is the page number.
    return makeBand(BandKind::PageFooter, QStringLiteral("PageFooter1"), top, 6, {printed, page});
}

ReportTemplate shiftSummary()
{
    ReportTemplate t;
    t.name = QStringLiteral("ShiftSummary");
    t.title = QStringLiteral(u"Сводка по сменам");
    ReportPage p;
    p.name = QStringLiteral("Page1");
    // Each column starts where the previous one ends (0 + 10 = 10, 10 + 28 = 38, up to 160 + 30 =
    // 190), the same width as the title.
    const QList<Column> columns = {
        {0, 10, u"№", u"[LINE#]"},
        {10, 28, u"Время", u"[FORMATDATETIME('dd.mm.yyyy hh:nn', DATE1)]"},
        {38, 40, u"Подстанция", u"[GETLEVEL(E_OBJECT, 1)]"},
        {78, 35, u"Оборудование", u"[GETLEVEL(E_OBJECT, 2)]"},
        {113, 47, u"Запись", u"[COMMENT]"},
        {160, 30, u"Исполнитель", u"[EXECUTOR]"},
    };
    ReportObject title = textObject(QStringLiteral("Title1"),
                                    0,
                                    190,
                                    8,
                                    QStringLiteral(u"Оперативный журнал: сводка по сменам"),
                                    true,
                                    false);
    // Set after textObject, which always sets size 9.
    title.font.size = 14;
    title.align = HAlign::Center;
    p.bands.append(makeBand(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 0, 12, {title}));
    p.bands.append(makeBand(
        BandKind::ColumnHeader, QStringLiteral("ColumnHeader1"), 14, 6, headerObjects(columns)));
    // Band tops stack with gaps: title 0 to 12, header 14 to 20, group header 22 to 29, data 31 to
    // 36, group footer 38 to 45, summary 47 to 55, and the page footer at 60.
    ReportBand group = makeBand(BandKind::GroupHeader,
                                QStringLiteral("GroupHeader1"),
                                22,
                                7,
                                {textObject(QStringLiteral("Shift"),
                                            0,
                                            190,
                                            6,
                                            QStringLiteral(u"Смена: [GETLEVEL(FULLPATH, 2)]"),
                                            true,
                                            false)});
    // Grouping on FULLPATH makes the group header and footer repeat per distinct path, such as the
    // three SMENA paths of the demo records.
    group.groupCondition = QStringLiteral("FULLPATH");
    p.bands.append(group);
    ReportBand data = makeBand(
        BandKind::MasterData, QStringLiteral("MasterData1"), 31, 5, dataObjects(columns));
    // Both data bands read kRecordsDataset.
    data.dataset = kRecordsDataset;
    data.stretch = true;
    p.bands.append(data);
    p.bands.append(makeBand(BandKind::GroupFooter,
                            QStringLiteral("GroupFooter1"),
                            38,
                            7,
                            {textObject(QStringLiteral("ShiftCount"),
                                        113,
                                        77,
                                        6,
                                        QStringLiteral(u"Записей за смену: [COUNT()]"),
                                        false,
                                        false)}));
    p.bands.append(makeBand(BandKind::ReportSummary,
                            QStringLiteral("ReportSummary1"),
                            47,
                            8,
                            {textObject(QStringLiteral("Total"),
                                        113,
                                        77,
                                        6,
                                        QStringLiteral(u"Всего записей: [COUNT()]"),
                                        true,
                                        false)}));
    p.bands.append(pageFooter(60));
    t.pages.append(p);
    return t;
}

ReportTemplate requestList()
{
    ReportTemplate t;
    t.name = QStringLiteral("RequestList");
    t.title = QStringLiteral(u"Список заявок");
    ReportPage p;
    p.name = QStringLiteral("Page1");
    // Landscape gives room for a width of 277, and the columns run 0, 20, 52, 84, 164 up to 277.
    p.landscape = true;
    const QList<Column> columns = {
        {0, 20, u"Номер", u"[NUM]"},
        {20, 32, u"Начало работ", u"[FORMATDATETIME('dd.mm.yyyy hh:nn', DATE1)]"},
        {52, 32, u"Окончание работ", u"[FORMATDATETIME('dd.mm.yyyy hh:nn', DATE2)]"},
        {84, 80, u"Объект", u"[REPLACESEP(E_OBJECT, ' / ')]"},
        {164, 113, u"Содержание работ", u"[COMMENT]"},
    };
    ReportObject title = textObject(QStringLiteral("Title1"),
                                    0,
                                    277,
                                    8,
                                    QStringLiteral(u"Журнал заявок: список заявок"),
                                    true,
                                    false);
    title.font.size = 14;
    title.align = HAlign::Center;
    p.bands.append(makeBand(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 0, 12, {title}));
    p.bands.append(makeBand(
        BandKind::ColumnHeader, QStringLiteral("ColumnHeader1"), 14, 6, headerObjects(columns)));
    ReportBand data = makeBand(
        BandKind::MasterData, QStringLiteral("MasterData1"), 22, 5, dataObjects(columns));
    data.dataset = kRecordsDataset;
    data.stretch = true;
    p.bands.append(data);
    p.bands.append(makeBand(BandKind::ReportSummary,
                            QStringLiteral("ReportSummary1"),
                            30,
                            8,
                            {textObject(QStringLiteral("Total"),
                                        164,
                                        113,
                                        6,
                                        QStringLiteral(u"Всего заявок: [COUNT()]"),
                                        true,
                                        false)}));
    ReportBand footer = pageFooter(40);
    // The page number is moved so it ends at 217 + 60 = 277, the landscape right edge; the
    // printed-date object stays at 0.
    footer.objects[1].rect.moveLeft(217);
    p.bands.append(footer);
    t.pages.append(p);
    return t;
}

} // namespace

QList<DemoReport> demoReports()
{
    // Each journal path ends with the backquote separator used in the record paths, so OPER` is
    // the prefix of OPER`SMENA1`.
    return {
        {QStringLiteral("OPER`"), QStringLiteral(u"Сводка по сменам"), shiftSummary()},
        {QStringLiteral("ZAYAV`"), QStringLiteral(u"Список заявок"), requestList()},
    };
}

Status createDemoReports(Connection &connection)
{
    // Any row in CORETABLE means the database already has data, and nothing is written, templates
    // included.
    auto existing = connection.select(QStringLiteral("SELECT COUNT(*) FROM CORETABLE"));
    if (!existing)
        return existing.error();
    // An empty result set counts as no records, and the demo data is written.
    if (!existing->isEmpty() && existing->rows.first().value(0).toLongLong() > 0)
        return {};
    // Each Record becomes one CORETABLE row: day counts from 1 at the base date, num 0 means no
    // request number, and a null executor means no OPEREXT row.
    struct Record
    {
        const char *path;
        int day, hour;
        const char16_t *object;
        const char16_t *comment;
        const char16_t *executor;
        int num;
    };
    const QList<Record> records = {
        {"OPER`SMENA1`",
         1,
         8,
         u"PS_SEV`T1`",
         u"Принял смену. Схема нормальная.",
         u"Иванов И.И.",
         0},
        {"OPER`SMENA1`",
         1,
         11,
         u"PS_SEV`ORU110`V1`",
         u"Выведен в ремонт по заявке 1.",
         u"Иванов И.И.",
         0},
        {"OPER`SMENA2`",
         1,
         16,
         u"PS_ZAR`F3`",
         u"Отключение от защиты, АПВ успешное.",
         u"Петров П.П.",
         0},
        {"OPER`SMENA3`", 2, 0, u"PS_ZAR`T1`", u"Осмотр без замечаний.", u"Сидоров С.С.", 0},
        {"OPER`SMENA3`", 2, 4, u"PS_SEV`KRU10`", u"Замер нагрузок выполнен.", u"Сидоров С.С.", 0},
        {"ZAYAV`PLAN`", 3, 9, u"PS_SEV`ORU110`V1`", u"Ремонт привода выключателя.", nullptr, 1},
        {"ZAYAV`AVAR`", 1, 17, u"PS_ZAR`F3`", u"Замена изолятора на опоре 12.", nullptr, 2},
    };
    // Example: day 2 at hour 4 gives the base date plus one day at 04:00.
    const QDate base(2026, 1, 12);
    qint64 recId = 0;
    for (const Record &r : records) {
        // RECIDs run from 1 to 7 in list order and tie each OPEREXT row to its CORETABLE row.
        ++recId;
        const QDateTime when(base.addDays(r.day - 1), QTime(r.hour, 0));
        // Records with a num get DATE2 eight hours after DATE1; the others get a null DateTime for
        // DATE2 and a null Int for NUM, both null values that carry the column's type.
        if (Status st = connection.exec(
                QStringLiteral(
                    "INSERT INTO CORETABLE (RECID, FULLPATH, DATECREATE, DATE1, DATE2, OBJECT, "
                    "COMMENT, NUM, STATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {recId,
                 QString::fromLatin1(r.path),
                 when,
                 when,
                 r.num ? QVariant(when.addSecs(8 * 3600))
                       : QVariant(QMetaType(QMetaType::QDateTime)),
                 QString::fromUtf16(r.object),
                 QString::fromUtf16(r.comment),
                 r.num ? QVariant(r.num) : QVariant(QMetaType(QMetaType::Int)),
                 // Requests start "Подана" (code 1 of their state reference).
                 QString::fromLatin1(r.path).startsWith(QLatin1String("ZAYAV`")) ? 1 : 0});
            !st)
            return st;
        // Only the five operational records have an executor, so request records get no OPEREXT
        // row; ORDERNO is always a null integer.
        if (r.executor) {
            if (Status st = connection.exec(
                    QStringLiteral(
                        "INSERT INTO OPEREXT (RECID, EXECUTOR, ORDERNO) VALUES (?, ?, ?)"),
                    {recId, QString::fromUtf16(r.executor), QVariant(QMetaType(QMetaType::Int))});
                !st)
                return st;
        }
    }
    // The next request number follows the numbers the demo requests took.
    int lastNum = 0;
    // With nums 0, 0, 0, 0, 0, 1 and 2, this gives lastNum 2.
    for (const Record &r : records)
        lastNum = std::max(lastNum, r.num);
    // Sets NEXTNUM to 3 only where it is at most 2, so a counter already past the demo numbers is
    // never lowered.
    if (Status st = connection.exec(QStringLiteral("UPDATE NEXTNUMS SET NEXTNUM=? WHERE "
                                                   "FULLPATH='ZAYAV`' AND FIELDNAME='NUM' AND "
                                                   "NEXTNUM<=?"),
                                    {lastNum + 1, lastNum});
        !st)
        return st;
    // Templates are stored after the records, each under its journal path and name.
    for (const DemoReport &d : demoReports()) {
        if (Status st = storeReport(connection, d.journalPath, d.name, d.tpl); !st)
            return st;
    }
    return {};
}

} // namespace report

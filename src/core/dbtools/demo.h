#pragma once

#include "core/common/result.h"

class Connection;

/// Fills an empty journal database with a small set of journals to start
/// from: the family "Оперативный журнал" (identifier OPER, extension table
/// OPEREXT with the fields EXECUTOR and ORDERNO) with three shifts below it,
/// and the family "Журнал заявок" (ZAYAV) with planned and emergency requests,
/// whose state is drawn from the reference ZSTATE "Состояние заявки"; display
/// names of a few fields; request numbers from 1; and a small equipment tree of
/// two substations.
/// Everything goes through the structure operations. Does nothing when MAGS
/// already holds a journal. The ten journal tables must exist.
Status createDemoJournals(Connection &connection);

/// Gives the demonstration journals what a first look at a form needs:
/// the users of the demo groups (group 1 "dispatchers" with three users who
/// write, group 2 with one who only reads), the rights of both journal
/// families for them and for everybody (so that the administrator's test
/// run sees and edits the fields), a value transition rule on the request
/// state (submitted → agreed or rejected, agreed → done, and a new request
/// from 0 to submitted), and the history of every demo record: its creation
/// by the user who wrote it and one later change. Run after the demo records
/// exist; does nothing when HISTORY already has rows.
Status createDemoHistoryAndRights(Connection &connection);

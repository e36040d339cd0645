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

#pragma once

#include "core/common/result.h"

class JournalRecords;
class StructureOps;

namespace formgen {

/// Stores generated forms for the demonstration journals of a new default
/// database: for each family an edit form (finished with the record and
/// cancel buttons, so that it can be run at once) and a list form with a
/// footer summary; and, for a family without journal rights, read and
/// write rights for everyone. Does nothing when forms are stored already.
/// Reads the journals through `records` and `ops` of a session opened on
/// the new database.
Status createDemoForms(JournalRecords &records, StructureOps &ops);

} // namespace formgen

#pragma once

#include "core/common/result.h"

#include <QString>

class JournalNode;
class JournalTree;
class StructureOps;

/// Checks the add-journal input; the first refusal it deserves: "Не указано
/// название журнала", "Не указан идентификатор журнала", "Идентификатор должен
/// содержать только буквы латинского алфавита".
Status checkNewJournal(const QString &name, const QString &identifier);

/// Adds a journal named `name` with `identifier` below `parent` (a top-level
/// journal for null): checks the input and that no journal has the new path
/// (paths differing only in letter case count as the same, as the servers
/// compare them so), writes it through InsertMags and then appends its node
/// and sets the icons. Returns the new node; refused input (checkNewJournal,
/// "Идентификатор не уникален") is a refusal, a failed write the error
/// "Невозможно добавить журнал" followed by the reason.
Result<JournalNode *> AddJournal(JournalTree &tree,
                                 JournalNode *parent,
                                 const QString &name,
                                 const QString &identifier,
                                 StructureOps &ops);

/// Renames a journal: when `newName` differs from the node's name, writes it
/// (UpdateMags, keeping the node's own extension table), replaces the old full
/// description at the start of the node's and its descendants' descriptions
/// by the new one, renames the node and rewrites every stored full
/// description of MAGS from the tree. Names and descriptions too long for
/// their columns are refused before anything is written.
Status
RenameJournal(JournalTree &tree, JournalNode *node, const QString &newName, StructureOps &ops);

/// Deletes a journal with everything below it (CascadingDelete; a top-level
/// journal also takes its family's extension table), then removes its node
/// and subtree and sets the icons. On an error the node stays.
Status DeleteJournal(JournalTree &tree, JournalNode *node, StructureOps &ops);

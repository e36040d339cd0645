#pragma once

#include <QString>

/// Texts that the form's own editors and grid columns show in place of a
/// field's text.
namespace forms {

/// The display text of an equipment description (its FULLDESCRIPTION: the
/// names of the node and its ancestors, root first, each followed by "`")
/// for the levels `fromLevel` to `toLevel`, counted from 0 at the root: the
/// names of those levels joined by blanks, with a trailing blank when the
/// last name shown is not the one of level `toLevel`. A text of blanks only
/// is returned unchanged; runs of separators count as one; nothing is shown
/// when `toLevel` is below `fromLevel` or a level is negative.
QString EquipmentLevelsText(const QString &text, int fromLevel, int toLevel);

/// The date part of a date-time cell text: its first blank-separated word.
QString dateColumnText(const QString &text);

/// The time part of a date-time cell text: its second blank-separated word,
/// empty when there is none.
QString timeColumnText(const QString &text);

} // namespace forms

#pragma once

#include "core/common/result.h"
#include "core/report/reportmodel.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Connection;

namespace report {

/// A template as a binary component stream ("TPF0", root `TJReport` with
/// pages `TJRepPage`, bands `TJRepBand` and objects `TJRepText`,
/// `TJRepLine`, `TJRepRect`, `TJRepShape`, `TJRepPicture`), carrying its
/// format version. The same template always gives the same bytes.
Result<QByteArray> saveTemplate(const ReportTemplate &tpl);
/// Reads a stream written by saveTemplate; a damaged stream, an unknown
/// class or a later format version is an error.
Result<ReportTemplate> loadTemplate(const QByteArray &bytes);

/// Stores a template as the report `name` of the journal `path` (USERFORMS,
/// RTYPE 3), replacing an earlier one of that name.
Status
storeReport(Connection &db, const QString &path, const QString &name, const ReportTemplate &tpl);
/// Loads the report `name` of the journal `path`; nothing when there is none.
Result<std::optional<ReportTemplate>>
loadStoredReport(Connection &db, const QString &path, const QString &name);

/// ".frf": the template's stream. ".frd": the data dictionary (datasets and
/// variables) as the text form of a component stream.
Status saveTemplateFile(const QString &fileName, const ReportTemplate &tpl);
Result<ReportTemplate> loadTemplateFile(const QString &fileName);
Status saveDictionaryFile(const QString &fileName,
                          const ReportTemplate &tpl,
                          const ReportDictionary &dictionary);

} // namespace report

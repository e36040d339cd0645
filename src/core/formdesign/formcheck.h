#pragma once

#include "core/dfm/component.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace formdesign {

/// One finding of the form check: the component it is about and the text.
struct FormFinding
{
    const dfm::Component *component = nullptr;
    QString text;
};

/// Checks a form before it is saved ("Проверить форму"): controls bound to
/// fields the journal's records do not have (only when `recordFields` is not
/// empty), names used twice (letter case ignored), controls that lie outside
/// their container, and controls that overlap a sibling. Containers filled
/// by alignment, grid columns and non-visual components take part only in
/// the checks that concern them.
QList<FormFinding> checkForm(const dfm::Component &root, const QStringList &recordFields);

} // namespace formdesign

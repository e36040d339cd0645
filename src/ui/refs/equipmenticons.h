#pragma once

#include <QIcon>
#include <QList>

/// The images of the equipment trees by level: 0 to 7 (5 also marks the root
/// of all equipment), drawn once.
const QList<QIcon> &equipmentIcons();

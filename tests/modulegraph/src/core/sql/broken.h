#pragma once
// The data-access layer knows no journal: this include breaks the graph.
#include "core/journal/journalpath.h"

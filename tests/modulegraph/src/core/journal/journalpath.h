#pragma once
#include "core/sql/broken.h"

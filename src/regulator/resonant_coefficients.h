// The regulator's tuning under its older path, for code that still includes
// it through src/; new code links quorvane::regulator_tuning and includes
// "quorvane/resonant_coefficients.h".
#pragma once

#include "tuning/quorvane/resonant_coefficients.h"

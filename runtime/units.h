// Constants of the units a user types and reads.
#pragma once

#include "runtime/types.h"

namespace zt {

// Kelvin less degrees C. Temperatures are held in kelvin: every reader adds this to a value typed
// in degrees C and every writer takes it off, so that a typed value compared exactly (the steps
// of a list) meets the same 80-bit number wherever it was read.
constexpr real celsiustokelvin = 273.15L;

}  // namespace zt

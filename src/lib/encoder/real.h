// The encoder's real numbers: stored in single precision, every operation on them done in
// double precision. Identical input and settings must give identical bytes on every build, so
// excess precision is ruled out here and contraction into fused multiply-adds by the build.
#pragma once

#include <cfloat>

namespace velk {

static_assert(FLT_EVAL_METHOD == 0, "float and double expressions must be evaluated in their own precision");

using Real = float;

}  // namespace velk

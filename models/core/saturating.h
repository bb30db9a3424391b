// Float-to-integer conversion for counts, rates and indices that arrive as arbitrary values.
#pragma once

#include <cmath>
#include <limits>

namespace korvel {

// Any thread; arithmetic only. Truncates toward zero, saturates at the range of Int and reads a
// NaN as 0, so no message value can make a count or an index undefined.
template <class Int>
Int saturating_trunc(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

}  // namespace korvel

// Float-to-integer conversion for rates and counts that arrive as arbitrary doubles.
#pragma once

#include <climits>
#include <cmath>

namespace korvel {

// Any thread; arithmetic only. Truncates toward zero, saturates at the int range and reads a
// NaN as 0, so no message value can make a count or an index undefined.
inline int saturating_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace korvel

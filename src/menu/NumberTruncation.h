// Numbers from the menu script made ints: the script's numbers are doubles,
// the fields they land in (ids, key numbers, a font's shadow offsets) ints.
#pragma once

#include <climits>
#include <cmath>

// A number truncated toward zero, NaN as 0 and out-of-range values held at
// the int limits (a plain conversion of those is undefined).
inline int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

#pragma once

namespace core {

// The values an input can take: min ... max in steps of step, counted from min.
struct InputRange {
    int min;
    int max;
    int step;

    constexpr bool Contains(int v) const { return v >= min && v <= max && (v - min) % step == 0; }
};

// What the main window's inputs allow (pressures move in steps of 10 mmHg there).
inline constexpr InputRange kAgeRange{5, 90, 1};
inline constexpr InputRange kBodyMassRange{10, 200, 1};
inline constexpr InputRange kSystolicRange{40, 360, 10};
inline constexpr InputRange kDiastolicRange{40, 240, 10};
inline constexpr InputRange kBreathHoldRange{5, 300, 1};
inline constexpr InputRange kBalanceRange{1, 60, 1};
inline constexpr InputRange kHealthRatingRange{0, 3, 1};

}  // namespace core

// The two stored splash sounds played by splash~, sampled at 44100 Hz.
#pragma once

namespace korvel {

inline constexpr double splash_table_rate = 44100.0;
inline constexpr int splash_table1_length = 5316;
inline constexpr int splash_table2_length = 33642;

// 16-bit sample values scaled by 1/32768. Table 1 is the impact, growing to its end; table 2 the
// body of the splash, loudest in its middle and dying away.
extern const double splash_table1[splash_table1_length];
extern const double splash_table2[splash_table2_length];

}  // namespace korvel

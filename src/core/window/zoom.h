// Zoom rules of a window's page: the factor never goes below 1.0, so the page is never shown
// smaller than 100 %.
#pragma once

namespace ruvo::zoom {

inline constexpr double kStep = 1.1;
inline constexpr double kReset = 1.0;

// The configured factor at creation: 0 (unset) means 1.0.
double initial(double configured);
// A requested factor with the floor applied.
double clamp(double requested);
double in(double current);
double out(double current);

}  // namespace ruvo::zoom

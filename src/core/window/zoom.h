// Zoom rules of a window's page: the factor never goes below 1.0, so the page is never shown
// smaller than 100 %, and never above 5.0: past that a page shows a few letters at most, and a
// factor such as 1e300 from a page left the window with nothing a person could use.
#pragma once

namespace ruvo::zoom {

inline constexpr double kStep = 1.1;
inline constexpr double kReset = 1.0;
inline constexpr double kMax = 5.0;

// The configured factor at creation: 0 (unset) means 1.0.
double initial(double configured);
// A requested factor within the floor and the ceiling.
double clamp(double requested);
double in(double current);
double out(double current);

}  // namespace ruvo::zoom

/*
 * Computes zoom factors, passing each configured or stepped value through `clamp` to keep it
 * between 1.0 and `kMax`.
 */
#include "core/window/zoom.h"

namespace ruvo::zoom {

double initial(double configured) {
    return configured == 0 ? kReset : clamp(configured);
}
double clamp(double requested) {
    // Written as a negation because `requested < 1.0` is false for NaN.
    if (!(requested >= 1.0)) return 1.0;  // NaN too
    return requested > kMax ? kMax : requested;
}
double in(double current) {
    return clamp(current * kStep);
}
double out(double current) {
    return clamp(current / kStep);
}

}  // namespace ruvo::zoom

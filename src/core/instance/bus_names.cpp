/*
 * Builds the names as plain text, without checking them: "a.b-c" gives
 * "org.quarn_app_a_b_c.SingleInstance" and "/org/quarn_app_a_b_c/SingleInstance".
 */
#include "core/instance/bus_names.h"

namespace ruvo::instance {

BusNames deriveBusNames(std::string_view uniqueId) {
    std::string base = "quarn_app_";
    for (char c : uniqueId) base += (c == '-' || c == '.') ? '_' : c;
    BusNames names;
    names.busName = "org." + base + ".SingleInstance";
    names.interfaceName = names.busName;
    names.objectPath = "/org/" + base + "/SingleInstance";
    return names;
}

}  // namespace ruvo::instance

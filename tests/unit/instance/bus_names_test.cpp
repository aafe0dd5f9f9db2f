/*
 * Runs deriveBusNames over a table of identifiers and compares the bus name, interface name and
 * object path it returns with literal strings.
 */
#include "core/instance/bus_names.h"

#include <gtest/gtest.h>

using ruvo::instance::deriveBusNames;

// The interface name has no column, because it must equal busName.
struct NamesCase {
    const char* id;
    const char* busName;
    const char* objectPath;
};

class BusNamesTable : public testing::TestWithParam<NamesCase> {};

TEST_P(BusNamesTable, DerivesAllNamesFromTheIdentifier) {
    const NamesCase& c = GetParam();
    const auto names = deriveBusNames(c.id);
    EXPECT_EQ(names.busName, c.busName);
    EXPECT_EQ(names.interfaceName, c.busName) << "the interface carries the bus name";
    EXPECT_EQ(names.objectPath, c.objectPath);
}

// Each "-" or "." becomes one "_", and runs keep their length: "x--y..z" turns into "x__y__z".
// Identifiers that differ only in these characters, such as "a.b" and "a-b", therefore share one
// name.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, BusNamesTable,
    testing::Values(NamesCase{"a.b-c", "org.quarn_app_a_b_c.SingleInstance", "/org/quarn_app_a_b_c/SingleInstance"},
                    NamesCase{"org.quarn.ruvo.shell", "org.quarn_app_org_quarn_ruvo_shell.SingleInstance",
                              "/org/quarn_app_org_quarn_ruvo_shell/SingleInstance"},
                    NamesCase{"x--y..z", "org.quarn_app_x__y__z.SingleInstance",
                              "/org/quarn_app_x__y__z/SingleInstance"},
                    NamesCase{"Mixed_Case9", "org.quarn_app_Mixed_Case9.SingleInstance",
                              "/org/quarn_app_Mixed_Case9/SingleInstance"},
                    // Characters outside letters, digits, "-", "." and "_" pass through; the bus refuses
                    // the resulting names later.
                    NamesCase{"a b/c", "org.quarn_app_a b/c.SingleInstance", "/org/quarn_app_a b/c/SingleInstance"},
                    NamesCase{"", "org.quarn_app_.SingleInstance", "/org/quarn_app_/SingleInstance"}));

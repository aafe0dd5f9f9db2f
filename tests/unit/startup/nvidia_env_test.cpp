/*
 * Checks that the workaround sets its variable to 1 only when it is unset or empty and the
 * module's path exists, and that the return value tells whether it did so.
 */
#include "core/startup/nvidia_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ruvo::startup {
namespace {

constexpr const char* kVar = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Keeps unset apart from empty, because without the module an unset variable must stay unset and
// an empty one must stay empty.
std::optional<std::string> current() {
    const char* v = std::getenv(kVar);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

TEST(NvidiaEnv, SetsOnlyWhenUnsetOrEmptyAndModulePresent) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        bool modulePresent;
        std::optional<std::string> after;
        bool changed;
    };
    const Case cases[] = {
        {"unset_with_module", std::nullopt, true, "1", true},
        {"empty_with_module", "", true, "1", true},
        {"zero_kept", "0", true, "0", false},
        {"user_value_kept", "yes", true, "yes", false},
        {"unset_without_module", std::nullopt, false, std::nullopt, false},
        {"empty_without_module", "", false, "", false},
    };
    // Any existing directory stands in for the module's sysfs entry.
    const std::string present = "/tmp";
    const std::string absent = "/nonexistent-dir-for-ruvo-tests/nvidia";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            setenv(kVar, c.before->c_str(), 1);
        } else {
            // The case before may have left a value behind, so the unset state has to be made
            // afresh.
            unsetenv(kVar);
        }
        EXPECT_EQ(applyNvidiaWorkaround(c.modulePresent ? present : absent), c.changed);
        EXPECT_EQ(current(), c.after);
    }
    unsetenv(kVar);
}

}  // namespace
}  // namespace ruvo::startup

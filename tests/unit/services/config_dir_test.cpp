/*
 * Checks that locateConfigDir takes an absolute XDG_CONFIG_HOME first, then HOME with /.config
 * appended, and otherwise returns an error. The table test feeds it a fixed map through env, while
 * the last test goes through the real process environment.
 */
#include "core/services/config_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace ruvo::services {
namespace {

// The map is captured by value, so the lookup outlives the argument. A missing name answers an
// empty string, which makes unset and empty variables look alike to the caller.
EnvLookup env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}

TEST(LocateConfigDir, PrefersXdgThenHome) {
    // A relative XDG_CONFIG_HOME is an error even when HOME is usable; it is not skipped. An
    // absolute one comes back as it is, trailing slash included.
    const struct {
        std::map<std::string, std::string> vars;
        const char* dir;    // expected, or null
        const char* error;  // expected when dir is null
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/tmp/cfg/"}, {"HOME", "/home/u"}}, "/tmp/cfg/", nullptr},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config", nullptr},
        {{{"HOME", "/home/u"}}, "/home/u/.config", nullptr},
        {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, nullptr, "path in $XDG_CONFIG_HOME is relative"},
        {{{"XDG_CONFIG_HOME", "./cfg"}}, nullptr, "path in $XDG_CONFIG_HOME is relative"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", ""}}, nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
        {{}, nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
    };
    for (const auto& c : cases) {
        auto r = locateConfigDir(env(c.vars));
        if (c.dir != nullptr) {
            ASSERT_TRUE(r.ok()) << r.error().text();
            EXPECT_EQ(*r, c.dir);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

TEST(LocateConfigDir, ReadsTheProcessEnvironmentEachTime) {
    // Made once before both changes, so a lookup that copied the environment at creation would
    // fail below.
    auto processEnv = startup::processEnv();
    ::setenv("XDG_CONFIG_HOME", "/first", 1);
    EXPECT_EQ(*locateConfigDir(processEnv), "/first");
    ::setenv("XDG_CONFIG_HOME", "/second", 1);
    EXPECT_EQ(*locateConfigDir(processEnv), "/second");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ruvo::services

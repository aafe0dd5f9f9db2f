#include "core/services/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/startup/env_lookup.h"
#include "support/scratch_dir.h"

namespace ruvo::services {
namespace {

TEST(LocateDataDir, PrefersXdgThenHome) {
    const struct {
        std::map<std::string, std::string> vars;
        const char* dir;  // expected, or null for the error
        const char* error;
    } cases[] = {
        {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data", nullptr},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share", nullptr},
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}}, nullptr, "path in $XDG_DATA_HOME is relative"},
        {{}, nullptr, "neither $XDG_DATA_HOME nor $HOME are defined"},
    };
    for (const auto& c : cases) {
        auto r = locateDataDir(startup::fixedEnv(c.vars));
        if (c.dir != nullptr) {
            ASSERT_TRUE(r.ok()) << r.error().text();
            EXPECT_EQ(*r, c.dir);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(PrepareCookieStore, MakesAnOwnerOnlyFileAndLeavesAnExistingOneAlone) {
    testing::ScratchDir dir;
    const auto env = startup::fixedEnv({{"XDG_DATA_HOME", dir.path("data")}});
    const mode_t old = ::umask(022);  // the usual umask, which must not widen what the shell makes

    auto path = prepareCookieStore(env);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_EQ(*path, dir.path("data/ruvo/cookies.sqlite"));
    EXPECT_EQ(modeOf(dir.path("data/ruvo")) & 0777, 0700u);
    EXPECT_TRUE(S_ISREG(modeOf(*path)));
    EXPECT_EQ(modeOf(*path) & 0777, 0600u);

    // The store of an earlier run keeps its content and the mode its owner gave it.
    testing::ScratchDir::write(*path, "cookies");
    ::chmod(path->c_str(), 0640);
    ASSERT_TRUE(prepareCookieStore(env).ok());
    EXPECT_EQ(modeOf(*path) & 0777, 0640u);
    EXPECT_EQ(testing::ScratchDir::read(*path), "cookies");
    ::umask(old);

    // A folder that others could read (made by an earlier run or by the engine) is closed.
    ::chmod(dir.path("data/ruvo").c_str(), 0755);
    ASSERT_TRUE(prepareCookieStore(env).ok());
    EXPECT_EQ(modeOf(dir.path("data/ruvo")) & 0777, 0700u);

    auto blocked = prepareCookieStore(startup::fixedEnv({{"XDG_DATA_HOME", dir.path("data/ruvo/cookies.sqlite")}}));
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text().rfind("cookies: ", 0), 0u) << blocked.error().text();
}

}  // namespace
}  // namespace ruvo::services

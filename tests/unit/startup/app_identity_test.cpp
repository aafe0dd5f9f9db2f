#include "core/startup/app_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ruvo::startup {
namespace {

TEST(AppIdentity, Sanitises) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ruvo", "ruvo"},
        {"Ruvo", "ruvo"},
        {"my app", "my_app"},
        {"a--b", "a--b"},
        {"a..b", "a_b"},
        {"a _ b", "a_b"},
        {"__a__", "a"},
        {"  x  ", "x"},
        {"", "quarnapp"},
        {"___", "quarnapp"},
        {"!!!", "quarnapp"},
        {"caf\xc3\xa9 bar", "caf_bar"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "quarnapp"},
        {"a\xe6\x97\xa5z", "a_z"},
        {"123abc", "_123abc"},
        {" 9lives", "_9lives"},
        {"v2", "v2"},
        {"-x-", "-x-"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitiseAppName(c.in), c.out) << c.in;
}

TEST(AppIdentity, ApplicationId) {
    EXPECT_EQ(applicationId("ruvo"), "org.quarn.ruvo");
    EXPECT_EQ(applicationId(""), "org.quarn.quarnapp");
}

// Desktops match a running window to its launcher by the application id (the Wayland app id),
// so the installed desktop entry and metainfo must be named after the id the shell really uses.
TEST(AppIdentity, InstalledDesktopFilesAreNamedAfterIt) {
    const std::string id = applicationId("ruvo");
    const std::filesystem::path data = std::filesystem::path(RUVO_SOURCE_DIR) / "data";
    EXPECT_TRUE(std::filesystem::exists(data / (id + ".desktop")));
    EXPECT_TRUE(std::filesystem::exists(data / "icons" / (id + ".svg")));
    std::ifstream metainfo(data / (id + ".metainfo.xml.in"));
    ASSERT_TRUE(metainfo.good());
    std::stringstream text;
    text << metainfo.rdbuf();
    EXPECT_NE(text.str().find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(text.str().find(">" + id + ".desktop</launchable>"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::startup

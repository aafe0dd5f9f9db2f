/*
 * Checks the steps that turn a suggested download name into a place on disk: the name is cut down
 * to a plain file name, numbered when it is taken, and joined to a folder that is found or made.
 * The naming tests touch no disk, since the existence check is a callback; the folder test works
 * in a scratch directory. The last test fixes the wording of the notices.
 */
#include "core/services/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/startup/env_lookup.h"
#include "support/scratch_dir.h"

namespace ruvo::services {
namespace {

TEST(SafeDownloadName, KeepsOnlyAPlainVisibleFileName) {
    // "../../.bashrc" loses its folders and then its leading dot. A backslash also separates
    // folders, and "dir/" leaves nothing, so the fallback "download" is used. The escape byte goes
    // but the printable "[2J" after it stays, and the invalid UTF-8 byte ff becomes the
    // replacement character ef bf bd.
    const struct {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"  spaced name.txt  ", "spaced name.txt"},
        {"line\nbreak\x1b[2J.txt", "linebreak[2J.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safeDownloadName(c.suggested), c.name) << "suggested: " << c.suggested;
    }
}

TEST(UniqueDownloadPath, NumbersANameThatIsTakenAsBrowsersDo) {
    // Numbering starts at 2 and goes before the extension. "tar.gz" counts as one extension, but
    // "my.report.pdf" is split at its last dot.
    const struct {
        std::set<std::string> taken;
        const char* name;
        const char* path;
    } cases[] = {
        {{}, "a.txt", "/d/a.txt"},
        {{"/d/a.txt"}, "a.txt", "/d/a (2).txt"},
        {{"/d/a.txt", "/d/a (2).txt"}, "a.txt", "/d/a (3).txt"},
        {{"/d/data.tar.gz"}, "data.tar.gz", "/d/data (2).tar.gz"},
        {{"/d/notes"}, "notes", "/d/notes (2)"},
        {{"/d/my.report.pdf"}, "my.report.pdf", "/d/my.report (2).pdf"},
    };
    for (const auto& c : cases) {
        auto exists = [&c](const std::string& p) { return c.taken.count(p) != 0; };
        EXPECT_EQ(uniqueDownloadPath("/d", c.name, exists), c.path);
        // A trailing slash must not produce "/d//a.txt", which would also miss the entries in
        // taken.
        EXPECT_EQ(uniqueDownloadPath("/d/", c.name, exists), c.path);
    }
}

TEST(DownloadFolder, TheDesktopsDownloadFolderElseHome) {
    testing::ScratchDir dir;
    const auto env = startup::fixedEnv({{"HOME", dir.root()}});

    EXPECT_EQ(*downloadFolder("", env), dir.root());
    // A configured folder that is not there yet is made, for the owner only.
    const std::string configured = dir.path("Downloads/new");
    // Neither "Downloads" nor "new" exists yet, so the missing parent has to be made too.
    ASSERT_EQ(*downloadFolder(configured, env), configured);
    struct stat st {};
    ASSERT_EQ(::stat(configured.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One that cannot be made fails: the download must not land anywhere else.
    testing::ScratchDir::write(dir.path("file"), "x");
    // "file" is a regular file, so no folder can be made below it.
    auto blocked = downloadFolder(dir.path("file/Downloads"), env);
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().text().find("download folder: "), std::string::npos);
    // With neither a configured folder nor HOME there is nothing to fall back on.
    EXPECT_FALSE(downloadFolder("", startup::fixedEnv({})).ok());
}

TEST(DownloadNotices, NameTheFileAndTheFolder) {
    auto saved = downloadSavedNotice("/home/u/Downloads/report (2).pdf");
    EXPECT_EQ(saved.title, "Download finished");
    EXPECT_EQ(saved.body, "report (2).pdf was saved in /home/u/Downloads");
    auto failed = downloadFailedNotice("/home/u/Downloads/big.iso", "Connection terminated");
    EXPECT_EQ(failed.title, "Download failed");
    EXPECT_EQ(failed.body, "big.iso could not be saved: Connection terminated");
    // An empty path has no file name to show, so the text falls back to a general subject.
    EXPECT_EQ(downloadFailedNotice("", "no folder").body, "A download could not be saved: no folder");
}

}  // namespace
}  // namespace ruvo::services

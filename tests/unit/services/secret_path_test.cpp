/*
 * Pins how a key turns into a file path, as pure string work on paths that need not exist.
 * baseName takes the last element of a key, cleanPath folds dots and repeated slashes, and
 * secretFile answers either a path under ruvo/secrets or nullopt when no usable name is left. The
 * loops stream the input into the message, so a failing row names itself.
 */
#include "core/services/secret_path.h"

#include <gtest/gtest.h>

namespace ruvo::services {
namespace {

TEST(BaseName, KeepsTheLastElement) {
    const struct {
        // A std::string and not a const char*, so that the row with a NUL inside can be built with
        // its explicit length of 3.
        std::string key;
        std::string base;
    } cases[] = {
        {"", "."},
        {"/", "/"},
        {"///", "/"},
        {".", "."},
        {"..", ".."},
        {"k", "k"},
        {"a/b", "b"},
        {"c/b", "b"},
        {"b/", "b"},
        {"b//", "b"},
        {"/x", "x"},
        {"a/../b", "b"},
        {"../../etc/passwd", "passwd"},
        {"a/..", ".."},
        {"a/.", "."},
        {"..a", "..a"},
        {"a\\b", "a\\b"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xff\xfe/\xc3", "\xc3"},
    };
    for (const auto& c : cases) EXPECT_EQ(baseName(c.key), c.base) << c.key;
}

TEST(CleanPath, IsLexical) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "."},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/../b", "/b"},
        {"/../a", "/a"},
        {"a/../..", ".."},
        {"/tmp/cfg//ruvo/secrets/k", "/tmp/cfg/ruvo/secrets/k"},
        {"/x/y/../../..", "/"},
    };
    // "a/../.." drops a against the first ".." and keeps the second, as a relative path may climb;
    // "/x/y/../../.." ends at "/", as the root has no parent.
    for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

TEST(SecretFile, StaysInsideTheSecretsDirectory) {
    const std::string dir = "/home/u/.config/ruvo/secrets/";
    const struct {
        std::string key;
        // nullopt means refused. The last element alone does not settle it: "a/.." gives ".." and
        // "////" gives "/", and neither names a file inside dir.
        std::optional<std::string> file;
    } cases[] = {
        {"k", dir + "k"},
        {"../../etc/passwd", dir + "passwd"},
        {"a/../b", dir + "b"},
        {"/etc/shadow", dir + "shadow"},
        {std::string(300, 'x'), dir + std::string(300, 'x')},  // the file system refuses it later
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"////", std::nullopt},
        {"a/..", std::nullopt},
        {"x/./", std::nullopt},
        {std::string("..\0x", 4), std::nullopt},  // the file system would stop at the NUL
        {std::string("k\0", 2), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(secretFile("/home/u/.config", c.key), c.file) << c.key;
    // The configuration directory is taken as given, then cleaned.
    EXPECT_EQ(secretFile("/tmp/cfg/", "k"), "/tmp/cfg/ruvo/secrets/k");
    EXPECT_EQ(secretFile("/tmp/a/../cfg", "k"), "/tmp/cfg/ruvo/secrets/k");
    EXPECT_EQ(secretsDir("/tmp/cfg/"), "/tmp/cfg/ruvo/secrets");
}

}  // namespace
}  // namespace ruvo::services

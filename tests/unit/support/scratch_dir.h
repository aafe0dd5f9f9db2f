// A scratch directory for tests that touch files, removed with everything in it afterwards.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ruvo::testing {

class ScratchDir {
public:
    // A fresh directory inside `parent`; a test that cannot get one fails.
    explicit ScratchDir(const std::string& parent = "/tmp") {
        std::string pattern = parent + "/ruvo-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
        else
            ADD_FAILURE() << "cannot make a directory in " << parent;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        if (root_.empty()) return;
        ::nftw(
            root_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    [[nodiscard]] const std::string& root() const { return root_; }
    [[nodiscard]] std::string path(const std::string& rel) const { return root_ + "/" + rel; }

    static void write(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static std::optional<std::string> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Permission bits, or -1 when the entry does not exist.
    static int mode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    // Number of entries in a directory, "." and ".." left out.
    static size_t entries(const std::string& dir) {
        size_t n = 0;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") ++n;
            }
            ::closedir(d);
        }
        return n;
    }

private:
    std::string root_;
};

}  // namespace ruvo::testing

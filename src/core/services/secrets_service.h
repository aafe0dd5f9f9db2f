// Small named text values for the page (tokens and the like), one owner-only file per value
// under $XDG_CONFIG_HOME/ruvo/secrets (or ~/.config/ruvo/secrets).
//
// The service keeps nothing in memory: every call finds the directory afresh and works on the
// file system directly, so calls may run concurrently. Values are stored as their exact bytes
// and are not encrypted; their protection is the 0700 directory and the 0600 files.
#pragma once

#include <string>

#include "core/base/result.h"
#include "core/services/config_dir.h"
#include "core/services/file_ops.h"

namespace ruvo::services {

class SecretsService {
public:
    struct Options {
        EnvLookup env;  // empty: the process environment
        WriteFn write;  // empty: write(2)
    };

    SecretsService() : SecretsService(Options{}) {}
    explicit SecretsService(Options options);

    // How values are kept: "file".
    std::string Backend();
    // The value, or the empty text when the key has none.
    Result<std::string> Get(const std::string& key);
    // Stores the value. A failed Set leaves the previous value in place.
    Status Set(const std::string& key, const std::string& value);
    // Removes the value; removing a missing one succeeds.
    Status Delete(const std::string& key);

    // The value file of a key, or the error the operations answer before touching anything.
    Result<std::string> pathFor(const std::string& key) const;

private:
    EnvLookup env_;
    WriteFn write_;
};

}  // namespace ruvo::services

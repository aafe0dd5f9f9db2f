/*
 * Turns a key into one file path, then reads, replaces or removes that file. Get and Delete go
 * through pathFor, while Set calls locate directly because it needs the directory as well. A
 * refused key or a config directory that can't be located ends each of them before any value file
 * is touched. Calls share state only through the disk.
 */
#include "core/services/secrets_service.h"

#include <cerrno>

#include "core/log/quote.h"
#include "core/services/secret_path.h"

namespace ruvo::services {

SecretsService::SecretsService(Options options)
    : env_(options.env ? std::move(options.env) : startup::processEnv()), write_(std::move(options.write)) {}

std::string SecretsService::Backend() {
    return "file";
}

namespace {

struct Located {
    std::string secretsDir;
    std::string file;
};

// Both places from one reading of the environment, before any file-system operation.
Result<Located> locate(const EnvLookup& env, const std::string& key) {
    RUVO_ASSIGN_OR_RETURN_WRAP(const std::string configDir, locateConfigDir(env), "secrets: locate config directory: ");
    // Keys "a/b" and "b" both lead to secrets/b, so they share one value.
    auto file = secretFile(configDir, key);
    if (!file) {
        return Error("secrets: invalid key " + log::quote(key) + ": it names no file in the secrets directory");
    }
    return Located{secretsDir(configDir), *file};
}

}  // namespace

Result<std::string> SecretsService::pathFor(const std::string& key) const {
    RUVO_ASSIGN_OR_RETURN(Located where, locate(env_, key));
    return where.file;
}

Result<std::string> SecretsService::Get(const std::string& key) {
    RUVO_ASSIGN_OR_RETURN(const std::string path, pathFor(key));
    auto content = readWholeFile(path);
    if (!content.ok()) {
        // ENOENT means nothing is stored, so a missing value and a stored empty one look alike to
        // the caller.
        if (content.error().hasCode(ENOENT)) return std::string();
        return Error::wrap("secrets: read: ", content.error());
    }
    return content;
}

Status SecretsService::Set(const std::string& key, const std::string& value) {
    // An empty key has the base name ".", which locate would refuse too; testing here gives a
    // plainer error.
    if (key.empty()) return Error("secrets: key must not be empty");
    RUVO_ASSIGN_OR_RETURN(Located where, locate(env_, key));
    // The directory comes first, since a first Set may find none to write into.
    RUVO_TRY_WRAP(makeDirectories(where.secretsDir, 0700), "secrets: create directory: ");
    RUVO_TRY_WRAP(replaceFile(where.file, value, 0600, write_), "secrets: write: ");
    return {};
}

Status SecretsService::Delete(const std::string& key) {
    RUVO_ASSIGN_OR_RETURN(const std::string path, pathFor(key));
    auto removed = removeEntry(path);
    if (!removed.ok() && !removed.error().hasCode(ENOENT)) return Error::wrap("secrets: delete: ", removed.error());
    return {};
}

}  // namespace ruvo::services

#include "core/services/secrets_service.h"

#include <cerrno>

#include "core/log/quote.h"
#include "core/services/secret_path.h"

namespace ruvo::services {

SecretsService::SecretsService(Options options)
    : env_(options.env ? std::move(options.env) : processEnvironment()), write_(std::move(options.write)) {}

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
    auto configDir = locateConfigDir(env);
    if (!configDir.ok()) return Error::wrap("secrets: locate config directory: ", configDir.error());
    auto file = secretFile(*configDir, key);
    if (!file) {
        return Error("secrets: invalid key " + log::quote(key) + ": it names no file in the secrets directory");
    }
    return Located{secretsDir(*configDir), *file};
}

}  // namespace

Result<std::string> SecretsService::pathFor(const std::string& key) const {
    auto where = locate(env_, key);
    if (!where.ok()) return where.error();
    return where->file;
}

Result<std::string> SecretsService::Get(const std::string& key) {
    auto path = pathFor(key);
    if (!path.ok()) return path.error();
    auto content = readWholeFile(*path);
    if (!content.ok()) {
        if (content.error().hasCode(ENOENT)) return std::string();
        return Error::wrap("secrets: read: ", content.error());
    }
    return content;
}

Status SecretsService::Set(const std::string& key, const std::string& value) {
    if (key.empty()) return Error("secrets: key must not be empty");
    auto where = locate(env_, key);
    if (!where.ok()) return where.error();
    auto made = makeDirectories(where->secretsDir, 0700);
    if (!made.ok()) return Error::wrap("secrets: create directory: ", made.error());
    auto written = replaceFile(where->file, value, 0600, write_);
    if (!written.ok()) return Error::wrap("secrets: write: ", written.error());
    return {};
}

Status SecretsService::Delete(const std::string& key) {
    auto path = pathFor(key);
    if (!path.ok()) return path.error();
    auto removed = removeEntry(*path);
    if (!removed.ok() && !removed.error().hasCode(ENOENT)) return Error::wrap("secrets: delete: ", removed.error());
    return {};
}

}  // namespace ruvo::services

/*
 * Lists which member functions the page may call and under which names, and binds that list into a
 * method table. bindShellServices passes newly made services to shellServices, which equally takes
 * instances the caller made.
 */
#include "core/services/services_registration.h"

namespace ruvo::services {

std::vector<bridge::ServiceDefinition> shellServices(std::shared_ptr<SecretsService> secrets,
                                                     std::shared_ptr<BrowserService> browser) {
    using bridge::ServiceBuilder;
    // Backend alone is marked answersAtOnce: it returns a constant, while Get, Set and Delete work
    // on files.
    return {
        ServiceBuilder<SecretsService>("main.SecretsService", std::move(secrets))
            .method("Backend", &SecretsService::Backend)
            .answersAtOnce()
            .method("Delete", &SecretsService::Delete)
            .method("Get", &SecretsService::Get)
            .method("Set", &SecretsService::Set)
            .build(),
        ServiceBuilder<BrowserService>("main.BrowserService", std::move(browser))
            .method("Open", &BrowserService::Open)
            .build(),
    };
}

Status bindShellServices(bridge::BoundMethodTable& table) {
    return bridge::bindServices(table,
                                shellServices(std::make_shared<SecretsService>(), std::make_shared<BrowserService>()));
}

}  // namespace ruvo::services

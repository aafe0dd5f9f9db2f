// The native services the page can call, bound in this order: SecretsService, BrowserService.
//
// Adding a service: give it a type with its operations as public member functions, describe it
// with a ServiceBuilder in services_registration.cpp, and append it to the list there. The page
// then calls "main.<Type>.<Method>" or its FNV-1a id.
#pragma once

#include "core/bridge/bound_methods.h"
#include "core/services/browser_service.h"
#include "core/services/secrets_service.h"

namespace ruvo::services {

// The services' definitions, in binding order.
std::vector<bridge::ServiceDefinition> shellServices(std::shared_ptr<SecretsService> secrets,
                                                     std::shared_ptr<BrowserService> browser);

// Binds the shell's services with their default settings. Fails with
// "error starting service '<name>': cannot bind service methods: ..." when a method clashes.
Status bindShellServices(bridge::BoundMethodTable& table);

}  // namespace ruvo::services

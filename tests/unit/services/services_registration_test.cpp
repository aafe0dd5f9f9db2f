/*
 * Checks how the services are reached from outside: first the table of bound methods, then calls
 * that pass through it. bindShellServices fills a BoundMethodTable; makeCallHandler combines such
 * a table with a registry into a function that takes JSON arguments, finds the method by name or
 * numeric id and answers a value or an error. The second test binds service objects of its own,
 * with a scratch directory for the secrets and a callback that records URLs, so no browser opens.
 */
#include "core/services/services_registration.h"

#include <gtest/gtest.h>

#include "core/bridge/call_handler.h"
#include "support/scratch_dir.h"

using ruvo::testing::ScratchDir;

namespace ruvo::services {
namespace {

TEST(ShellServices, BindTheFiveMethodsUnderTheirFixedIds) {
    bridge::BoundMethodTable table;
    ASSERT_TRUE(bindShellServices(table).ok());
    EXPECT_EQ(table.size(), 5u);
    const struct {
        const char* name;
        // Written as literals because callers may send the number in place of the name, as the
        // next test does with 1853068868 for Get. A changed id would break them.
        uint32_t id;
        std::vector<std::string> parameters;
        std::vector<std::string> results;
    } cases[] = {
        {"main.SecretsService.Backend", 4145497968u, {}, {"text"}},
        {"main.SecretsService.Delete", 1941056579u, {"text"}, {"error"}},
        {"main.SecretsService.Get", 1853068868u, {"text"}, {"text", "error"}},
        {"main.SecretsService.Set", 3967926232u, {"text", "text"}, {"error"}},
        {"main.BrowserService.Open", 1368667045u, {"text"}, {"error"}},
    };
    for (const auto& c : cases) {
        const auto* m = table.byId(c.id);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->qualifiedName, c.name);
        // Compares pointers, not contents: both lookups must lead to the same entry.
        EXPECT_EQ(table.byName(c.name), m);
        EXPECT_EQ(m->parameters, c.parameters) << c.name;
        EXPECT_EQ(m->results, c.results) << c.name;
        EXPECT_FALSE(m->takesContext);
        EXPECT_FALSE(m->variadic);
    }
    // Binding twice clashes on the first method in name order of the first service.
    auto again = bindShellServices(table);
    ASSERT_FALSE(again.ok());
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(again.error().text().rfind("error starting service 'main.SecretsService': cannot bind service methods: "
                                         "bound method 'main.SecretsService.Backend' is already registered.",
                                         0),
              0u);
}

// The page's view: a Call request through the call handler, with the store in a scratch place.
TEST(ShellServices, AnswerThroughTheCallHandler) {
    ScratchDir dir;
    // The lookup refers to dir, which is declared first and so outlives the service.
    auto secrets = std::make_shared<SecretsService>(SecretsService::Options{
        [&](const std::string& name) { return name == "XDG_CONFIG_HOME" ? dir.root() : std::string(); }, {}});
    std::vector<std::string> opened;
    auto browser = std::make_shared<BrowserService>([&](const std::string& url) {
        opened.push_back(url);
        return Status();
    });
    bridge::BoundMethodTable table;
    ASSERT_TRUE(bridge::bindServices(table, shellServices(secrets, browser)).ok());
    bridge::CallRegistry registry;
    auto handler = bridge::makeCallHandler(table, registry);
    // Each call gets a fresh request and context, so what carries over between calls is the state
    // of the services and the registry.
    auto call = [&](const std::string& args) {
        bridge::BridgeRequest req;
        req.args = args;
        bridge::CallContext ctx;
        return handler(ctx, req, nullptr);
    };

    auto backend = call(R"({"call-id":"1","methodName":"main.SecretsService.Backend"})");
    ASSERT_TRUE(backend.ok());
    EXPECT_EQ(std::get<std::string>(*backend), "file");

    auto empty = call(R"({"call-id":"2","methodID":1853068868,"args":["k"]})");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(std::get<std::string>(*empty), "");

    auto set = call(R"({"call-id":"3","methodName":"main.SecretsService.Set","args":["k","v\n✓"]})");
    ASSERT_TRUE(set.ok());
    // Set has only an error to return, so success is answered as Nothing and not as an empty
    // string.
    EXPECT_TRUE(std::holds_alternative<bridge::Nothing>(*set));
    EXPECT_EQ(std::get<std::string>(*call(R"({"call-id":"4","methodID":1853068868,"args":["k"]})")), "v\n✓");

    auto refused = call(R"({"call-id":"5","methodName":"main.SecretsService.Set","args":["","v"]})");
    ASSERT_FALSE(refused.ok());
    // The service's error text arrives unchanged as the message of a CallFailure.
    EXPECT_EQ(json::dump(refused.error().find<bridge::CallFailure>()->toJson()),
              R"({"message":"secrets: key must not be empty","cause":{},"kind":"RuntimeError"})");

    auto open = call(R"({"call-id":"6","methodName":"main.BrowserService.Open","args":["HTTPS://E.com/a b"]})");
    ASSERT_TRUE(open.ok());
    EXPECT_TRUE(std::holds_alternative<bridge::Nothing>(*open));
    // The opener receives the normalised form: scheme in lower case, host as typed, space as %20.
    EXPECT_EQ(opened, std::vector<std::string>({"https://E.com/a%20b"}));

    ASSERT_TRUE(call(R"({"call-id":"7","methodID":1941056579,"args":["k"]})").ok());
    EXPECT_EQ(std::get<std::string>(*call(R"({"call-id":"8","methodID":1853068868,"args":["k"]})")), "");
}

}  // namespace
}  // namespace ruvo::services

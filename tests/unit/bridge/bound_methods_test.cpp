/*
 * Checks how C++ member functions become methods that a page can call by name or by 32-bit id. A
 * ServiceBuilder turns Sample's methods into a ServiceDefinition, BoundMethodTable::bind enters
 * it, and a call then goes from JSON text through json::parse and RawArgs to
 * ServiceMethod::invoke, which gives a CallValue or an Error carrying a CallFailure. The fixture
 * binds its table in SetUp and keeps the Sample that the table calls, so a test can look at the
 * object afterwards. The plain tests build tables of their own, mainly to show that a refused
 * service leaves no entry behind.
 */
#include "core/bridge/bound_methods.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ruvo::bridge {
namespace {

using json::OrderedJson;

// The ids the page has compiled in: they must never change.
TEST(MethodId, IsFnv1aOfTheQualifiedName) {
    // The last case hashes no bytes at all, so its id is the 32-bit FNV-1a offset basis,
    // 2166136261, unchanged.
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"main.SecretsService.Backend", 4145497968u}, {"main.SecretsService.Delete", 1941056579u},
        {"main.SecretsService.Get", 1853068868u},     {"main.SecretsService.Set", 3967926232u},
        {"main.BrowserService.Open", 1368667045u},    {"", 2166136261u},
    };
    for (const auto& c : cases) EXPECT_EQ(methodId(c.name), c.id) << c.name;
}

// An error detail that supplies its own JSON. Sample::Detailed attaches it, and the failure's
// cause then reads {"code":42}, where an error without a detail gives {}.
struct Marked : MarshallableDetail {
    OrderedJson toJson() const override { return {{"code", 42}}; }
};

// A service with one method of every shape the binder supports.
struct Sample {
    std::string Text() { return "file"; }
    int Number(int a, int b) { return a + b; }
    // No other method changes the counter, so it tells how often this one reached the object.
    // There is no return value to check instead.
    void Nothing() { ++calls; }
    // An empty reason gives a default Status, which means success and is answered as Nothing. Any
    // other text becomes the message of the error.
    Status Fails(const std::string& why) { return why.empty() ? Status() : Status(Error(why)); }
    Result<std::string> Echo(const std::string& s) {
        // Result is built from either an Error or a value, so one signature has both outcomes.
        // Only the exact text "bad" fails.
        if (s == "bad") return Error("echo: bad input");
        return s;
    }
    Status Detailed() { return Error("detailed").withDetail(std::make_shared<Marked>()); }
    std::string Throws() { throw std::runtime_error("boom"); }
    // Copies first because the input is const. With [1,2,3] and true the answer is [3,2,1].
    std::vector<int> List(const std::vector<int>& in, bool reverse) {
        std::vector<int> out(in);
        if (reverse) std::reverse(out.begin(), out.end());
        return out;
    }
    // The context is put in by the invoker and not sent by the page, so a page passes one argument
    // here. The count in an error message includes it all the same: no arguments at all are
    // reported as "expects 2 arguments, got 1".
    std::string WithContext(CallContext& ctx, const std::string& s) {
        return s + (ctx.cancel->cancelled() ? ":cancelled" : ":live");
    }
    // The page sends the variadic part as one JSON list in last place. For ["a", ["x", "y"]] rest
    // holds two items and the answer is 2; ["a", "b"] is refused because "b" is not a list.
    size_t Count(const std::string&, Variadic<std::string> rest) { return rest.size(); }
    // Shows that a const member function binds too, and that a whole JSON number is taken for a
    // double: 3 gives 1.5.
    double Half(double d) const { return d / 2; }
    int calls = 0;
};

// The default argument is evaluated anew on each call, so two calls without an argument give
// definitions over two separate Sample objects under the same method names.
ServiceDefinition sampleService(std::shared_ptr<Sample> s = std::make_shared<Sample>()) {
    return ServiceBuilder<Sample>("main.Sample", s)
        .method("Text", &Sample::Text)
        .method("Number", &Sample::Number)
        .method("Nothing", &Sample::Nothing)
        .method("Fails", &Sample::Fails)
        .method("Echo", &Sample::Echo)
        .method("Detailed", &Sample::Detailed)
        .method("Throws", &Sample::Throws)
        .method("List", &Sample::List)
        .method("WithContext", &Sample::WithContext)
        .method("Count", &Sample::Count)
        .method("Half", &Sample::Half)
        .build();
}

class BoundMethodsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a filled
    // table.
    void SetUp() override { ASSERT_TRUE(table.bind(sampleService(sample)).ok()); }

    // Takes the short name and adds the service prefix. The name must be one that sampleService
    // binds, since the result is a reference to the table's entry; unknown names are looked up
    // with byName directly.
    const ServiceMethod& method(const std::string& name) {
        const ServiceMethod* m = table.byName("main.Sample." + name);
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
    // The text must be a JSON array. Its elements become the raw arguments in order, so "[2, 3]"
    // gives Number a = 2 and b = 3.
    Result<CallValue> call(const std::string& name, const std::string& argsJson) {
        auto args = json::parse(argsJson);
        EXPECT_TRUE(args.ok());
        RawArgs raw(args->begin(), args->end());
        return method(name).invoke(ctx, raw);
    }

    // Held by the test as well as by the service, so that calls can be read after an invocation.
    std::shared_ptr<Sample> sample = std::make_shared<Sample>();
    BoundMethodTable table;
    CallContext ctx;
};

TEST_F(BoundMethodsTest, DescribesEachMethodFromItsSignature) {
    // One for each method line in sampleService. Adding a shape there changes this number and the
    // one in ADuplicateServiceEntersNothing.
    EXPECT_EQ(table.size(), 11u);
    const ServiceMethod& echo = method("Echo");
    EXPECT_EQ(echo.name, "Echo");
    EXPECT_EQ(echo.id, methodId("main.Sample.Echo"));
    EXPECT_EQ(echo.parameters, std::vector<std::string>({"text"}));
    // A Result describes two results, the value and then the error. A Status describes only the
    // error, and a void method none, as the checks on Fails and Nothing show.
    EXPECT_EQ(echo.results, std::vector<std::string>({"text", "error"}));
    EXPECT_FALSE(echo.takesContext);
    EXPECT_FALSE(echo.variadic);
    // Compares addresses, not contents: the lookups by name and by id must lead to the same entry.
    EXPECT_EQ(table.byId(echo.id), &echo);

    const ServiceMethod& withContext = method("WithContext");
    EXPECT_TRUE(withContext.takesContext);
    // The context is reported by takesContext alone and must stay out of the parameter list, which
    // names what the page has to send.
    EXPECT_EQ(withContext.parameters, std::vector<std::string>({"text"}));
    EXPECT_TRUE(method("Count").variadic);
    EXPECT_EQ(method("Fails").results, std::vector<std::string>({"error"}));
    EXPECT_TRUE(method("Nothing").results.empty());
    EXPECT_EQ(table.byName("main.Sample.Missing"), nullptr);
    EXPECT_EQ(table.byId(1), nullptr);
}

// A CallValue holds text as std::string, other values as OrderedJson, and Nothing for a void
// method or a successful Status. std::get throws when another alternative is held, so each use
// checks the shape as well as the value.
TEST_F(BoundMethodsTest, ShapesResults) {
    auto text = call("Text", "[]");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::get<std::string>(*text), "file");

    auto number = call("Number", "[2, 3]");
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(std::get<OrderedJson>(*number), OrderedJson(5));

    auto nothing = call("Nothing", "[]");
    ASSERT_TRUE(nothing.ok());
    EXPECT_TRUE(std::holds_alternative<Nothing>(*nothing));
    // Exactly one: the invocation must reach the shared object and must not run the method twice.
    EXPECT_EQ(sample->calls, 1);

    auto emptyStatus = call("Fails", R"([""])");
    ASSERT_TRUE(emptyStatus.ok());
    EXPECT_TRUE(std::holds_alternative<Nothing>(*emptyStatus));

    // In the raw literal the backslash and the n are two characters, a JSON escape. Decoding turns
    // them into one line feed, which is what the ordinary literal below holds.
    auto echo = call("Echo", R"(["a\nü"])");
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(std::get<std::string>(*echo), "a\nü");

    auto list = call("List", "[[1, 2, 3], true]");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(json::dump(std::get<OrderedJson>(*list)), "[3,2,1]");

    auto half = call("Half", "[3]");
    ASSERT_TRUE(half.ok());
    EXPECT_EQ(std::get<OrderedJson>(*half), OrderedJson(1.5));

    auto count = call("Count", R"(["a", ["x", "y"]])");
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(std::get<OrderedJson>(*count), OrderedJson(2));
}

// A null argument still counts as an argument, so the count check passes. Echo receives "", which
// is not "bad", and returns it.
TEST_F(BoundMethodsTest, NullDecodesToTheZeroValue) {
    auto echo = call("Echo", "[null]");
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(std::get<std::string>(*echo), "");
}

TEST_F(BoundMethodsTest, ArgumentProblemsAreTypeErrors) {
    // A wrong count has no cause. A value that cannot be decoded has one with value and type, plus
    // a path when the fault lies inside a list; arguments and list items are counted from 0. The
    // number itself is quoted only where a number was wanted but does not fit: 4294967296 is above
    // the 32-bit maximum of 2147483647, and 1.5 is not whole.
    const struct {
        const char* method;
        const char* args;
        const char* message;
        const char* cause;  // JSON, "" when absent
    } cases[] = {
        {"Text", "[1]", "main.Sample.Text expects 0 arguments, got 1", ""},
        {"Number", "[1]", "main.Sample.Number expects 2 arguments, got 1", ""},
        {"WithContext", "[]", "main.Sample.WithContext expects 2 arguments, got 1", ""},
        {"WithContext", R"(["a","b"])", "main.Sample.WithContext expects 2 arguments, got 3", ""},
        {"Echo", "[5]", "could not parse argument #0: json: cannot decode number into text",
         R"({"value":"number","type":"text"})"},
        {"Number", R"([1, "2"])", "could not parse argument #1: json: cannot decode string into 32-bit integer",
         R"({"value":"string","type":"32-bit integer"})"},
        {"Number", "[1.5, 2]", "could not parse argument #0: json: cannot decode number 1.5 into 32-bit integer",
         R"({"value":"number 1.5","type":"32-bit integer"})"},
        {"Number", "[1, 4294967296]",
         "could not parse argument #1: json: cannot decode number 4294967296 into 32-bit integer",
         R"({"value":"number 4294967296","type":"32-bit integer"})"},
        {"List", R"([[1, "x"], false])",
         "could not parse argument #0: json: cannot decode string into 32-bit integer at [1]",
         R"({"value":"string","type":"32-bit integer","path":"[1]"})"},
        {"List", "[[1], 1]", "could not parse argument #1: json: cannot decode number into boolean",
         R"({"value":"number","type":"boolean"})"},
        {"Count", R"(["a", "b"])", "could not parse argument #1: json: cannot decode string into list of text",
         R"({"value":"string","type":"list of text"})"},
    };
    for (const auto& c : cases) {
        auto r = call(c.method, c.args);
        ASSERT_FALSE(r.ok()) << c.method << c.args;
        const auto* failure = r.error().find<CallFailure>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, "TypeError");
        EXPECT_EQ(failure->message, c.message);
        // At this level the error's text and the failure's message are the same. The call handler
        // puts its own prefix before the text later and leaves the message as it is.
        EXPECT_EQ(r.error().text(), c.message);
        if (*c.cause == '\0') {
            EXPECT_FALSE(failure->cause.has_value()) << c.message;
        } else {
            ASSERT_TRUE(failure->cause.has_value()) << c.message;
            EXPECT_EQ(json::dump(*failure->cause), c.cause);
        }
    }
    EXPECT_EQ(sample->calls, 0);
}

// Unlike a wrong argument count, an error returned by a method has a cause even when there is
// nothing to tell: {} without a detail, or the JSON of the detail.
TEST_F(BoundMethodsTest, ReturnedErrorsAreRuntimeErrors) {
    const struct {
        const char* method;
        const char* args;
        const char* message;
        const char* cause;
    } cases[] = {
        {"Fails", R"(["secrets: key must not be empty"])", "secrets: key must not be empty", "{}"},
        {"Echo", R"(["bad"])", "echo: bad input", "{}"},
        {"Detailed", "[]", "detailed", R"({"code":42})"},
    };
    for (const auto& c : cases) {
        auto r = call(c.method, c.args);
        ASSERT_FALSE(r.ok()) << c.method;
        const auto* failure = r.error().find<CallFailure>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, "RuntimeError");
        EXPECT_EQ(failure->message, c.message);
        ASSERT_TRUE(failure->cause.has_value());
        EXPECT_EQ(json::dump(*failure->cause), c.cause);
        // Fixes the order of the keys too: message, cause, kind. The message is pasted in as it
        // stands, so a new case needs text without quotes, backslashes or control characters,
        // which a JSON dump would escape.
        EXPECT_EQ(json::dump(failure->toJson()), std::string(R"({"message":")") + c.message + R"(","cause":)" +
                                                     c.cause + R"(,"kind":"RuntimeError"})");
    }
}

// The exception's what() text follows the method's qualified name and the word panic. The cause is
// absent here, not {}, which tells a throw from a returned error of the same kind.
TEST_F(BoundMethodsTest, AnExceptionInAMethodIsAnsweredNotPropagated) {
    auto r = call("Throws", "[]");
    ASSERT_FALSE(r.ok());
    const auto* failure = r.error().find<CallFailure>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, "RuntimeError");
    EXPECT_EQ(failure->message, "main.Sample.Throws: panic: boom");
    EXPECT_FALSE(failure->cause.has_value());
    // The method stays callable.
    EXPECT_FALSE(call("Throws", "[]").ok());
    // Another method of the same service must work after the throw as well.
    EXPECT_TRUE(call("Text", "[]").ok());
}

// A value of megabytes that the method only read leaves its buffer, pages and all, for the next
// large call, whatever the method answered.
TEST_F(BoundMethodsTest, ALargeTextArgumentReadByReferenceLeavesItsBufferToTheNextLargeCall) {
    // Empties the shared store first, so that the buffer taken below can only be one that this
    // call put there.
    large_buffers::releaseAll();
    RawArgs raw{OrderedJson(std::string(1u << 20, 'v'))};
    // The address has to be noted before the call, because the string gives up its buffer during
    // it. Equal addresses afterwards prove that the storage itself was passed on and not a copy.
    const char* storage = raw[0].get_ref<const std::string&>().data();
    // A text that is not empty makes Fails return an error, so this covers the answer where
    // handing on the buffer is easiest to miss.
    EXPECT_FALSE(method("Fails").invoke(ctx, raw).ok());
    EXPECT_EQ(large_buffers::take(1u << 20).data(), storage);
    // Leaves no buffer of this test in the store for the tests that follow.
    large_buffers::releaseAll();
}

TEST_F(BoundMethodsTest, AContextMethodSeesItsCallContext) {
    auto live = call("WithContext", R"(["x"])");
    ASSERT_TRUE(live.ok());
    EXPECT_EQ(std::get<std::string>(*live), "x:live");
    // Both calls use the fixture's one context. A token cancelled beforehand does not stop the
    // invocation: the method still runs and has to look at the token itself.
    ctx.cancel->cancel();
    auto cancelled = call("WithContext", R"(["x"])");
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(std::get<std::string>(*cancelled), "x:cancelled");
}

TEST(BoundMethodTable, ADuplicateServiceEntersNothing) {
    BoundMethodTable table;
    ASSERT_TRUE(table.bind(sampleService()).ok());
    // This definition has a Sample of its own, so the clash comes from the names and not from
    // binding one object twice.
    auto again = table.bind(sampleService());
    ASSERT_FALSE(again.ok());
    // Methods are checked in name order, so "Count" is the first clash.
    EXPECT_EQ(again.error().text(),
              "cannot bind service methods: bound method 'main.Sample.Count' is already registered. Please note that "
              "you can register at most one service of each type; additional instances must be wrapped in "
              "dedicated structs");
    EXPECT_EQ(table.size(), 11u);
}

TEST(BoundMethodTable, AMethodThatTakesACallContextMayNotAnswerAtOnce) {
    BoundMethodTable table;
    auto svc = std::make_shared<Sample>();
    // answersAtOnce applies to the method added just before it. Text could carry the mark, but one
    // method that may not keeps the whole service out.
    auto refused = table.bind(ServiceBuilder<Sample>("main.Sample", svc)
                                  .method("Text", &Sample::Text)
                                  .answersAtOnce()
                                  .method("WithContext", &Sample::WithContext)
                                  .answersAtOnce()
                                  .build());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "cannot bind service methods: bound method 'main.Sample.WithContext' takes a call context and so may "
              "not answer at once: such a call could never be cancelled");
    // The next bind uses this same table and the same names, so an entry left over from the
    // refused one would make it fail.
    EXPECT_EQ(table.size(), 0u);
    // Without the mark it binds, and a plain method keeps its mark.
    ASSERT_TRUE(table
                    .bind(ServiceBuilder<Sample>("main.Sample", svc)
                              .method("Text", &Sample::Text)
                              .answersAtOnce()
                              .method("WithContext", &Sample::WithContext)
                              .build())
                    .ok());
    EXPECT_TRUE(table.byName("main.Sample.Text")->answersAtOnce);
}

// Methods to bind under invented names. The builder takes each name as given, which lets a test
// choose names whose hashes collide.
struct Colliding {
    int A() { return 1; }
    int B() { return 2; }
    int C() { return 3; }
};

TEST(BoundMethodTable, AHashCollisionIsRefusedAndNothingOfTheServiceEntered) {
    // main.Collide.M327333 and main.Collide.M1421610 share the FNV-1a hash 3833381604.
    ASSERT_EQ(methodId("main.Collide.M327333"), methodId("main.Collide.M1421610"));
    auto svc = std::make_shared<Colliding>();
    BoundMethodTable table;
    ASSERT_TRUE(
        table.bind(ServiceBuilder<Colliding>("main.Collide", svc).method("M327333", &Colliding::A).build()).ok());

    // Alpha clashes with nothing and comes before M1421610 in name order. That it is missing
    // afterwards shows that a clash found later still keeps out the methods checked earlier.
    auto clash = table.bind(ServiceBuilder<Colliding>("main.Collide", svc)
                                .method("Alpha", &Colliding::C)
                                .method("M1421610", &Colliding::B)
                                .build());
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.error().text(),
              "cannot bind service methods: oh wow, we're sorry about this! Amazingly, a hash collision was detected "
              "for method 'main.Collide.M1421610' (it generates the same hash as 'main.Collide.M327333'). To use this "
              "method, please rename it. Sorry :(");
    EXPECT_EQ(table.byName("main.Collide.Alpha"), nullptr);
    EXPECT_EQ(table.size(), 1u);

    // Within one service the later name in name order is the one reported.
    BoundMethodTable fresh;
    // Names are ordered as text, so M1421610 comes before M327333 because '1' is less than '3'.
    // The second of the pair is reported, although it was added first.
    auto inOne = fresh.bind(ServiceBuilder<Colliding>("main.Collide", svc)
                                .method("M327333", &Colliding::A)
                                .method("M1421610", &Colliding::B)
                                .build());
    ASSERT_FALSE(inOne.ok());
    EXPECT_NE(inOne.error().text().find("for method 'main.Collide.M327333' (it generates the same hash as "
                                        "'main.Collide.M1421610')"),
              std::string::npos);
    EXPECT_EQ(fresh.size(), 0u);
}

TEST(BoundMethodTable, AnAliasIdFindsItsTarget) {
    const uint32_t target = methodId("main.Sample.Text");
    // Maps the alias id 7 to the id of main.Sample.Text. The map is given while the table is still
    // empty, so the target need not be bound yet.
    BoundMethodTable table({{7, target}});
    ASSERT_TRUE(table.bind(sampleService()).ok());
    ASSERT_NE(table.byId(7), nullptr);
    EXPECT_EQ(table.byId(7)->qualifiedName, "main.Sample.Text");
}

TEST(BoundMethodTable, ServiceMarshallerFallsBackToTheDefault) {
    auto svc = std::make_shared<Sample>();
    ServiceDefinition def = sampleService(svc);
    // The service's own marshaller is asked first and shapes only the cause. Returning nullopt
    // passes the error to the default: Echo("bad") gets {"own":true}, while Fails("x") ends up
    // with {}.
    def.errorMarshaller = [](const Error& e) -> std::optional<OrderedJson> {
        if (e.text() == "echo: bad input") return OrderedJson{{"own", true}};
        return std::nullopt;
    };
    BoundMethodTable table;
    ASSERT_TRUE(table.bind(def).ok());
    CallContext ctx;
    RawArgs bad{OrderedJson("bad")};
    auto own = table.byName("main.Sample.Echo")->invoke(ctx, bad);
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(json::dump(*own.error().find<CallFailure>()->cause), R"({"own":true})");
    RawArgs x{OrderedJson("x")};
    auto fallback = table.byName("main.Sample.Fails")->invoke(ctx, x);
    ASSERT_FALSE(fallback.ok());
    EXPECT_EQ(json::dump(*fallback.error().find<CallFailure>()->cause), "{}");
}

TEST(BindServices, NamesTheServiceThatFailedAndStops) {
    auto svc = std::make_shared<Colliding>();
    auto first = ServiceBuilder<Colliding>("main.Collide", svc).method("M327333", &Colliding::A).build();
    auto second = ServiceBuilder<Colliding>("main.Collide", svc).method("M1421610", &Colliding::B).build();
    auto third = ServiceBuilder<Colliding>("main.Other", svc).method("C", &Colliding::C).build();

    BoundMethodTable table;
    // Services are bound in list order. The second collides by hash with the first, and the third,
    // which would bind on its own, is not reached.
    auto st = bindServices(table, {first, second, third});
    ASSERT_FALSE(st.ok());
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the phrase.
    EXPECT_EQ(st.error().text().rfind("error starting service 'main.Collide': cannot bind service methods: oh wow", 0),
              0u);
    EXPECT_EQ(table.byName("main.Other.C"), nullptr);

    // A name set on the definition is the one reported; before this the message showed the
    // builder's "main.Collide".
    second.name = "Second";
    BoundMethodTable named;
    auto st2 = bindServices(named, {first, second});
    ASSERT_FALSE(st2.ok());
    EXPECT_EQ(st2.error().text().rfind("error starting service 'Second': ", 0), 0u);
}

}  // namespace
}  // namespace ruvo::bridge

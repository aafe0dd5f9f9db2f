#include "core/page_objects/registration.h"

#include <gtest/gtest.h>

#include <map>

#include "core/bridge/protocol.h"

namespace ruvo::page_objects {
namespace {

// A page API added to the protocol table without a row here would answer every call with its
// unknown-method error; an object of another platform given a handler would answer where the
// page library expects that error.
TEST(PageObjectRegistration, EveryObjectWithMethodsOnThisPlatformHasExactlyOneRow) {
    std::map<int64_t, int> rows;
    for (const PageObjectRegistration& row : pageObjectRegistrations()) ++rows[row.object];
    for (const bridge::protocol::ObjectSpec& spec : bridge::protocol::objects()) {
        const bool servedHere = !spec.methods.empty() || spec.anyMethod;
        EXPECT_EQ(rows[spec.number], servedHere ? 1 : 0) << spec.name;
    }
    EXPECT_EQ(rows.size(), bridge::protocol::objects().size()) << "a row names an object the protocol does not have";
}

}  // namespace
}  // namespace ruvo::page_objects

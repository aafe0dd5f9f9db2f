/*
 * Compares the start-up script built by buildCoreScript with its full expected text, once for
 * default settings and once with every setting here changed. Any change to the wording or order of
 * the script's statements fails these tests.
 */
#include "core/bridge/core_script.h"

#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

// Each object is created only if absent, so members already on the page survive.
const std::string kHead =
    "window._quarn=window._quarn||{};window._quarn.flags=window._quarn.flags||{};window.quarn=window.quarn||{};";
const std::string kMiddle =
    "window._quarn.invoke=function(msg){window.webkit.messageHandlers.external.postMessage(msg);};"
    "window._quarn.environment={\"OS\":\"linux\",\"Arch\":\"amd64\",\"Debug\":true};"
    "Promise.resolve().then(function(){window.dispatchEvent(new Event(\"quarn:runtime-config-ready\"));});";

TEST(CoreScript, ExactTextForTheMainWindow) {
    EXPECT_EQ(buildCoreScript({}),
              kHead + kMiddle +
                  "window._quarn.flags.enableFileDrop=false;"
                  "if(window._quarn&&window._quarn.flags)window._quarn.flags.frameless=false;"
                  "if(window._quarn&&window._quarn.setResizable)window._quarn.setResizable(true);");
}

TEST(CoreScript, SettingsAndFlags) {
    CoreScriptSettings s;
    s.flags = {{"zeta", 1}, {"alpha", "<x>"}};
    s.enableFileDrop = true;
    s.frameless = true;
    s.resizable = false;
    // The flags assignment replaces the whole object, so it must precede the enableFileDrop and
    // frameless lines or it would wipe them out. Keys come out sorted, and the angle brackets are
    // escaped.
    EXPECT_EQ(buildCoreScript(s),
              kHead + "window._quarn.flags={\"alpha\":\"\\u003cx\\u003e\",\"zeta\":1};" + kMiddle +
                  "window._quarn.flags.enableFileDrop=true;"
                  "if(window._quarn&&window._quarn.flags)window._quarn.flags.frameless=true;"
                  "if(window._quarn&&window._quarn.setResizable)window._quarn.setResizable(false);");
}

}  // namespace
}  // namespace ruvo::bridge

/*
 * Holds the table that pairs each object number with a function making its handler, and walks it
 * to fill the dispatcher. One set of sources is passed to every row in turn, so rows share the
 * references in it.
 */
#include "core/page_objects/registration.h"

#include <array>
#include <utility>

#include "core/bridge/call_handler.h"
#include "core/bridge/protocol.h"
#include "core/page_objects/application_object.h"
#include "core/page_objects/browser_object.h"
#include "core/page_objects/clipboard_object.h"
#include "core/page_objects/context_menu_object.h"
#include "core/page_objects/dialog_object.h"
#include "core/page_objects/events_object.h"
#include "core/page_objects/screens_object.h"

namespace ruvo::page_objects {

namespace {

namespace object = bridge::protocol::object;
using Sources = PageObjectSources;

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// each row. The window and system rows move their part out of the sources, so no other row may use
// those parts, and a set of sources serves one pass over the table only.
const std::array kRegistrations{
    PageObjectRegistration{object::kCall,
                           [](Sources& s) { return bridge::makeCallHandler(s.boundMethods, s.callRegistry); }},
    PageObjectRegistration{object::kClipboard, [](Sources& s) { return makeClipboardHandler(s.desktop); }},
    PageObjectRegistration{object::kApplication, [](Sources& s) { return makeApplicationHandler(s.desktop); }},
    PageObjectRegistration{object::kEvents, [](Sources& s) { return makeEventsHandler(s.events); }},
    PageObjectRegistration{object::kContextMenu, [](Sources&) { return makeContextMenuHandler(); }},
    PageObjectRegistration{object::kDialog, [](Sources& s) { return makeDialogHandler(s.desktop); }},
    PageObjectRegistration{object::kWindow, [](Sources& s) { return makeWindowHandler(std::move(s.window)); }},
    PageObjectRegistration{object::kScreens, [](Sources& s) { return makeScreensHandler(s.desktop); }},
    PageObjectRegistration{object::kSystem, [](Sources& s) { return makeSystemHandler(std::move(s.system)); }},
    PageObjectRegistration{object::kBrowser, [](Sources&) { return makeBrowserHandler(); }},
    PageObjectRegistration{object::kCancelCall, [](Sources& s) { return bridge::makeCancelHandler(s.callRegistry); }},
};

}  // namespace

std::span<const PageObjectRegistration> pageObjectRegistrations() {
    // The span points into an array with static storage, so it stays valid after the call.
    return kRegistrations;
}

// Taken by value because rows move parts out of it: the caller's object is left alone unless it
// was itself moved in. The copy ends with this call, but its references name objects that live
// elsewhere, which handlers may go on using.
void registerPageObjects(bridge::RuntimeDispatcher& dispatcher, PageObjectSources sources) {
    dispatcher.setCallAtOnceCheck(bridge::makeCallAtOnceCheck(sources.boundMethods));
    for (const PageObjectRegistration& row : kRegistrations) dispatcher.setHandler(row.object, row.make(sources));
}

}  // namespace ruvo::page_objects

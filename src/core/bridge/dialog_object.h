// The runtime's Dialog object (object 5): the four message dialogs, which answer the label of
// the button chosen, and the file chooser for opening and saving.
//
// The dialog is shown on the GUI thread and the request's own worker task waits for the person's
// answer; the GUI thread never waits, so the page and the shell go on working meanwhile, and
// other requests (other dialogs among them) are served on their own tasks.
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/bridge/desktop.h"
#include "core/bridge/dialog_plan.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::bridge {

// The options of the page, decoded as fixed-shape records; errors are the decoder's.
Result<MessageDialogOptions> decodeMessageOptions(std::string_view raw);
Result<FileChooserRequest> decodeOpenFileOptions(std::string_view raw);
Result<FileChooserRequest> decodeSaveFileOptions(std::string_view raw);

ObjectHandler makeDialogHandler(DialogHost& host);

}  // namespace ruvo::bridge

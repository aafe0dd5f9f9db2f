// The runtime's Dialog object (object 5): the four message dialogs, which answer the label of
// the button chosen, and the file chooser for opening and saving.
//
// The dialog is shown on the GUI thread and the call is answered when the person acts, from the
// dialog's callback: no thread waits for the person, so any number of open dialogs leaves the
// pool free for other requests (a thread per open dialog once ran the pool dry at its cap, and
// the window could no longer even be closed). Only a caller that cannot take a later answer (see
// bridge::CallContext::deferAnswer) has its task wait. The GUI thread never waits. A window shows
// a few message dialogs at once; the rest wait in order (see message_dialog_queue.h).
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/desktop.h"
#include "core/page_objects/dialog_plan.h"

namespace ruvo::page_objects {

// The options of the page, decoded as fixed-shape records; errors are the decoder's.
Result<MessageDialogOptions> decodeMessageOptions(std::string_view raw);
Result<FileChooserRequest> decodeOpenFileOptions(std::string_view raw);
Result<FileChooserRequest> decodeSaveFileOptions(std::string_view raw);

bridge::ObjectHandler makeDialogHandler(DialogHost& host);

}  // namespace ruvo::page_objects

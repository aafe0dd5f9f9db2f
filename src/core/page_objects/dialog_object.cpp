/*
 * Turns a page's dialog calls into plans and chooser requests, and the person's choice into the
 * call's answer. Message dialogs are decoded, planned and shown through one queue, while file
 * choosers go from their decoder straight to the DialogHost. Both paths first ask the context to
 * answer later from the dialog's callback, and only if it cannot do they block on an Answer.
 * Options are decoded before anything is shown, so a malformed call opens no dialog.
 */
#include "core/page_objects/dialog_object.h"

#include <future>
#include <memory>

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"
#include "core/page_objects/message_dialog_queue.h"
#include "core/tasks/worker_pool.h"
#include "core/window/window.h"

namespace ruvo::page_objects {

using bridge::bridgeError;
using bridge::BridgeRequest;
using bridge::CallCompletion;
using bridge::CallValue;
using bridge::FixedShape;
using bridge::NamedArgs;
using bridge::Nothing;
namespace category = bridge::category;

namespace {

namespace m = bridge::protocol::method::dialog;

// Options that are accepted and checked for their type but change nothing on this desktop.
template <class T>
Status ignored(const FixedShape& shape, std::string_view name) {
    T unused{};
    return shape.field(name, unused);
}

// One bad entry fails the whole list. The index goes into the path handed to the entry's reader,
// so the second filter is known as ".Filters[1]".
Result<std::vector<FileFilter>> decodeFilters(const FixedShape& shape) {
    std::vector<json::OrderedJson> raw;
    RUVO_TRY(shape.field("Filters", raw));
    std::vector<FileFilter> filters;
    for (size_t i = 0; i < raw.size(); ++i) {
        auto entry = FixedShape::of(raw[i], "FileFilter", ".Filters[" + std::to_string(i) + "]");
        if (!entry.ok()) return entry.error();
        FileFilter f;
        RUVO_TRY(entry->field("DisplayName", f.displayName));
        RUVO_TRY(entry->field("Pattern", f.pattern));
        filters.push_back(std::move(f));
    }
    return filters;
}

// The flag is read from the raw arguments in a second parse, apart from the checked shape. When no
// boolean is found the dialog counts as attached, so this never fails the call.
bool detachedIn(std::string_view raw) {
    return NamedArgs::parse(raw).boolean("Detached").value_or(false);
}

// Nothing means the dialog stands alone, either because the page asked for that or because there
// is no target window.
std::optional<uint32_t> attachment(bool detached, const std::shared_ptr<Window>& target) {
    if (detached || !target) return std::nullopt;
    return target->id();
}

// Waits on the request's own task for an answer that the GUI thread delivers once: only where
// the call cannot be answered later (see bridge::CallContext::deferAnswer), since every such wait holds
// a worker thread for as long as the person takes.
template <class T>
class Answer {
public:
    std::function<void(T)> deliver() {
        // The closure shares ownership of the state, so it stays valid even if it outlives the
        // Answer. A second call is dropped by call_once; without that, set_value would throw on a
        // promise already fulfilled.
        return [state = state_](T value) {
            std::call_once(state->once, [&] { state->promise.set_value(std::move(value)); });
        };
    }
    // Call this at most once, since a promise gives out its future only once, and never on the GUI
    // thread, which has to deliver the value. The Answer itself keeps the promise alive, so
    // dropping the callback uncalled does not end the wait.
    T wait() {
        // The person may take minutes; other calls go on being served meanwhile.
        WorkerPool::WaitingScope waiting;
        return state_->promise.get_future().get();
    }

private:
    // Neither member can be copied, while a std::function needs a copyable closure; hence the
    // shared state.
    struct State {
        std::once_flag once;
        std::promise<T> promise;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

Result<CallValue> messageDialog(bridge::CallContext& ctx, MessageDialogQueue& dialogs, MessageKind kind,
                                const BridgeRequest& req, const std::shared_ptr<Window>& target) {
    auto options = decodeMessageOptions(req.args);
    if (!options.ok()) return bridgeError(category::kDialog, "error parsing dialog options", options.error());
    // The plan is shared because the deferred callback needs it after this function has returned,
    // to turn the chosen button's index into the answer.
    auto plan = std::make_shared<const MessageDialogPlan>(planMessageDialog(kind, *options));
    // Unlike the attachment, this id is passed on for a detached dialog too, so the queue still
    // knows which window asked. 0 stands for no target.
    const uint32_t window = target ? target->id() : 0;
    // The person may take minutes, and a page may open hundreds of dialogs: the call is
    // answered from the dialog's own callback, with no thread waiting for it, and the dialogs
    // past the first few of the window wait their turn as records.
    if (CallCompletion complete = ctx.deferAnswer()) {
        dialogs.show(plan, attachment(options->detached, target), window,
                     [plan, complete = std::move(complete)](std::optional<size_t> chosen) {
                         complete(CallValue(messageDialogAnswer(*plan, chosen)));
                     });
        // The person's choice reaches the page through the completion; this value only ends the
        // handler.
        return CallValue(Nothing{});
    }
    // The context cannot answer later, so this thread waits for the choice.
    Answer<std::optional<size_t>> chosen;
    dialogs.show(plan, attachment(options->detached, target), window, chosen.deliver());
    return CallValue(messageDialogAnswer(*plan, chosen.wait()));
}

// The form of the answer depends on the request, not on how many paths came back. With multiple
// selection, one path gives an array of one and a cancelled chooser gives null; with single
// selection, they give a plain string and an empty string.
CallValue chosenFiles(bool multiple, std::vector<std::string> paths) {
    if (multiple) {
        if (paths.empty()) return {json::OrderedJson(nullptr)};
        json::OrderedJson out = json::OrderedJson::array();
        for (auto& p : paths) out.push_back(std::move(p));
        return {std::move(out)};
    }
    return {paths.empty() ? std::string() : paths.front()};
}

// Takes the decoder's result as it is, so that a failed decode of either file call is reported in
// one place.
Result<CallValue> fileChooser(bridge::CallContext& ctx, DialogHost& host, const Result<FileChooserRequest>& request,
                              const std::shared_ptr<Window>& target) {
    if (!request.ok()) return bridgeError(category::kDialog, "error parsing dialog options", request.error());
    // As for message dialogs: no thread waits while the chooser is open.
    if (CallCompletion complete = ctx.deferAnswer()) {
        // Only the multiple flag is copied into the callback. The request is a reference to the
        // caller's temporary, which is gone by the time a deferred answer arrives.
        host.chooseFiles(*request, attachment(request->detached, target),
                         [multiple = request->multiple, complete = std::move(complete)](
                             std::vector<std::string> paths) { complete(chosenFiles(multiple, std::move(paths))); });
        return CallValue(Nothing{});
    }
    Answer<std::vector<std::string>> chosen;
    host.chooseFiles(*request, attachment(request->detached, target), chosen.deliver());
    return chosenFiles(request->multiple, chosen.wait());
}

}  // namespace

// The order of the reads decides which error a page sees when several fields are wrong.
Result<MessageDialogOptions> decodeMessageOptions(std::string_view raw) {
    auto shape = FixedShape::parse(raw, "MessageDialogOptions");
    if (!shape.ok()) return shape.error();
    MessageDialogOptions out;
    RUVO_TRY(shape->field("Title", out.title));
    RUVO_TRY(shape->field("Message", out.message));
    RUVO_TRY(shape->field("Icon", out.icon));
    RUVO_TRY(ignored<int64_t>(*shape, "DialogType"));
    std::vector<json::OrderedJson> buttons;
    RUVO_TRY(shape->field("Buttons", buttons));
    // Buttons keep the page's order, and one bad entry refuses the whole dialog.
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto entry = FixedShape::of(buttons[i], "Button", ".Buttons[" + std::to_string(i) + "]");
        if (!entry.ok()) return entry.error();
        DialogButton b;
        RUVO_TRY(entry->field("Label", b.label));
        RUVO_TRY(entry->field("IsCancel", b.isCancel));
        RUVO_TRY(entry->field("IsDefault", b.isDefault));
        out.buttons.push_back(std::move(b));
    }
    out.detached = detachedIn(raw);
    return out;
}

Result<FileChooserRequest> decodeOpenFileOptions(std::string_view raw) {
    auto shape = FixedShape::parse(raw, "OpenFileDialogOptions");
    if (!shape.ok()) return shape.error();
    FileChooserRequest out;
    RUVO_TRY(shape->field("CanChooseDirectories", out.folders));
    RUVO_TRY(shape->field("AllowsMultipleSelection", out.multiple));
    // CanChooseFiles is among the options without effect, so CanChooseDirectories alone sets
    // whether folders are chosen.
    for (const char* name :
         {"CanChooseFiles", "CanCreateDirectories", "ShowHiddenFiles", "ResolvesAliases", "HideExtension",
          "CanSelectHiddenExtension", "TreatsFilePackagesAsDirectories", "AllowsOtherFileTypes"}) {
        RUVO_TRY(ignored<bool>(*shape, name));
    }
    auto filters = decodeFilters(*shape);
    if (!filters.ok()) return filters.error();
    out.filters = std::move(*filters);
    RUVO_TRY(shape->field("Title", out.title));
    RUVO_TRY(ignored<std::string>(*shape, "Message"));
    RUVO_TRY(shape->field("ButtonText", out.acceptLabel));
    RUVO_TRY(shape->field("Directory", out.folder));
    // The underscore marks the next letter as the keyboard mnemonic in GTK labels. The default is
    // filled in after the read, so an empty text from the page gets it too.
    if (out.acceptLabel.empty()) out.acceptLabel = "_Open";
    out.detached = detachedIn(raw);
    return out;
}

Result<FileChooserRequest> decodeSaveFileOptions(std::string_view raw) {
    auto shape = FixedShape::parse(raw, "SaveFileDialogOptions");
    if (!shape.ok()) return shape.error();
    FileChooserRequest out;
    // This flag tells the host to save rather than open. The multiple flag is not set here and
    // keeps its default.
    out.save = true;
    for (const char* name : {"CanCreateDirectories", "ShowHiddenFiles", "CanSelectHiddenExtension",
                             "AllowOtherFileTypes", "HideExtension", "TreatsFilePackagesAsDirectories"}) {
        RUVO_TRY(ignored<bool>(*shape, name));
    }
    RUVO_TRY(shape->field("Title", out.title));
    RUVO_TRY(ignored<std::string>(*shape, "Message"));
    RUVO_TRY(shape->field("Directory", out.folder));
    RUVO_TRY(ignored<std::string>(*shape, "Filename"));
    RUVO_TRY(shape->field("ButtonText", out.acceptLabel));
    auto filters = decodeFilters(*shape);
    if (!filters.ok()) return filters.error();
    out.filters = std::move(*filters);
    if (out.acceptLabel.empty()) out.acceptLabel = "_Save";
    out.detached = detachedIn(raw);
    return out;
}

bridge::ObjectHandler makeDialogHandler(DialogHost& host) {
    // Copies of the handler share this one queue, so the dialogs waiting for a window are counted
    // together whichever copy takes the call.
    auto dialogs = std::make_shared<MessageDialogQueue>(host);
    // The host is held by reference and must outlive the handler.
    return [&host, dialogs](bridge::CallContext& ctx, const BridgeRequest& req,
                            const std::shared_ptr<Window>& target) -> Result<CallValue> {
        switch (req.method) {
            case m::kInfo:
                return messageDialog(ctx, *dialogs, MessageKind::Info, req, target);
            case m::kWarning:
                return messageDialog(ctx, *dialogs, MessageKind::Warning, req, target);
            case m::kError:
                return messageDialog(ctx, *dialogs, MessageKind::Error, req, target);
            case m::kQuestion:
                return messageDialog(ctx, *dialogs, MessageKind::Question, req, target);
            case m::kOpenFile:
                // A failed decode is passed along too; fileChooser turns it into the error before
                // it touches the host.
                return fileChooser(ctx, host, decodeOpenFileOptions(req.args), target);
            case m::kSaveFile:
                return fileChooser(ctx, host, decodeSaveFileOptions(req.args), target);
            default:
                return bridge::protocol::unknownMethod(bridge::protocol::object::kDialog, req.method);
        }
    };
}

}  // namespace ruvo::page_objects

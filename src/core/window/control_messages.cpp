/*
 * Turns one posted string into at most one action on the ControlTarget, keeping no state between
 * messages. handleControlMessage picks a branch by whole text or prefix, and the branch checks
 * window state and syntax before it calls the target. Region lists take the longest path: JSON is
 * decoded entry by entry, then each entry is checked, and the usable ones are handed over
 * together. What goes wrong on the way ends in report() as a log line, not as a result for the
 * caller.
 */
#include "core/window/control_messages.h"

#include <array>
#include <limits>
#include <utility>

#include "core/base/text.h"
#include "core/json/classic_json.h"
#include "core/log/quote.h"

namespace ruvo {

namespace {

// The closing colon is part of each prefix: the region and emit handlers cut off exactly this many
// characters, so what remains is the bare payload.
constexpr std::string_view kPrefix = "quarn:";
constexpr std::string_view kResizePrefix = "quarn:resize:";
constexpr std::string_view kRegionPrefix = "quarn:non-client-region:";
constexpr std::string_view kEmitPrefix = "quarn:event:emit:";

// Every complaint names the window, because a page cannot be told and the log is the only
// place a developer of the server UI will look.
void report(log::Logger& log, ControlTarget& target, std::string_view text) {
    log.error("in window '" + target.windowName() + "': " + std::string(text));
}

// Keeps empty pieces and returns at least one part: "a::b" gives "a", "", "b". The parts are views
// into `text` and must not outlive it.
std::vector<std::string_view> splitColon(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(':', start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

void handleResize(ControlTarget& target, std::string_view message, log::Logger& log) {
    // A resize asked for in fullscreen is dropped silently, before the message is even checked for
    // form.
    if (target.isFullscreen()) return;
    const auto parts = splitColon(message);
    // "quarn:resize:n-resize" splits into three parts, while "quarn:resize:n-resize:x" gives four
    // and stops here. A missing edge still counts as an empty third part, so "quarn:resize:" is
    // reported as an unknown border instead.
    if (parts.size() != 3) {
        report(log, target, "unknown message returned from dispatcher: " + log::pageText(message));
        return;
    }
    const std::string_view edge = parts[2];
    if (!resizeEdgeByName(edge)) {
        report(log, target, "unknown resize border: " + log::pageText(edge));
        return;
    }
    if (auto started = target.startResize(edge); !started) report(log, target, started.error().text());
}

// Bad entries are logged one by one through the callback, and the rest still reach the target. If
// the document as a whole fails, setNonClientRegions is not called at all; an empty list does call
// it, with an empty vector.
void handleRegions(ControlTarget& target, std::string_view message, log::Logger& log) {
    auto regions = parseNonClientRegions(message.substr(kRegionPrefix.size()), [&](size_t index, const Error& why) {
        report(log, target, "region " + std::to_string(index) + ": " + why.text());
    });
    if (!regions) {
        report(log, target, "failed to parse non-client regions: " + regions.error().text());
        return;
    }
    target.setNonClientRegions(std::move(*regions));
}

void handleEmit(ControlTarget& target, std::string_view message, log::Logger& log) {
    if (!target.allowSimpleEventEmit()) {
        report(
            log, target,
            "quarn:event:emit received but AllowSimpleEventEmit is not set on this window: " + log::pageText(message));
        return;
    }
    // Everything after the prefix is the name, further colons included: "quarn:event:emit:a:b"
    // emits "a:b".
    const std::string_view name = message.substr(kEmitPrefix.size());
    if (name.empty()) {
        report(log, target, "empty event name in quarn:event:emit");
        return;
    }
    target.emitEvent(std::string(name));
}

// Reads one integer coordinate; absent and null read as 0, as a zero-initialised record would.
Result<int64_t> coordinate(const json::OrderedJson& region, std::string_view key) {
    const json::OrderedJson* value = json::findKey(region, key);
    if (value == nullptr || value->is_null()) return int64_t{0};
    if (value->is_number_integer()) {
        // A JSON integer may be stored unsigned and exceed int64_t. 9223372036854775807 still
        // passes; one more would turn negative in the conversion below, so it is refused here.
        if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            return Error("field " + log::quote(key) + " out of range");
        }
        return value->get<int64_t>();
    }
    return Error("field " + log::quote(key) + ": cannot read " + std::string(value->type_name()) + " as an integer");
}

// The kind stays apart from rect.kind, which is empty until checkRegion fills it, so a complaint
// can quote the page's own spelling.
struct Decoded {
    std::string kind;  // as the page wrote it
    NonClientRegion rect;
};

// Checks only types, not values. A null entry decodes to the defaults, an all-zero rectangle,
// which checkRegion then turns down as a single bad region instead of failing the whole document.
Result<Decoded> decodeRegion(const json::OrderedJson& item) {
    Decoded out;
    if (item.is_null()) return out;
    if (!item.is_object()) return Error("cannot read " + std::string(item.type_name()) + " as a region object");
    if (const auto* kind = json::findKey(item, "kind"); kind != nullptr && !kind->is_null()) {
        if (!kind->is_string())
            return Error("field \"kind\": cannot read " + std::string(kind->type_name()) + " as a text");
        out.kind = kind->get<std::string>();
    }
    // Pairs each JSON key with the field it fills, so the loop stops at the first bad coordinate
    // in this order.
    const std::array<std::pair<std::string_view, int64_t*>, 4> fields{
        {{"left", &out.rect.left}, {"top", &out.rect.top}, {"right", &out.rect.right}, {"bottom", &out.rect.bottom}}};
    for (const auto& [key, slot] : fields) {
        auto value = coordinate(item, key);
        if (!value) return value.error();
        *slot = *value;
    }
    return out;
}

// Needs positive width and height: left 0, right 100, top 0, bottom 30 passes, left equal to right
// does not, and negative coordinates are allowed. Kinds match in any ASCII case, so "Close" is
// stored as "close"; an absent kind is empty and therefore unknown. The rectangle is tested first,
// so a region wrong in both ways is reported for its rectangle.
Status checkRegion(Decoded& region) {
    const NonClientRegion& r = region.rect;
    if (!(r.left < r.right) || !(r.top < r.bottom)) return Error("invalid rectangle");
    std::string kind = text::asciiLower(region.kind);
    if (kind != "caption" && kind != "close" && kind != "maximize" && kind != "minimize") {
        return Error("unknown region kind " + log::pageText(region.kind));
    }
    region.rect.kind = std::move(kind);
    return {};
}

}  // namespace

// The match is exact and case-sensitive, unlike that of region kinds.
std::optional<ResizeEdge> resizeEdgeByName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ResizeEdge>, 8> kEdges{{
        {"nw-resize", ResizeEdge::NorthWest},
        {"n-resize", ResizeEdge::North},
        {"ne-resize", ResizeEdge::NorthEast},
        {"w-resize", ResizeEdge::West},
        {"e-resize", ResizeEdge::East},
        {"sw-resize", ResizeEdge::SouthWest},
        {"s-resize", ResizeEdge::South},
        {"se-resize", ResizeEdge::SouthEast},
    }};
    for (const auto& [edgeName, edge] : kEdges) {
        if (edgeName == name) return edge;
    }
    return std::nullopt;
}

Result<std::vector<NonClientRegion>> parseNonClientRegions(
    std::string_view text, const std::function<void(size_t index, const Error& why)>& rejected) {
    auto doc = json::parse(text);
    // The parser's complaint quotes what it last read, which is the page's and can be long.
    if (!doc) return Error(log::pageText(doc.error().text()));
    // A null document, like a missing or null "regions" field below, means no regions and is not
    // an error.
    if (doc->is_null()) return std::vector<NonClientRegion>{};
    if (!doc->is_object()) return Error("cannot read " + std::string(doc->type_name()) + " as a regions object");
    const json::OrderedJson* list = json::findKey(*doc, "regions");
    if (list == nullptr || list->is_null()) return std::vector<NonClientRegion>{};
    if (!list->is_array())
        return Error("field \"regions\": cannot read " + std::string(list->type_name()) + " as a list");

    // Every entry must decode before any is checked: a document of the wrong shape is a parse
    // failure as a whole, while a well-formed but unusable region is only skipped.
    std::vector<Decoded> decoded;
    decoded.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        auto region = decodeRegion((*list)[i]);
        if (!region) return Error::wrap("region " + std::to_string(i) + ": ", region.error());
        decoded.push_back(std::move(*region));
    }
    std::vector<NonClientRegion> accepted;
    // `i` is the position in the page's list, not in the result: if entry 1 of three fails,
    // rejected gets 1 and the result holds entries 0 and 2 in their order.
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (auto ok = checkRegion(decoded[i]); !ok) {
            if (rejected) rejected(i, ok.error());
            continue;
        }
        accepted.push_back(std::move(decoded[i].rect));
    }
    return accepted;
}

void handleControlMessage(ControlTarget& target, std::string_view message, log::Logger& log) {
    // Other messages belong to a raw-message handler; this program sets none.
    if (!message.starts_with(kPrefix)) return;
    // Built only when debug lines are written: a page can post thousands of messages a second.
    if constexpr (log::kThreshold <= log::Level::Debug)
        log.debug("control message", {{"message", log::PageText{std::string(message)}}});

    // Drag messages are compared whole, so "quarn:drag" does not swallow "quarn:drag:doubleclick",
    // and any other "quarn:drag:" text ends in the unknown-message report.
    if (message == kRuntimeReadyMessage) {
        target.runtimeReady();
    } else if (message == "quarn:drag") {
        if (target.isFullscreen()) return;
        if (auto started = target.startDrag(); !started) {
            report(log, target, "failed to start drag: " + started.error().text());
        }
    } else if (message == "quarn:drag:doubleclick") {
        // A double click on a drag area maximises on other systems; the desktop's own title
        // bar handling does that on Linux, so only the state is looked at.
        (void)target.isFullscreen();
    } else if (message.starts_with(kResizePrefix)) {
        handleResize(target, message, log);
    } else if (message.starts_with(kRegionPrefix)) {
        handleRegions(target, message, log);
    } else if (message.starts_with(kEmitPrefix)) {
        handleEmit(target, message, log);
    } else {
        report(log, target, "unknown message sent via 'invoke' on frontend: " + log::pageText(message));
    }
}

}  // namespace ruvo

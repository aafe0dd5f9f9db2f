#include "ui/webview/scheme_response.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "core/base/glib_ptr.h"
#include "core/base/large_buffers.h"
#include "core/tasks/gui_thread.h"
#include "ui/webview/open_requests.h"

namespace ruvo::webview {

namespace {

constexpr const char* kErrorDomain = "quarn-webview-assetserver";

struct SoupHeadersDeleter {
    void operator()(SoupMessageHeaders* h) const { soup_message_headers_unref(h); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersDeleter>;

// The response length the engine is told: Content-Length when positive, else unknown.
gint64 announcedLength(const http::Headers& headers) {
    const auto text = headers.get("Content-Length");
    if (!text || text->empty()) return -1;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0) return -1;
    return value;
}

// Builds the engine's response around `stream` and finishes the request with it. GUI thread
// only.
void answerEngine(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
                  const http::Headers& headers) {
    if (!takeOpen(request)) return;  // failed at shutdown already
    auto response = adoptGRef(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                          soup_status_get_phrase(static_cast<guint>(status)));
    if (auto type = headers.get("Content-Type")) {
        webkit_uri_scheme_response_set_content_type(response.get(), type->c_str());
    }
    // The content type field alone is not what the page sees: fetch() reads the header set,
    // and the CORS answer headers must reach the engine too. So every header goes through.
    SoupHeadersPtr all(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : headers.all()) soup_message_headers_append(all.get(), name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), all.release());  // transfer full
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void failEngine(WebKitURISchemeRequest* request, int error) {
    if (!takeOpen(request)) return;  // failed at shutdown already
    GErrorHolder failure;
    *failure.out() =
        g_error_new(g_quark_from_static_string(kErrorDomain), 500, "unable to open pipe: %s", g_strerror(error));
    webkit_uri_scheme_request_finish_error(request, failure.get());
}

// When the engine gives up on a request (the page navigated away, fetch was aborted) it closes
// the read end, and a write would raise SIGPIPE and end the process. The signal is blocked
// around our writes so they fail with EPIPE instead, and one left pending is taken back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeGuard() {
        if (brokePipe_) {
            const timespec noWait{};
            sigtimedwait(&pipeOnly_, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    void brokePipe() { brokePipe_ = true; }

private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
    bool brokePipe_ = false;
};

// The free function of an answer's GBytes: the engine has read the body. A large one's buffer
// then serves the next large call.
void releaseHeldBody(gpointer data) {
    std::unique_ptr<std::shared_ptr<std::string>> held(static_cast<std::shared_ptr<std::string>*>(data));
    if (held->use_count() == 1) large_buffers::giveBack(std::move(**held));
}

}  // namespace

void answerWhole(WebKitURISchemeRequest* request, int status, const http::Headers& headers, std::string body) {
    gint64 length = announcedLength(headers);
    // The stream reads the string in place; the GBytes keeps it alive until then.
    auto* keep = new std::shared_ptr<std::string>(std::make_shared<std::string>(std::move(body)));
    if (length < 0) length = static_cast<gint64>((*keep)->size());
    GBytesPtr bytes(g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(), releaseHeldBody, keep));
    auto stream = adoptGRef(g_memory_input_stream_new_from_bytes(bytes.get()));
    answerEngine(request, stream.get(), length, status, headers);
}

SchemeResponseWriter::SchemeResponseWriter(GRef<WebKitURISchemeRequest> request) : request_(std::move(request)) {}

SchemeResponseWriter::~SchemeResponseWriter() {
    if (writeFd_ >= 0) ::close(writeFd_);
    // Normally finish() has handed the request over; this is for a writer abandoned before.
    if (request_) postToGuiThread([request = std::move(request_)]() mutable { request.reset(); });
}

void SchemeResponseWriter::setStatus(int status) {
    if (status_ != 0 || finished_) return;
    // The engine cannot carry a status outside the three digits of HTTP.
    status_ = (status < 100 || status > 999) ? 500 : status;
}

Status SchemeResponseWriter::startStreaming() {
    streaming_ = true;
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        const int error = errno;
        held_.clear();
        postToGuiThread([request = std::move(request_), error]() mutable {
            failEngine(request.get(), error);
            request.reset();
        });
        return {};
    }
    writeFd_ = fds[1];
    // Posted, not waited for: the body is written into the pipe meanwhile, and the engine reads
    // it once the response is in place.
    postToGuiThread([request = request_, readFd = fds[0], status = status_, headers = headers_]() mutable {
        auto stream = adoptGRef(g_unix_input_stream_new(readFd, TRUE));  // the stream owns readFd
        answerEngine(request.get(), stream.get(), announcedLength(headers), status, headers);
        request.reset();
    });
    std::string held = std::move(held_);
    held_.clear();
    return writePipe(held);
}

Status SchemeResponseWriter::write(std::string_view bytes) {
    if (finished_) return Error("response has been finished");
    if (status_ == 0) setStatus(200);
    if (!streaming_) {
        // The GUI thread holds every answer it writes (a request served in the engine's
        // callback): only it drains the pipe, so a full pipe would wait on itself.
        if (held_.size() + bytes.size() <= kInMemoryLimit || onGuiThread()) {
            held_.append(bytes);
            return {};
        }
        if (Status started = startStreaming(); !started.ok()) return started;
    }
    return writePipe(bytes);
}

Status SchemeResponseWriter::writeOwned(std::string bytes) {
    if (finished_) return Error("response has been finished");
    if (status_ == 0) setStatus(200);
    if (!streaming_ && held_.empty()) {
        held_ = std::move(bytes);
        return {};
    }
    return write(bytes);
}

Status SchemeResponseWriter::writePipe(std::string_view bytes) {
    if (writeFd_ < 0) return {};  // the request already failed at the engine; nothing reads

    // Blocking writes, on the serving task: a full pipe waits for the engine to read, which it
    // does on the GUI thread.
    SigpipeGuard guard;
    while (!bytes.empty()) {
        const ssize_t n = ::write(writeFd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (error == EPIPE) guard.brokePipe();
            return Error::fromErrno(std::string("write response body: ") + g_strerror(error), error);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Status SchemeResponseWriter::finish() {
    if (finished_) return {};
    if (status_ == 0) setStatus(501);
    finished_ = true;
    if (!streaming_) {
        // Complete: handed over from memory, with its length known.
        postToGuiThread([request = std::move(request_), body = std::move(held_), status = status_,
                         headers = std::move(headers_)]() mutable {
            answerWhole(request.get(), status, headers, std::move(body));
            request.reset();
        });
        return {};
    }
    if (writeFd_ < 0) return {};
    // Closing the write end is what tells the engine the body is complete.
    const int fd = writeFd_;
    writeFd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        return Error::fromErrno(std::string("close response body: ") + g_strerror(error), error);
    }
    return {};
}

}  // namespace ruvo::webview

#include "ui/webview/scheme_response.h"

#include <fcntl.h>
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

#include "core/app/gui_thread.h"
#include "core/base/glib_ptr.h"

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

// Builds the engine's response around the pipe's read end and finishes the request with it.
// GUI thread only.
void answerEngine(WebKitURISchemeRequest* request, int readFd, int status, const http::Headers& headers) {
    auto stream = adoptGRef(g_unix_input_stream_new(readFd, TRUE));  // the stream owns readFd
    auto response = adoptGRef(webkit_uri_scheme_response_new(stream.get(), announcedLength(headers)));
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

}  // namespace

SchemeResponseWriter::SchemeResponseWriter(WebKitURISchemeRequest* request) : request_(request) {}

SchemeResponseWriter::~SchemeResponseWriter() {
    if (writeFd_ >= 0) ::close(writeFd_);
}

void SchemeResponseWriter::setStatus(int status) {
    if (status_ != 0 || finished_) return;
    // The engine cannot carry a status outside the three digits of HTTP.
    status_ = (status < 100 || status > 999) ? 500 : status;

    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        const int error = errno;
        runOnGuiThread([&] { failEngine(request_, error); });
        return;
    }
    writeFd_ = fds[1];
    runOnGuiThread([&] { answerEngine(request_, fds[0], status_, headers_); });
}

Status SchemeResponseWriter::write(std::string_view bytes) {
    if (finished_) return Error("response has been finished");
    if (status_ == 0) setStatus(200);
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

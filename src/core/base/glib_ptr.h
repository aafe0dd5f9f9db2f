// Owning smart pointers for GLib and GObject resources, so that no code path frees by hand.
//
//   GRef<GDBusConnection> c = adoptGRef(g_bus_get_sync(...));   // takes over a full reference
//   GRef<GtkWidget> w = GRef<GtkWidget>::refSink(gtk_window_new());  // sinks a floating one
//   GUnique<char> s(g_strdup("x"));                              // g_free on scope exit
//   GErrorHolder err; f(..., err.out()); if (err) ... err->message
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/error.h"

namespace ruvo {

template <class T>
class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) {}  // implicit, so that `return nullptr;` reads as for a pointer
    GRef(const GRef& o) : p_(o.p_) {
        if (p_) g_object_ref(p_);
    }
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(const GRef& o) {
        GRef(o).swap(*this);
        return *this;
    }
    GRef& operator=(GRef&& o) noexcept {
        GRef(std::move(o)).swap(*this);
        return *this;
    }
    ~GRef() {
        if (p_) g_object_unref(p_);
    }

    // Takes over a reference the caller already owns.
    static GRef adopt(T* p) {
        GRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of our own.
    static GRef retain(T* p) {
        if (p) g_object_ref(p);
        return adopt(p);
    }
    // Sinks a floating reference (or adds one when it is not floating).
    static GRef refSink(T* p) {
        if (p) g_object_ref_sink(p);
        return adopt(p);
    }

    [[nodiscard]] T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives the reference away to a C API that takes ownership.
    T* leak() { return std::exchange(p_, nullptr); }
    void reset() { GRef().swap(*this); }
    void swap(GRef& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

template <class T>
GRef<T> adoptGRef(T* p) {
    return GRef<T>::adopt(p);
}

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
template <class T>
using GUnique = std::unique_ptr<T, GFreeDeleter>;

struct GStrvDeleter {
    void operator()(char** p) const { g_strfreev(p); }
};
using GStrv = std::unique_ptr<char*, GStrvDeleter>;

struct GVariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GUriDeleter {
    void operator()(GUri* u) const { g_uri_unref(u); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

struct GMainLoopDeleter {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;

// Out-parameter holder for GError.
// The GLib domain and code of an error that came from a GError.
struct GErrorDetail : ErrorDetail {
    GErrorDetail(std::string d, int c) : domain(std::move(d)), code(c) {}
    std::string domain;  // the quark's text, e.g. "g-io-error-quark"
    int code = 0;
};

class GErrorHolder {
public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() {
        if (e_) g_error_free(e_);
    }
    GError** out() {
        if (e_) {
            g_error_free(e_);
            e_ = nullptr;
        }
        return &e_;
    }
    [[nodiscard]] GError* get() const { return e_; }
    GError* operator->() const { return e_; }
    explicit operator bool() const { return e_ != nullptr; }
    [[nodiscard]] const char* message() const { return e_ ? e_->message : ""; }
    // The error as a value: `context` followed by the message, with the GLib domain and code
    // kept as a GErrorDetail so that callers can still tell, say, a cancellation apart.
    [[nodiscard]] Error toError(std::string_view context = {}) const;

private:
    GError* e_ = nullptr;
};

inline Error GErrorHolder::toError(std::string_view context) const {
    Error error(std::string(context) + message());
    if (e_ == nullptr) return error;
    return error.withDetail(std::make_shared<GErrorDetail>(g_quark_to_string(e_->domain), e_->code));
}

}  // namespace ruvo

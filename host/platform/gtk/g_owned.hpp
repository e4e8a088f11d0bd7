#pragma once

#include <glib-object.h>

#include <memory>

namespace talvek {

// Releases an object with the function GLib or WebKitGTK pairs with its constructor.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* object) const noexcept {
        Release(object);
    }
};

// Owns one reference (or one allocation) of a GLib-family value: a GObject by default, or
// anything released by the function given.
template <typename T, auto Release = &g_object_unref>
using GOwned = std::unique_ptr<T, ReleaseWith<Release>>;

// A string GLib allocated.
using GText = GOwned<char, &g_free>;
// An error a GLib call reported; declare the raw pointer for the call, then adopt it.
using GErrorOwned = GOwned<GError, &g_error_free>;

}  // namespace talvek

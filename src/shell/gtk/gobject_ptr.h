// Owning pointers for GLib, GDK and cairo objects, so that no unref is written by hand.
#pragma once

#include <memory>

#include <cairo.h>
#include <gdk/gdk.h>
#include <glib-object.h>

namespace shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own (sinking a floating one).
template <class T>
GObjectPtr<T> take_reference(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

struct GdkEventFree {
    void operator()(GdkEvent* event) const {
        if (event)
            gdk_event_free(event);
    }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error)
            g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct CairoRegionDestroy {
    void operator()(cairo_region_t* region) const {
        if (region)
            cairo_region_destroy(region);
    }
};
using CairoRegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDestroy>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes)
            g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// A list whose elements are not owned: only the list itself is freed.
struct GListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
using GListPtr = std::unique_ptr<GList, GListFree>;

}  // namespace shell::gtk

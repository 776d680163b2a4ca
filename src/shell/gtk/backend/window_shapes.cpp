// Page windows cut to what their pages draw while the screen has no compositor.
#include "shell/gtk/backend/window_shapes.h"

#include "shell/gtk/backend/drawn_region.h"
#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/backend/x_shape.h"

namespace shell::gtk {

namespace {

void on_composited_changed(GdkScreen*, gpointer data) {
    static_cast<WindowShapes*>(data)->composited_changed();
}

std::string argument_text(const CommandMessage& message, std::string_view key,
                          const std::string& problem) {
    return "invalid args `" + std::string(key) + "` for command `" + message.name() +
           "`: " + problem;
}

}  // namespace

WindowShapes::~WindowShapes() {
    if (watched_)
        g_signal_handlers_disconnect_by_data(watched_, this);
}

void WindowShapes::watch() {
    if (watched_)
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    watched_ = gdk_display_get_default_screen(display);
    composited_ = gdk_screen_is_composited(watched_);
    g_signal_connect(watched_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

void WindowShapes::window_made(PageWindow&) {
    // The window stays whole until its page reports: what the engine paints while a cut hides
    // it, it does not paint again when the cut lets it show (it repaints only what changes).
    watch();
}

Result<Json> WindowShapes::set_drawn(PageWindow& window, const CommandMessage& message) {
    const Json& arguments = message.arguments();
    if (!arguments.is_object())
        return fail("command `" + message.name() + "`: expected an object {pet, boxes}");
    // Both parts are read before either is kept, so a bad report changes nothing.
    CairoRegionPtr pet;
    CairoRegionPtr boxes;
    if (auto it = arguments.find("pet"); it != arguments.end()) {
        auto made = region_from_cells(*it);
        if (!made)
            return fail(argument_text(message, "pet", made.error()));
        pet.reset(made->release());
    }
    if (auto it = arguments.find("boxes"); it != arguments.end()) {
        auto made = region_from_boxes(*it);
        if (!made)
            return fail(argument_text(message, "boxes", made.error()));
        boxes.reset(made->release());
    }
    if (pet)
        window.drawn.pet = std::move(pet);
    if (boxes)
        window.drawn.boxes = std::move(boxes);
    watch();
    apply(window);
    return Json(window.drawn.shaped);
}

void WindowShapes::composited_changed() {
    composited_ = watched_ && gdk_screen_is_composited(watched_);
    backend_.windows().for_each_window([this](PageWindow& window) { apply(window); });
}

void WindowShapes::apply(PageWindow& window) {
    GdkWindow* native = gtk_widget_get_window(window.window);
    if (!native)
        return;
    // Only a transparent window has pixels that would show black.
    if (composited_ || !window.description.transparent) {
        // A window that was never cut asks nothing of the X server.
        if (window.drawn.shaped)
            set_bounding_shape(native, nullptr);
        window.drawn.shaped = false;
        return;
    }
    CairoRegionPtr shape(cairo_region_create());
    if (window.drawn.pet)
        cairo_region_union(shape.get(), window.drawn.pet.get());
    if (window.drawn.boxes)
        cairo_region_union(shape.get(), window.drawn.boxes.get());
    set_bounding_shape(native, shape.get());
    window.drawn.shaped = true;
}

}  // namespace shell::gtk

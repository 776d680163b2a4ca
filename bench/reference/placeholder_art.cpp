/*
 * Draws placeholder pet layers with cairo and returns them as PNG bytes in a string. Each call
 * paints a fresh 520 x 520 ARGB surface. The body gets a blue outlined ellipse low in the picture,
 * and a head gets a pink one higher up with a face picked by the layer's digit. The PNG writer
 * pushes its output through append_bytes into the returned string.
 */
#include "placeholder_art.h"

#include <memory>
#include <numbers>

#include <cairo.h>

namespace reference {
namespace {

// Deleters that let unique_ptr release the cairo surface and context on every return path.
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The closure must be the std::string passed to cairo_surface_write_to_png_stream; each chunk is
// appended in order.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void outlined_ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double r, double g,
                      double b) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    // Restoring before the fill and stroke keeps the scale on the path only, so the 8-unit outline
    // is not stretched by rx and ry.
    cairo_restore(cr);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.14, 0.13, 0.23);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
}

// Eyes open, squeezed, closed or smiling, one face per head layer.
void face(cairo_t* cr, char kind) {
    cairo_set_source_rgb(cr, 0.14, 0.13, 0.23);
    cairo_set_line_width(cr, 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (double x : {210.0, 310.0}) {
        // '1' draws filled dots, '2' slanted strokes, '3' flat strokes, and any other digit draws
        // the upper half of a circle from pi to 2 pi.
        switch (kind) {
            case '1':
                cairo_arc(cr, x, 200, 16, 0, 2 * std::numbers::pi);
                cairo_fill(cr);
                break;
            case '2':
                cairo_move_to(cr, x - 16, 190);
                cairo_line_to(cr, x + 16, 205);
                cairo_stroke(cr);
                break;
            case '3':
                cairo_move_to(cr, x - 18, 202);
                cairo_line_to(cr, x + 18, 202);
                cairo_stroke(cr);
                break;
            default:
                cairo_arc(cr, x, 210, 16, std::numbers::pi, 2 * std::numbers::pi);
                cairo_stroke(cr);
        }
    }
}

}  // namespace

std::string placeholder_png(std::string_view layer) {
    const bool body = layer == "body";
    // Only "head1" to "head4" pass; "head", "head0" and "head5" all give an empty string.
    const bool head =
        layer.size() == 5 && layer.starts_with("head") && layer[4] >= '1' && layer[4] <= '4';
    if (!body && !head)
        return {};
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 520, 520));
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    if (body) {
        outlined_ellipse(cr.get(), 260, 400, 150, 110, 0.62, 0.82, 0.95);
    } else {
        outlined_ellipse(cr.get(), 260, 220, 170, 150, 0.99, 0.80, 0.86);
        face(cr.get(), layer[4]);
    }
    std::string png;
    cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png);
    return png;
}

}  // namespace reference

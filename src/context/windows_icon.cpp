// Windows: the icon group of the executable, loaded at the system's large-icon size.
// Compiled only on Windows; the pixel rules live in icon_pixels.cpp.
#include <windows.h>

#include "context/default_icon.h"
#include "context/icon_pixels.h"

namespace context {

inline constexpr int APP_ICON_RESOURCE_ID = 32512;

namespace {

// Reads one bitmap of the icon as top-down 32-bit rows; false when not every row was copied.
bool read_bitmap(HBITMAP bitmap, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>& out) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height asks for top-down rows; 32-bit BI_RGB yields 4 bytes a pixel in blue,
    // green, red, alpha order.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    int rows = GetDIBits(dc, bitmap, 0, height, out.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // The caller sized `out` to width × height × 4, so every row must have been copied.
    return rows >= 0 && static_cast<std::uint32_t>(rows) >= height;
}

}  // namespace

std::optional<shell::RgbaImage> load_default_window_icon() {
    std::uint32_t width = icon_side_from_metric(GetSystemMetrics(SM_CXICON));
    std::uint32_t height = icon_side_from_metric(GetSystemMetrics(SM_CYICON));
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module)
        return std::nullopt;
    auto icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_RESOURCE_ID), IMAGE_ICON,
                                      static_cast<int>(width), static_cast<int>(height), 0));
    if (!icon)
        return std::nullopt;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        DestroyIcon(icon);
        return std::nullopt;
    }
    std::optional<shell::RgbaImage> result;
    auto bytes = icon_byte_count(width, height);
    // An icon without a colour bitmap, or one whose size overflows, yields no image.
    if (info.hbmColor && bytes) {
        std::vector<std::uint8_t> pixels(*bytes);
        bool ok = read_bitmap(info.hbmColor, width, height, pixels);
        // If every alpha byte is zero, the bitmap carries no alpha, so the AND mask supplies it.
        if (ok && all_alpha_zero(pixels)) {
            std::vector<std::uint8_t> mask(*bytes);
            ok = read_bitmap(info.hbmMask, width, height, mask);
            if (ok)
                alpha_from_mask(pixels, mask);
        }
        if (ok) {
            // The swap comes after the alpha step because alpha sits in byte 3 in both orders.
            bgra_to_rgba(pixels);
            result = shell::RgbaImage{std::move(pixels), width, height};
        }
    }
    // GetIconInfo creates these bitmaps, so they are deleted whether or not an image came out.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return result;
}

}  // namespace context

/*
 * Converts between UTF-16 code units and UTF-8 bytes and never fails: whatever cannot be converted
 * becomes U+FFFD. utf16_to_utf8 joins surrogate pairs and appends each code point through
 * shell::append_utf8. utf8_to_utf16 decodes each sequence with decode_utf8_at, which rejects
 * ill-formed input, and splits code points above U+FFFF into surrogate pairs.
 */
#include "desktop/association/utf16.h"

#include "shell/utf8.h"

#include <cstdint>

namespace desktop {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at `text[i]` and its length in bytes; none for a byte that starts no valid
// sequence (overlongs, surrogates and values above U+10FFFF included).
bool decode_utf8_at(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        c = b0;
        length = 1;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        // For a two-byte lead the low five bits are kept. Through min, C0 80 decodes to 0, below
        // 0x80, so this overlong form is rejected.
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        // Continuation bytes 80..BF and the bytes F8..FF start no sequence.
        return false;
    }
    // A sequence cut off by the end of the text fails instead of reading past it.
    if (i + n > text.size())
        return false;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        // For E2 82 AC: c starts at 2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    length = n;
    return true;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // For D83D DE00 the result is 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and both units are
        // consumed.
        if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            shell::append_utf8(out,
                               0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            shell::append_utf8(out, REPLACEMENT);
        } else {
            shell::append_utf8(out, u);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        // A bad byte advances by one only, so each following stray continuation byte also fails
        // and becomes its own U+FFFD.
        if (!decode_utf8_at(text, i, c, length)) {
            c = REPLACEMENT;
            length = 1;
        }
        // For 0x1F600, the offset is 0xF600; 0xF600>>10 = 0x3D gives D83D, and the low ten bits
        // 0x200 give DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

}  // namespace desktop

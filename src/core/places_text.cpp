#include "core/places_text.h"

#include <cstdio>

#include "petfiles/json_scanner.h"
#include "shell/files.h"

namespace core {

namespace {

// Quotation mark and backslash escaped, the five short control escapes, every other byte below
// 32 as \u00xx in lower case, everything else (including "/" and UTF-8) as it is.
void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

using petfiles::json::Scanner;

enum class Field { x, y, pet, other };

Field field_named(std::string_view name) {
    if (name == "x")
        return Field::x;
    if (name == "y")
        return Field::y;
    if (name == "pet")
        return Field::pet;
    return Field::other;
}

bool read_pet(Scanner& s, std::string& out) {
    return s.peek() == '"' && s.read_string(out);
}

// {"x":..,"y":..,"pet":..} in any order; other members are any valid JSON and passed over.
std::optional<Place> read_object_place(Scanner& s) {
    Place place{0, 0, DEFAULT_PET_ID};
    bool seen_x = false, seen_y = false, seen_pet = false;
    const bool read = s.read_members([&](std::string name) {
        switch (field_named(name)) {
            case Field::x: {
                const bool ok = !seen_x && s.read_i32(place.x);
                seen_x = true;
                return ok;
            }
            case Field::y: {
                const bool ok = !seen_y && s.read_i32(place.y);
                seen_y = true;
                return ok;
            }
            case Field::pet: {
                const bool ok = !seen_pet && read_pet(s, place.pet);
                seen_pet = true;
                return ok;
            }
            case Field::other:
                break;
        }
        return s.skip_value();
    });
    if (!read || !seen_x || !seen_y)
        return std::nullopt;
    return place;
}

// [x, y] or [x, y, pet].
std::optional<Place> read_array_place(Scanner& s) {
    Place place{0, 0, DEFAULT_PET_ID};
    s.skip_space();
    if (!s.read_i32(place.x))
        return std::nullopt;
    s.skip_space();
    if (!s.consume(','))
        return std::nullopt;
    s.skip_space();
    if (!s.read_i32(place.y))
        return std::nullopt;
    s.skip_space();
    if (s.consume(',')) {
        s.skip_space();
        if (!read_pet(s, place.pet))
            return std::nullopt;
        s.skip_space();
    }
    if (!s.consume(']'))
        return std::nullopt;
    return place;
}

std::optional<Place> read_place(Scanner& s) {
    if (s.consume('{'))
        return read_object_place(s);
    if (s.consume('['))
        return read_array_place(s);
    return std::nullopt;  // a string, number, true, false or null
}

}  // namespace

std::string write_places_text(const PlaceMap& places) {
    std::string out = "{";
    bool first = true;
    for (const auto& [label, place] : places) {
        if (!first)
            out += ',';
        first = false;
        append_string(out, label);
        out += ":{\"x\":";
        out += std::to_string(place.x);
        out += ",\"y\":";
        out += std::to_string(place.y);
        out += ",\"pet\":";
        append_string(out, place.pet);
        out += '}';
    }
    out += '}';
    return out;
}

std::optional<PlaceMap> parse_places_text(std::string_view text) {
    // The same strict scanner as the pet-file reader, so both agree on what valid JSON is: a
    // number in a member that is passed over is never converted and may be of any size.
    if (!shell::is_valid_utf8(text))
        return std::nullopt;
    Scanner s(text);
    s.skip_space();  // a byte-order mark is no white space: it fails below
    if (!s.consume('{'))
        return std::nullopt;
    PlaceMap places;
    const bool read = s.read_members([&](std::string label) {
        auto place = read_place(s);
        if (!place)
            return false;
        places.insert_or_assign(std::move(label), std::move(*place));  // the later one wins
        return true;
    });
    if (!read)
        return std::nullopt;
    s.skip_space();
    if (!s.at_end())
        return std::nullopt;
    return places;
}

}  // namespace core

#include "core/places_text.h"

#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

namespace core {

namespace {

using Json = nlohmann::json;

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

// Reads the places text as SAX events, so that key order, repeated keys and the kind of every
// number are seen before any value is built. Returning false stops the parse: not accepted.
class PlacesReader {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return scalar(Scalar{}); }
    bool boolean(bool) { return scalar(Scalar{}); }
    // Only numbers written with "-" come here; a zero among them is the text -0.
    bool number_integer(number_integer_t value) {
        Scalar s;
        s.is_coordinate = value < 0 && value >= std::numeric_limits<std::int32_t>::min();
        s.number = static_cast<std::int32_t>(s.is_coordinate ? value : 0);
        return scalar(s);
    }
    bool number_unsigned(number_unsigned_t value) {
        Scalar s;
        s.is_coordinate =
            value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max());
        s.number = static_cast<std::int32_t>(s.is_coordinate ? value : 0);
        return scalar(s);
    }
    bool number_float(number_float_t, const string_t&) { return scalar(Scalar{}); }
    bool string(string_t& value) {
        Scalar s;
        s.text = &value;
        return scalar(s);
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) {
        if (skip_depth_ > 0)
            return ++skip_depth_, true;
        switch (depth_) {
            case 0:
                depth_ = 1;
                return true;
            case 1:
                begin_place(false);
                return true;
            case 2:
                return skip_container();
            default:
                return false;
        }
    }
    bool start_array(std::size_t) {
        if (skip_depth_ > 0)
            return ++skip_depth_, true;
        switch (depth_) {
            case 1:
                begin_place(true);
                return true;
            case 2:
                return skip_container();
            default:
                return false;  // the top level must be an object
        }
    }
    bool end_object() {
        if (skip_depth_ > 0)
            return --skip_depth_, true;
        if (depth_ == 2)
            return !in_array_ && end_place();
        if (depth_ == 1) {
            depth_ = 0;
            done_ = true;
            return true;
        }
        return false;
    }
    bool end_array() {
        if (skip_depth_ > 0)
            return --skip_depth_, true;
        return depth_ == 2 && in_array_ && end_place();
    }
    bool key(string_t& name) {
        if (skip_depth_ > 0)
            return true;
        if (depth_ == 1) {
            label_ = name;
        } else if (depth_ == 2) {
            field_ = field_named(name);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    std::optional<PlaceMap> result() {
        if (!done_)
            return std::nullopt;
        return std::move(places_);
    }

  private:
    enum class Field { x, y, pet, other };
    struct Scalar {
        bool is_coordinate = false;  // an integer in the signed 32-bit range, written plainly
        std::int32_t number = 0;
        string_t* text = nullptr;
    };

    static Field field_named(std::string_view name) {
        if (name == "x")
            return Field::x;
        if (name == "y")
            return Field::y;
        if (name == "pet")
            return Field::pet;
        return Field::other;
    }

    void begin_place(bool array) {
        depth_ = 2;
        in_array_ = array;
        next_element_ = 0;
        seen_x_ = seen_y_ = seen_pet_ = false;
        place_ = Place{};
        place_.pet = DEFAULT_PET_ID;
    }

    // A container inside a place: only as the value of a member with another name.
    bool skip_container() {
        if (in_array_ || field_ != Field::other)
            return false;
        skip_depth_ = 1;
        return true;
    }

    bool end_place() {
        if (!seen_x_ || !seen_y_)
            return false;  // also an array of fewer than two
        places_[label_] = std::move(place_);
        depth_ = 1;
        return true;
    }

    bool scalar(const Scalar& s) {
        if (skip_depth_ > 0)
            return true;
        if (depth_ != 2)
            return false;  // a scalar at the top or as a place
        Field field = field_;
        if (in_array_) {
            if (next_element_ > 2)
                return false;
            field = static_cast<Field>(next_element_++);
        }
        switch (field) {
            case Field::x:
                return take_coordinate(s, seen_x_, place_.x);
            case Field::y:
                return take_coordinate(s, seen_y_, place_.y);
            case Field::pet:
                if (seen_pet_ || !s.text)
                    return false;
                seen_pet_ = true;
                place_.pet = std::move(*s.text);
                return true;
            case Field::other:
                return true;
        }
        return false;
    }

    static bool take_coordinate(const Scalar& s, bool& seen, std::int32_t& into) {
        if (seen || !s.is_coordinate)
            return false;
        seen = true;
        into = s.number;
        return true;
    }

    int depth_ = 0;
    int skip_depth_ = 0;
    bool done_ = false;
    std::string label_;
    Field field_ = Field::other;
    bool in_array_ = false;
    int next_element_ = 0;
    bool seen_x_ = false;
    bool seen_y_ = false;
    bool seen_pet_ = false;
    Place place_;
    PlaceMap places_;
};

bool starts_with_byte_order_mark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF");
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
    // The JSON library would skip a byte-order mark; the file must not have one. Its lexer
    // takes only strict UTF-8 inside strings, and no byte above 127 is valid outside them.
    if (starts_with_byte_order_mark(text))
        return std::nullopt;
    PlacesReader reader;
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &reader))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return reader.result();
}

}  // namespace core

/*
 * Reads a pet document in either of two shapes: an object with named members, or an array of
 * exactly eight elements in the fixed order of kKeyNames. Both shapes go through read_field, so
 * each key follows one rule whichever shape it appears in. read_pet_document picks the shape from
 * the first non-space byte and requires only white space after the value. Each fault is reported
 * as a short text with the scanner's byte offset. ReadLimits bounds only how much of each layer
 * string is kept; the whole text is still checked.
 */
#include "petfiles/pet_file_reader.h"

#include <array>

#include "petfiles/json_scanner.h"
#include "shell/files.h"

namespace petfiles {

namespace {

using json::Scanner;

// The eight keys, in the order of the positional form.
enum Key { kFormat, kVersion, kName, kLayers, kLines, kIcon, kSound, kId, kKeyCount };
// Indexed by Key, so the order of this array is also the order of the positional form.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "format", "version", "name", "layers", "lines", "icon", "sound", "id"};

// A linear search over the eight names. -1 marks an unknown key, which the object form skips.
int key_index(std::string_view key) {
    for (int i = 0; i < kKeyCount; ++i) {
        if (kKeyNames[static_cast<std::size_t>(i)] == key)
            return i;
    }
    return -1;
}

// A fault found 17 bytes in reads, for example, "bad version at byte 17".
std::unexpected<std::string> fail_at(const Scanner& s, std::string_view what) {
    return std::unexpected<std::string>(std::string(what) + " at byte " +
                                        std::to_string(s.offset()));
}

bool read_text(Scanner& s, std::string& out) {
    return s.peek() == '"' && s.read_string(out);
}

// Any value starting with 'n' must be exactly null, which leaves the field absent; anything else
// must be a string.
bool read_optional_text(Scanner& s, std::optional<std::string>& out) {
    if (s.peek() == 'n') {
        out.reset();
        return s.read_null();
    }
    std::string text;
    if (!read_text(s, text))
        return false;
    out = std::move(text);
    return true;
}

// An object whose every member value is a string; a repeated name keeps its last value.
bool read_layers(Scanner& s, std::size_t keep, std::map<std::string, std::string>& out) {
    // Each layer string keeps at most keep bytes. With keep 0, as the listing uses, only the layer
    // names survive.
    return s.consume('{') && s.read_members([&](std::string name) {
        std::string picture;
        if (s.peek() != '"' || !s.read_string(picture, keep))
            return false;
        out.insert_or_assign(std::move(name), std::move(picture));
        return true;
    });
}

// Every element must be a string, and null fails here. No count limit applies; the acceptance
// checks enforce MAX_PET_LINES.
bool read_lines(Scanner& s, std::vector<std::string>& out) {
    if (!s.consume('['))
        return false;
    s.skip_space();
    if (s.consume(']'))
        return true;
    for (;;) {
        std::string line;
        if (!read_text(s, line))
            return false;
        out.push_back(std::move(line));
        s.skip_space();
        if (s.consume(']'))
            return true;
        if (!s.consume(','))
            return false;
        s.skip_space();
    }
}

// The value of one of the eight keys, by the rule of that key (both forms share them).
bool read_field(Scanner& s, int key, ReadLimits limits, PetFile& file) {
    switch (key) {
        case kFormat:
            return read_text(s, file.format);
        case kVersion:
            return s.read_u32(file.version);
        case kName:
            return read_optional_text(s, file.name);
        case kLayers:
            return read_layers(s, limits.layer_bytes, file.layers);
        case kLines:
            return read_lines(s, file.lines);
        case kIcon:
            return read_optional_text(s, file.icon);
        case kSound:
            return read_optional_text(s, file.sound);
        case kId:
            return read_optional_text(s, file.id);
        default:
            return false;
    }
}

// The caller has already seen the '{', so this consume always succeeds.
std::expected<void, std::string> read_object_form(Scanner& s, ReadLimits limits, PetFile& file) {
    s.consume('{');
    s.skip_space();
    std::array<bool, kKeyCount> seen{};
    std::string key;
    if (!s.consume('}')) {
        for (;;) {
            if (s.peek() != '"' || !s.read_string(key))
                return fail_at(s, "bad member name");
            s.skip_space();
            if (!s.consume(':'))
                return fail_at(s, "expected ':'");
            s.skip_space();
            int index = key_index(key);
            // Unknown members are skipped whole, whatever they hold, so extra keys do not fail the
            // read.
            if (index < 0) {
                if (!s.skip_value())
                    return fail_at(s, "bad value");
            } else {
                // Also a repeat after null: the first occurrence counts, whatever it held.
                if (seen[static_cast<std::size_t>(index)])
                    return fail_at(s, "repeated " + key);
                seen[static_cast<std::size_t>(index)] = true;
                if (!read_field(s, index, limits, file))
                    return fail_at(s, "bad " + key);
            }
            s.skip_space();
            if (s.consume('}'))
                break;
            if (!s.consume(','))
                return fail_at(s, "expected ',' or '}'");
            s.skip_space();
        }
    }
    // format, version and layers must appear. The other five may be missing and keep their
    // defaults. This check runs after the closing brace, so its error offset is the end of the
    // object.
    for (int required : {kFormat, kVersion, kLayers}) {
        if (!seen[static_cast<std::size_t>(required)]) {
            return fail_at(s,
                           "missing " + std::string(kKeyNames[static_cast<std::size_t>(required)]));
        }
    }
    return {};
}

// Exactly eight elements, each read by its key's rule. Optional keys must still be present: name,
// icon, sound and id as null, and lines as [].
std::expected<void, std::string> read_positional_form(Scanner& s, ReadLimits limits,
                                                      PetFile& file) {
    s.consume('[');
    s.skip_space();
    for (int index = 0; index < kKeyCount; ++index) {
        if (index > 0) {
            if (!s.consume(','))
                return fail_at(s, "expected eight elements");
            s.skip_space();
        }
        if (!read_field(s, index, limits, file)) {
            return fail_at(s, "bad " + std::string(kKeyNames[static_cast<std::size_t>(index)]));
        }
        s.skip_space();
    }
    if (!s.consume(']'))
        return fail_at(s, "expected eight elements");
    return {};
}

}  // namespace

// A form reader's error text is passed on unchanged.
std::expected<PetFile, std::string> read_pet_document(std::string_view utf8_text,
                                                      ReadLimits limits) {
    Scanner s(utf8_text);
    s.skip_space();
    PetFile file;
    std::expected<void, std::string> read;
    if (s.peek() == '{') {
        read = read_object_form(s, limits, file);
    } else if (s.peek() == '[') {
        read = read_positional_form(s, limits, file);
    } else {
        return fail_at(s, "expected an object or an array");
    }
    if (!read)
        return std::unexpected(std::move(read.error()));
    s.skip_space();
    // Anything after the value other than white space refuses the whole document.
    if (!s.at_end())
        return fail_at(s, "text after the value");
    return file;
}

// UTF-8 is checked first because Scanner assumes it. The read then uses the default limits,
// keeping every picture whole.
std::expected<PetFile, std::string> deserialize_pet_file(std::string_view text) {
    if (!shell::is_valid_utf8(text))
        return std::unexpected<std::string>("not UTF-8");
    return read_pet_document(text);
}

}  // namespace petfiles

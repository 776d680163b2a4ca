/*
 * Implements the Scanner cursor over a UTF-8 buffer. Each reader moves p_ past one JSON token and
 * returns false at the first grammar fault, leaving the cursor at or just past the fault so
 * offset() can report where it stopped. String scanning jumps over plain runs with
 * find_special_byte and copies into the caller's string only up to a keep limit. Escapes go
 * through read_escape and read_hex4. skip_value walks nested containers with an explicit stack
 * instead of recursion, using skip_member_key for object keys. Numbers are either converted to
 * fixed-width integers or only checked for shape.
 */
#include "petfiles/json_scanner.h"

#include "shell/utf8.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace petfiles::json {

namespace {

// Multiplying a byte by kOnes repeats it in all eight lanes of a word. kHighs selects the top bit
// of each lane, where the tests below leave their result.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// True when any of the eight bytes is '"', '\\' or below 0x20 (bytes of 0x80 and up are not).
inline bool has_special_byte(std::uint64_t v) {
    // XOR with the repeated quote or backslash turns each matching lane into zero. For any x, (x -
    // kOnes) & ~x has a lane's high bit set somewhere exactly when some lane of x is zero. The
    // third term tests for lanes below 0x20 the same way; ~v keeps bytes of 0x80 and up out of it.
    std::uint64_t quote = v ^ (kOnes * '"');
    std::uint64_t slash = v ^ (kOnes * '\\');
    std::uint64_t found =
        ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((v - kOnes * 0x20) & ~v);
    // Only the high bit of each lane carries a result; the lower bits are subtraction noise and
    // are masked off.
    return (found & kHighs) != 0;
}

inline bool is_special_byte(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// Returns the first quote, backslash or control byte, or end. Whole eight-byte words are tested
// until one contains a hit; the byte loop then finds the exact position and also handles a tail
// shorter than eight bytes. memcpy reads the word without needing alignment.
const char* find_special_byte(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if (has_special_byte(v))
            break;
        p += 8;
    }
    while (p < end && !is_special_byte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void Scanner::skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
        ++p_;
}

bool Scanner::consume(char c) {
    if (p_ == end_ || *p_ != c)
        return false;
    ++p_;
    return true;
}

// out is cleared first, so keep counts bytes of this string alone, and a keep of 0 checks the
// string without copying any of it.
bool Scanner::read_string(std::string& out, std::size_t keep) {
    out.clear();
    return scan_string(&out, keep);
}

bool Scanner::read_null() {
    return skip_literal("null");
}

// value is 64-bit, so the bound test after each digit catches an overflow before it can wrap. For
// example, "4294967295" passes, and "4294967296" fails at its last digit.
bool Scanner::read_u32(std::uint32_t& out) {
    if (p_ == end_ || !is_digit(*p_))
        return false;  // a minus sign fails here
    std::uint64_t value = 0;
    // A leading zero is taken on its own, so the check below rejects "01" instead of reading it as
    // 1.
    if (*p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && is_digit(*p_)) {
            value = value * 10 + static_cast<std::uint64_t>(*p_ - '0');
            if (value > 0xFFFFFFFFULL)
                return false;
            ++p_;
        }
    }
    // "01", "2.0" and "1e0" are no unsigned integers.
    if (p_ < end_ && (is_digit(*p_) || *p_ == '.' || *p_ == 'e' || *p_ == 'E'))
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

// The sign is consumed here and read_u32 reads the digits. The bound is one larger for negatives,
// so "-2147483648" fits and "2147483648" does not.
bool Scanner::read_i32(std::int32_t& out) {
    const bool negative = consume('-');
    if (p_ == end_ || !is_digit(*p_) || (negative && *p_ == '0'))
        return false;  // "-0" is no integer here, nor a bare "-"
    std::uint32_t magnitude;
    if (!read_u32(magnitude))
        return false;
    const std::uint32_t bound = negative ? 2147483648u : 2147483647u;
    if (magnitude > bound)
        return false;
    // Negation goes through int64, because negating 2147483648 as a 32-bit value would overflow.
    out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
    return true;
}

// The outer loop always starts at a value. After each complete value, the inner loop pops every
// container whose closer follows. On a comma it moves to the next element, reading a key first
// inside an object, and returns to the outer loop. Nesting depth costs only heap memory.
bool Scanner::skip_value() {
    // Each open container is one byte on a heap stack: '{' or '['.
    std::vector<char> open;
    for (;;) {
        // The cursor is at the start of a value.
        switch (peek()) {
            case '{':
                ++p_;
                skip_space();
                // An empty container is already a complete value, so it goes straight to the
                // closing loop without a push.
                if (consume('}'))
                    break;
                open.push_back('{');
                if (!skip_member_key())
                    return false;
                continue;
            case '[':
                ++p_;
                skip_space();
                if (consume(']'))
                    break;
                open.push_back('[');
                continue;
            case '"':
                if (!scan_string(nullptr, 0))
                    return false;
                break;
            case 't':
                if (!skip_literal("true"))
                    return false;
                break;
            case 'f':
                if (!skip_literal("false"))
                    return false;
                break;
            case 'n':
                if (!skip_literal("null"))
                    return false;
                break;
            // Anything else, including the '\0' that peek returns at the end, is tried as a
            // number, and skip_number rejects it.
            default:
                if (!skip_number())
                    return false;
                break;
        }
        // A value has ended; close every container that ends with it.
        for (;;) {
            if (open.empty())
                return true;
            skip_space();
            char closer = open.back() == '{' ? '}' : ']';
            if (consume(closer)) {
                open.pop_back();
                continue;
            }
            if (!consume(','))
                return false;
            skip_space();
            // In an array, the next pass of the outer loop reads the element directly, so "[1,]"
            // fails when ']' is tried as a number.
            if (open.back() == '{' && !skip_member_key())
                return false;
            break;
        }
    }
}

// Copying stops for good once out reaches keep: out is set to null and the rest of the string is
// only validated. Each run is clipped to the room left; with keep 5 and an 8-byte run, 5 bytes are
// copied. keep - size cannot underflow, because out is nulled as soon as size reaches keep.
bool Scanner::scan_string(std::string* out, std::size_t keep) {
    if (!consume('"'))
        return false;
    // Past `keep` bytes the string is only checked, never copied.
    if (out && out->size() >= keep)
        out = nullptr;
    for (;;) {
        const char* run = p_;
        p_ = find_special_byte(p_, end_);
        if (out) {
            out->append(run, std::min(static_cast<std::size_t>(p_ - run), keep - out->size()));
            if (out->size() >= keep)
                out = nullptr;
        }
        if (p_ == end_)
            return false;
        char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c != '\\')
            return false;  // an unescaped control character
        ++p_;
        if (!read_escape(out))
            return false;
        if (out && out->size() >= keep) {
            out->resize(keep);  // an escape adds up to four bytes
            out = nullptr;
        }
    }
}

bool Scanner::read_escape(std::string* out) {
    if (p_ == end_)
        return false;
    char c = *p_++;
    char plain;
    switch (c) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            std::uint32_t cp;
            if (!read_hex4(cp))
                return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                return false;  // a low half alone
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low;
                if (!consume('\\') || !consume('u') || !read_hex4(low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out)
                shell::append_utf8(*out, cp);
            return true;
        }
        default:
            return false;
    }
    if (out)
        *out += plain;
    return true;
}

// The length check comes first, so the loop never reads past end. Either letter case is accepted;
// "00e9" yields 0xE9.
bool Scanner::read_hex4(std::uint32_t& out) {
    if (end_ - p_ < 4)
        return false;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = *p_++;
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    out = value;
    return true;
}

bool Scanner::skip_member_key() {
    if (!scan_string(nullptr, 0))
        return false;
    skip_space();
    if (!consume(':'))
        return false;
    skip_space();
    return true;
}

// Checks the number grammar only: optional minus, then a single 0 or digits with no leading zero,
// an optional fraction with at least one digit, and an optional exponent with optional sign and at
// least one digit. After "0" a further digit is left in place, so "01" fails at the caller's next
// expected byte.
bool Scanner::skip_number() {
    consume('-');
    if (p_ == end_ || !is_digit(*p_))
        return false;
    if (*p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && is_digit(*p_))
            ++p_;
    }
    if (consume('.')) {
        if (p_ == end_ || !is_digit(*p_))
            return false;
        while (p_ < end_ && is_digit(*p_))
            ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ == end_ || !is_digit(*p_))
            return false;
        while (p_ < end_ && is_digit(*p_))
            ++p_;
    }
    return true;
}

// The length is compared first, so the view never extends past end.
bool Scanner::skip_literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size())
        return false;
    if (std::string_view(p_, word.size()) != word)
        return false;
    p_ += word.size();
    return true;
}

}  // namespace petfiles::json

// A strict JSON cursor (RFC 8259) for the pet-file reader. It never recurses, so no nesting
// depth can overflow the stack, and it scans string runs eight bytes at a time, so a 30 MiB
// picture costs little more than a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace petfiles::json {

// The text must already be valid UTF-8; the scanner then only has to check the JSON grammar.
class Scanner {
  public:
    explicit Scanner(std::string_view utf8_text)
        : begin_(utf8_text.data()), p_(begin_), end_(begin_ + utf8_text.size()) {}

    // Space, tab, line feed and carriage return only.
    void skip_space();
    bool at_end() const { return p_ == end_; }
    // The next byte, or '\0' at the end (a NUL in the text is never valid there either).
    char peek() const { return p_ == end_ ? '\0' : *p_; }
    bool consume(char c);
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

    // A string at the cursor, unescaped into `out`, of which at most `keep` bytes are kept
    // (the rest is still checked). Lone surrogate escapes fail.
    bool read_string(std::string& out, std::size_t keep = std::string::npos);
    // The literal null at the cursor.
    bool read_null();
    // A number written without minus sign, fraction or exponent, at most 4294967295.
    bool read_u32(std::uint32_t& out);
    // A number written without fraction or exponent, -2147483648 to 2147483647; -0 fails.
    bool read_i32(std::int32_t& out);
    // Any well-formed value, however deeply nested; numbers are checked, never converted, so
    // one of any size passes.
    bool skip_value();
    // The members of an object whose "{" is consumed, through its "}": `read_value(name)` reads
    // each member's value (at the cursor after the colon and white space) and says whether it
    // was good. False at the first fault.
    template <typename ReadValue>
    bool read_members(ReadValue&& read_value);

  private:
    bool scan_string(std::string* out, std::size_t keep);
    // A member's key and its colon, with the white space after them, skipped.
    bool skip_member_key();
    bool read_escape(std::string* out);
    bool read_hex4(std::uint32_t& out);
    bool skip_number();
    bool skip_literal(std::string_view word);

    const char* begin_;
    const char* p_;
    const char* end_;
};

template <typename ReadValue>
bool Scanner::read_members(ReadValue&& read_value) {
    skip_space();
    if (consume('}'))
        return true;
    for (;;) {
        std::string name;
        if (peek() != '"' || !read_string(name))
            return false;
        skip_space();
        if (!consume(':'))
            return false;
        skip_space();
        if (!read_value(std::move(name)))
            return false;
        skip_space();
        if (consume('}'))
            return true;
        if (!consume(','))
            return false;
        skip_space();
    }
}

}  // namespace petfiles::json

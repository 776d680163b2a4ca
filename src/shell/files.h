// File-system services for the domain code: whole-file reads and safe whole-file writes, with
// the system's error text ("<message> (os error <code>)") as the error value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// "<strerror(code)> (os error <code>)"
std::string os_error_text(int code);

struct LimitedRead {
    std::string bytes;  // at most limit bytes
    std::uint64_t size = 0;  // the size the open file reported
    bool too_big = false;    // size (or what could be read) exceeds the limit; bytes then empty
};

enum class ReadFailure { size_query, not_regular, read };
struct ReadError {
    ReadFailure failure;
    std::string text;  // os_error_text for size_query and read
};

// Opens `path` once (links followed), takes the size from the open file, refuses anything but
// a regular file, and never reads more than limit + 1 bytes, so a FIFO, a device or a growing
// file can neither hang nor exhaust memory.
std::expected<LimitedRead, ReadError> read_regular_file_limited(const std::string& path,
                                                                std::uint64_t limit);

// The whole file; the error is os_error_text.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

// Writes `bytes` to a temporary file in the same folder, flushes it and renames it over `path`,
// so that a failure or a kill leaves the old file or the new one, never a partial one.
std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view bytes);

// Creates the folder and its missing parents with the given mode; an existing folder is fine.
std::expected<void, std::string> create_folder_tree(const std::string& path, unsigned mode = 0700);

std::string join_path(std::string_view folder, std::string_view name);

// Strict UTF-8 (RFC 3629): no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace shell

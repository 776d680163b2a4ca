// File-system services for the domain code: whole-file reads and safe whole-file writes, with
// the system's error text ("<message> (os error <code>)") as the error value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// "<strerror(code)> (os error <code>)"
std::string os_error_text(int code);

struct LimitedRead {
    std::string bytes;       // at most limit bytes
    std::uint64_t size = 0;  // the size the file reported
    bool too_big = false;    // size (or what could be read) exceeds the limit; bytes then empty
};

enum class ReadFailure { size_query, not_regular, read };
struct ReadError {
    ReadFailure failure;
    // os_error_text for size_query and read; for not_regular the text of EISDIR for a folder,
    // NOT_A_REGULAR_FILE_TEXT for anything else.
    std::string text;
};

inline constexpr const char* NOT_A_REGULAR_FILE_TEXT = "not a regular file";

// The one reader for files that the user or another program can place where the program
// looks. Opens `path` once (links followed), takes the size from the open file, refuses
// anything but a regular file, reads no more than limit + 1 bytes and holds no more memory
// than it has read, so a FIFO, a device, a sparse or a growing file can neither hang nor
// exhaust memory. A regular file that cannot be opened is judged by stat: a size over the
// limit is too_big, otherwise the failure is `read` with the open's error text.
std::expected<LimitedRead, ReadError> read_regular_file_limited(const std::string& path,
                                                                std::uint64_t limit);

// The whole file, unbounded; the error is os_error_text. Only for files the program or a test
// made itself: everything another program may put in its place goes through the reader above.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

// Writes `bytes` to a temporary file in the same folder ("<path>.tmp-<pid>-<n>"), flushes it
// and renames it over `path`, so that a failure or a kill leaves the old file or the new one,
// never a partial one. An existing file that may not be written is left as it is: EACCES.
std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view bytes);

inline constexpr const char* TEMPORARY_INFIX = ".tmp-";

// Removes from `folder` the temporary files of write_file_atomically whose target name
// `is_ours` accepts and whose writer is no longer running. Meant for start-up, before this
// process writes anything: a file under its own pid is then an earlier process's.
void remove_abandoned_temporaries(const std::string& folder,
                                  const std::function<bool(std::string_view)>& is_ours);

// Creates the folder and its missing parents with the given mode; an existing folder is fine.
std::expected<void, std::string> create_folder_tree(const std::string& path, unsigned mode = 0700);

std::string join_path(std::string_view folder, std::string_view name);

// Strict UTF-8 (RFC 3629): no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace shell

#include "shell/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace shell {

namespace {

// Closes a descriptor on every road out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

std::unexpected<std::string> os_failure(int code) {
    return std::unexpected<std::string>(os_error_text(code));
}

// A missing file may be made. An existing one may be replaced only when it may be written:
// root passes every permission check, so for it a file that no one may write (no write bit at
// all) counts as read-only, as the read-only attribute of other systems holds for everyone.
std::expected<void, std::string> may_replace(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};  // missing, or the rename will tell
    if (!S_ISREG(info.st_mode))
        return {};
    if (::geteuid() == 0) {
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return os_failure(EACCES);
        return {};
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return os_failure(errno);
    return {};
}

// The pid in "<target>.tmp-<pid>-<n>", when `name` is such a name for `target`.
std::optional<pid_t> writer_of_temporary(std::string_view name, std::string_view& target) {
    std::size_t infix = name.rfind(TEMPORARY_INFIX);
    if (infix == std::string_view::npos || infix == 0)
        return std::nullopt;
    std::string_view rest = name.substr(infix + std::strlen(TEMPORARY_INFIX));
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size())
        return std::nullopt;
    auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string_view pid_text = rest.substr(0, dash);
    if (!digits(pid_text) || !digits(rest.substr(dash + 1)) || pid_text.size() > 9)
        return std::nullopt;
    target = name.substr(0, infix);
    return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

std::string not_regular_text(const struct stat& info) {
    // A folder says so as a read of it would; other kinds have no error code of their own.
    return S_ISDIR(info.st_mode) ? os_error_text(EISDIR) : std::string(NOT_A_REGULAR_FILE_TEXT);
}

}  // namespace

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<LimitedRead, ReadError> read_regular_file_limited(const std::string& path,
                                                                std::uint64_t limit) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open itself.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (fd.get() < 0) {
        int code = errno;
        // A file that may not be opened is judged by what the folder says of it, as though it
        // had been opened and then could not be read: its kind and size still decide.
        if (::stat(path.c_str(), &info) != 0) {
            int stat_code = errno;
            return std::unexpected(ReadError{ReadFailure::size_query, os_error_text(stat_code)});
        }
        if (!S_ISREG(info.st_mode))
            return std::unexpected(ReadError{ReadFailure::not_regular, not_regular_text(info)});
        if (static_cast<std::uint64_t>(info.st_size) > limit)
            return LimitedRead{{}, static_cast<std::uint64_t>(info.st_size), true};
        return std::unexpected(ReadError{ReadFailure::read, os_error_text(code)});
    }
    if (::fstat(fd.get(), &info) != 0) {
        int code = errno;
        return std::unexpected(ReadError{ReadFailure::size_query, os_error_text(code)});
    }
    if (!S_ISREG(info.st_mode))
        return std::unexpected(ReadError{ReadFailure::not_regular, not_regular_text(info)});
    LimitedRead result;
    result.size = static_cast<std::uint64_t>(info.st_size);
    if (result.size > limit) {
        result.too_big = true;
        return result;
    }
    // A regular file never blocks; clear O_NONBLOCK anyway for plain reads.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    // The buffer grows with what has really been read, never with what the file claims, so a
    // sparse or lying file costs no more memory than the bytes it gives.
    char chunk[65536];
    for (;;) {
        // One byte past the limit is enough to tell a file that grew.
        const std::uint64_t room = limit - result.bytes.size();
        const std::size_t want =
            room < sizeof chunk ? static_cast<std::size_t>(room) + 1 : sizeof chunk;
        ssize_t got = ::read(fd.get(), chunk, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            return std::unexpected(ReadError{ReadFailure::read, os_error_text(code)});
        }
        if (got == 0)
            break;
        if (static_cast<std::uint64_t>(got) > limit - result.bytes.size()) {
            // The file grew past the limit while it was read.
            result.bytes = std::string();
            result.too_big = true;
            return result;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return result;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return os_failure(errno);
    std::string bytes;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_failure(errno);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view bytes) {
    // A file that may not be written keeps what it holds, as writing it in place would.
    if (auto allowed = may_replace(path); !allowed)
        return allowed;
    static std::atomic<unsigned> counter{0};
    std::string temporary = path + TEMPORARY_INFIX + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return os_failure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::unlink(temporary.c_str());
            return os_failure(code);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return os_failure(code);
    }
    if (::close(fd.release()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return os_failure(code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return os_failure(code);
    }
    return {};
}

void remove_abandoned_temporaries(const std::string& folder,
                                  const std::function<bool(std::string_view)>& is_ours) {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        std::string_view target;
        auto writer = writer_of_temporary(name, target);
        if (!writer || !is_ours(target))
            continue;
        // A writer that is still running (or that another user runs) keeps its file. This
        // process has written nothing yet, so a file under its own pid is an earlier one's.
        if (*writer != self && (::kill(*writer, 0) == 0 || errno != ESRCH))
            continue;
        std::string path = join_path(folder, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
}

std::expected<void, std::string> create_folder_tree(const std::string& path, unsigned mode) {
    if (path.empty())
        return os_failure(ENOENT);
    std::string partial;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        start = end + 1;
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return os_failure(errno);
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return os_failure(errno);
    if (!S_ISDIR(info.st_mode))
        return os_failure(ENOTDIR);
    return {};
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += extra + 1;
    }
    return true;
}

}  // namespace shell

#include "shell/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
        if (fd_ >= 0) ::close(fd_);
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

}  // namespace

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<LimitedRead, ReadError> read_regular_file_limited(const std::string& path,
                                                                std::uint64_t limit) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open itself.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        int code = errno;
        return std::unexpected(ReadError{ReadFailure::size_query, os_error_text(code)});
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        int code = errno;
        return std::unexpected(ReadError{ReadFailure::size_query, os_error_text(code)});
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(ReadError{ReadFailure::not_regular, {}});
    }
    LimitedRead result;
    result.size = static_cast<std::uint64_t>(info.st_size);
    if (result.size > limit) {
        result.too_big = true;
        return result;
    }
    // A regular file never blocks; clear O_NONBLOCK anyway for plain reads.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    result.bytes.resize(static_cast<std::size_t>(result.size) + 1);
    std::size_t filled = 0;
    const std::size_t cap = static_cast<std::size_t>(limit) + 1;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (result.bytes.size() >= cap) break;
            result.bytes.resize(std::min(cap, result.bytes.size() * 2 + 4096));
        }
        ssize_t got = ::read(fd.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            return std::unexpected(ReadError{ReadFailure::read, os_error_text(code)});
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > limit) {
        // The file grew past the limit while it was read.
        result.bytes.clear();
        result.too_big = true;
        return result;
    }
    result.bytes.resize(filled);
    return result;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_failure(errno);
    std::string bytes;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return os_failure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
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

std::expected<void, std::string> create_folder_tree(const std::string& path, unsigned mode) {
    if (path.empty()) return os_failure(ENOENT);
    std::string partial;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        start = end + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return os_failure(errno);
        }
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return os_failure(errno);
    if (!S_ISDIR(info.st_mode)) return os_failure(ENOTDIR);
    return {};
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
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
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i <= extra; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += extra + 1;
    }
    return true;
}

}  // namespace shell

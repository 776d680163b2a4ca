/*
 * Runs a helper program through posix_spawnp with its three standard streams opened on /dev/null,
 * blocks until it ends and turns its wait status into one number; it also reads the running
 * executable's path from /proc/self/exe. A local wrapper owns the spawn file actions, so every
 * early return releases them.
 */
#include "shell/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "shell/files.h"

extern char** environ;

namespace shell {

namespace {

class FileActions {
  public:
    // A failed init leaves ok_ false, so the destructor never destroys actions that were never set
    // up.
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

}  // namespace

std::expected<int, std::string> run_program(const std::vector<std::string>& argv) {
    if (argv.empty())
        return std::unexpected<std::string>("no program to run");
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp wants a null-terminated pointer array; the pointers stay valid because argv's
    // strings are not touched before the wait ends.
    args.push_back(nullptr);

    FileActions actions;
    if (!actions.ok())
        return std::unexpected(os_error_text(ENOMEM));
    for (int fd : {0, 1, 2}) {
        const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
        if (int rc = ::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", flags, 0);
            rc != 0) {
            return std::unexpected(os_error_text(rc));
        }
    }
    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
        rc != 0) {
        return std::unexpected(os_error_text(rc));
    }
    int status = 0;
    // Retries when a signal interrupts the wait, so a handled signal does not lose the child's
    // status.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::unexpected(os_error_text(errno));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

std::expected<std::string, std::string> current_executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::unexpected(os_error_text(errno));
        // A result that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        // A 300-byte path fills all 256 bytes, so the buffer grows to 512 and the read repeats.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace shell

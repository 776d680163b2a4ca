// The id of a process that has ended and been reaped: a writer that is no longer running, whose
// leftovers are fair game. -1 when no process could be made.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fake {

inline pid_t ended_process_id() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid)
        return -1;
    return pid;
}

}  // namespace fake

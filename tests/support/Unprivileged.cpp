#include "support/Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
} // namespace

bool RunUnprivileged(const std::function<bool()>& job) {
    if (geteuid() != 0) {
        return job();
    }
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        const bool dropped = setgid(NoGroup) == 0 && setuid(Nobody) == 0;
        _exit(dropped && job() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

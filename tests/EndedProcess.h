#pragma once
// The id of a process that has just ended: no process has it for the moment, as the owner of
// files a killed process left behind.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mwtest {

inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace mwtest

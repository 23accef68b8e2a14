#pragma once
// Outside programs started by tests: an argument list, never a shell.

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestTools {

// True when a program of that name is an executable file on PATH.
inline bool haveProgram(char const* name)
{
    char const* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Splits a test's own option text at spaces (no quoting: the tests write plain options).
inline std::vector<std::string> words(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// Starts a program with an argument list (no shell); `arrange` adds the child's file actions.
// The process id, or -1 when it could not start.
template <typename Arrange>
inline pid_t start(std::vector<std::string> const& args, Arrange arrange)
{
    if (args.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    arrange(actions);
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The exit code of a started program, or -1 when it did not exit normally.
inline int finish(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs a program and collects its standard output. True when it exited with 0.
inline bool capture(std::vector<std::string> const& args, std::string& out)
{
    out.clear();
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = start(args, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    });
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while (pid >= 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    return finish(pid) == 0;
}

// Runs a program with its standard output and error written to the given files (or dropped
// into /dev/null); its exit code, or -1.
inline int run(std::vector<std::string> const& args, std::string const& outPath = "/dev/null",
               std::string const& errPath = "/dev/null")
{
    return finish(start(args, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }));
}

// The "name value" lines of a program's output as numbers; other lines are skipped.
inline std::map<std::string, double> keyValues(std::string const& text)
{
    std::map<std::string, double> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    }
    return values;
}

} // namespace TestTools

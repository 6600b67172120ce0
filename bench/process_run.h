// Runs a program as a benchmark iteration: in a folder, with no input and
// its output thrown away, timed by its own CPU use.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// A forked child enters the folder, redirects its streams and becomes the program, while the
// parent waits and turns the kernel's accounting for that child into a Run. A status of -1 means
// the child was ended by a signal; 126 is also given when the folder could not be entered and 127
// when execv failed.
struct Run {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakKb = 0;
    int status = -1;
};

inline Run runIn(const std::string& dir, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env = {}) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // putenv keeps the pointer rather than a copy; the caller's strings stay alive until execv
        // replaces the process.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.peakKb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace bench

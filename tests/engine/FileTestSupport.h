#pragma once

// Helpers for tests that load and save files on POSIX: forked children with
// their own limits and identity, permissions.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileOutcomes.h"
#include "ScratchDir.h"
#include "engine/Errors.h"

// Outcome() of action in a forked child that first runs prepare; the child
// may change its limits and identity without touching the test process.
inline std::string OutcomeInChild(const std::function<void()>& prepare,
                                  const std::function<void()>& action) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::string report;
        try {
            prepare();
            report = Outcome(action);
        } catch (const std::exception& e) {
            report = std::string("prepare failed: ") + e.what();
        }
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = write(pipeFds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return "child died";
    }
    return report;
}

// Root ignores permission bits, so the permission cases run as nobody.
inline void BecomeUnprivileged() {
    if (geteuid() != 0) {
        return;
    }
    const gid_t nobodyGroup = 65534;
    const uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0) {
        throw std::runtime_error("cannot become nobody");
    }
}

// Runs change in another process, as another program would change the file.
inline void InOtherProcess(const std::function<void()>& change) {
    const pid_t pid = fork();
    if (pid == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
}

inline void WriteFile(const ScratchDir& dir, const std::string& name, const std::string& bytes,
                      fs::perms mode = fs::perms(0644)) {
    dir.Write(name, bytes);
    fs::permissions(dir.Path() / name, mode);
}

inline mode_t ModeOf(const std::string& name) {
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_mode & 07777;
}

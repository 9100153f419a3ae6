#pragma once

// Helpers for tests that load and save files: outcomes as text, forked
// children with their own limits and identity, and looks at a folder.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "engine/Errors.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every name in a folder, hidden ones too, sorted.
inline Lines NamesIn(const fs::path& folder) {
    Lines names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Full(const std::string& name) {
    return (fs::current_path() / name).string();
}

inline std::string OpenError(const std::string& name, const std::string& reason) {
    return "EFOpenError: Cannot open file \"" + Full(name) + "\". " + reason;
}

inline std::string CreateError(const std::string& name, const std::string& reason) {
    return "EFCreateError: Cannot create file \"" + Full(name) + "\". " + reason;
}

inline const std::string kWriteError = "EWriteError: Stream write error";

// "ok", or the kind and message of the error the action raised.
inline std::string Outcome(const std::function<void()>& action) {
    try {
        action();
    } catch (const kwgen::EFOpenError& e) {
        return std::string("EFOpenError: ") + e.what();
    } catch (const kwgen::EFCreateError& e) {
        return std::string("EFCreateError: ") + e.what();
    } catch (const kwgen::EWriteError& e) {
        return std::string("EWriteError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "ok";
}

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

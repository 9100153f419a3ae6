#pragma once

#include <chrono>
#include <functional>
#include <string>

// On Windows other programs (virus scanners, the search indexer, cloud sync
// and backup tools, a file chooser's preview) open a file for a moment right
// after it was read or written. A call that such a passing handle refuses is
// tried again for about a second, in the calling thread, before the refusal
// is taken as the answer.
namespace kwgen {

// What a call does, which decides by what errors a passing handle refuses it.
enum class HeldCall {
    Open,     // CreateFileW of a file that is there
    Move,     // MoveFileExW or DeleteFileW
    Replace,  // ReplaceFileW, only where it failed before anything moved
};

// Tries in all; the pause after the nth failed try is n first pauses. Most
// passing handles are gone within tens of milliseconds, which the short
// first pauses catch; the longer later ones wait out a slow scan on a busy
// machine, and a file that another program truly holds is still reported
// without a wait a user would notice.
inline constexpr int kHeldTries = 9;
inline constexpr std::chrono::milliseconds kHeldFirstPause{25};
// All the pauses together: how much longer a refusal takes to be reported.
inline constexpr std::chrono::milliseconds kHeldWait =
    kHeldFirstPause * (kHeldTries - 1) * kHeldTries / 2;

// Runs call, a Win32 call that returns false with its error set when it
// fails, until it succeeds, fails by anything but a refusal of the kind, or
// the tries are spent; before each try again runs beforeAgain, which may
// throw. Returns the last try's result, its error left as the last error.
bool RetryWhileHeld(HeldCall kind, const std::function<bool()>& call,
                    const std::function<void()>& beforeAgain = {});

// MoveFileExW and DeleteFileW, tried again so.
bool MoveWhileHeld(const std::wstring& from, const std::wstring& to, unsigned long flags,
                   const std::function<void()>& beforeAgain = {});
bool DeleteWhileHeld(const std::wstring& path);

}  // namespace kwgen

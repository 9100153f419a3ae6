/*
 * Puts replacements for system functions into the file layer's call table, so that tests can make
 * a save's steps fail, fall short, run slowly or wait for a hook. A test sets the switches and
 * runs the save; each replacement looks at the switches that concern it and otherwise passes the
 * call on to the system's own function. The switches are globals that outlast a test, so Clear has
 * to run between cases. Windows and the other systems have separate sets of replacements over a
 * shared core.
 */
#include "FaultInjection.h"

#ifdef _WIN32
#include <windows.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/files/FileIo.h"
#include "engine/files/SystemCallTable.h"

namespace fault {
namespace {

// The calls that fail, a bit each; atomic, as the save's writing thread
// looks while a test may inject.
std::atomic<unsigned> g_calls{0};
std::atomic<int> g_err{0};
// How many more injected calls fail; below 0 for all.
std::atomic<int> g_failuresLeft{-1};
// Its meaning depends on the call: the end of a path for writes, a whole attribute name for
// SetAttribute. Renames, syncs and links do not look at it.
std::string g_name;

unsigned Bit(Call call) {
    return 1U << static_cast<unsigned>(call);
}

// Asks without using up a failure, unlike Fails, so it can stand before a costly path lookup.
bool Injected(Call call) {
    return (g_calls.load() & Bit(call)) != 0;
}

// The system's own function of the table's entry name, as F.
template <typename F>
F* System(const char* name) {
    return reinterpret_cast<F*>(kwgen::SystemCallOf(name));
}

// An entry the table lacks would leave every case here passing without a
// fault, so that stops the tests.
template <typename F>
void Put(const char* name, F* call) {
    if (!kwgen::SetSystemCall(name, reinterpret_cast<kwgen::SystemCallPtr>(call))) {
        std::fprintf(stderr, "no system call \"%s\" in the table\n", name);
        std::abort();
    }
}

void SetError(int err);

// Answering true uses up one of the counted failures and sets the error, so this must be the last
// condition asked before a replacement gives up. With two left, two matching calls fail, the count
// stops at 0 and later ones go through; -1 is left untouched and fails without end.
bool Fails(Call call) {
    if (!Injected(call)) {
        return false;
    }
    if (g_failuresLeft.load() == 0) {
        return false;
    }
    if (g_failuresLeft.load() > 0) {
        --g_failuresLeft;
    }
    SetError(g_err.load());
    return true;
}

bool Holds(std::string_view path, std::string_view mark) {
    return path.find(mark) != std::string_view::npos;
}

// Which of the save's renames renames from to to fails, if any.
bool RenameFails(std::string_view from, std::string_view to) {
    // The kind of rename is read from the names. A source with the unfinished-save mark is the new
    // file going into place, and is settled before its target is looked at. A target ending in
    // .bak is the backup getting its name, and a backup-marked source going elsewhere is the old
    // version being put back.
    if (Holds(from, kwgen::kUnfinishedSaveMark)) {
        return Fails(Call::Rename);
    }
    if (to.ends_with(".bak")) {
        return Fails(Call::BackupRename);
    }
    return Holds(from, kwgen::kUnfinishedBackupMark) && Fails(Call::RestoreRename);
}

// Whether the file at path is a save's new file, or the one Inject() named.
bool IsWriteTarget(std::string_view path) {
    // A given name replaces the mark rather than adding to it, so the save's new file is then hit
    // only if its path ends that way.
    if (!g_name.empty()) {
        return path.ends_with(g_name);
    }
    return Holds(path, kwgen::kUnfinishedSaveMark);
}

void InstallCalls();

}  // namespace

void Inject(std::initializer_list<Call> calls, int err, std::string name) {
    InstallCalls();
    // Left alone when it stays, as the save's writing thread may be reading it.
    if (g_name != name) {
        g_name = std::move(name);
    }
    unsigned bits = 0;
    for (const Call call : calls) {
        bits |= Bit(call);
    }
    g_err = err;
    g_failuresLeft = -1;
    // Set last, so a thread that sees the new bits finds the error code and count already in
    // place.
    g_calls = bits;
}

void InjectTimes(Call call, int err, int times, std::string name) {
    Inject(call, err, std::move(name));
    // Has to follow Inject, which resets the count to -1.
    g_failuresLeft = times;
}

void Inject(Call call, int err, std::string name) {
    Inject({call}, err, std::move(name));
}

#ifdef _WIN32

namespace {

void SetError(int err) {
    ::SetLastError(static_cast<DWORD>(err));
}

std::string Utf8(const wchar_t* path) {
    const std::wstring wide(path);
    return std::string(wide.begin(), wide.end());  // the marks and ".bak" are ASCII
}

// A result at or above the buffer's size means the path did not fit; the empty string returned
// then matches no mark.
std::string PathOf(HANDLE file) {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, 0);
    return length == 0 || length >= MAX_PATH * 2 ? std::string() : Utf8(path);
}

BOOL WINAPI FaultyWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED at) {
    // Fails comes last so that writes to other files leave the count alone.
    if (Injected(Call::Write) && IsWriteTarget(PathOf(file)) && Fails(Call::Write)) {
        return FALSE;
    }
    return System<decltype(::WriteFile)>("WriteFile")(file, data, size, done, at);
}

BOOL WINAPI FaultyFlushFileBuffers(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) &&
        Fails((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Call::FolderSync
                                                                      : Call::FileSync)) {
        return FALSE;
    }
    return System<decltype(::FlushFileBuffers)>("FlushFileBuffers")(file);
}

BOOL WINAPI FaultyMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (RenameFails(Utf8(from), Utf8(to))) {
        return FALSE;
    }
    return System<decltype(::MoveFileExW)>("MoveFileExW")(from, to, flags);
}

BOOL WINAPI FaultyReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                               LPVOID exclude, LPVOID reserved) {
    // This call too can bring the new file into place, so it shares its fault with MoveFileExW.
    if (Holds(Utf8(replacement), kwgen::kUnfinishedSaveMark) && Fails(Call::Rename)) {
        return FALSE;
    }
    return System<decltype(::ReplaceFileW)>("ReplaceFileW")(replaced, replacement, backup, flags,
                                                            exclude, reserved);
}

void InstallCalls() {
    Put("WriteFile", &FaultyWriteFile);
    Put("FlushFileBuffers", &FaultyFlushFileBuffers);
    Put("MoveFileExW", &FaultyMoveFileExW);
    Put("ReplaceFileW", &FaultyReplaceFileW);
}

}  // namespace

// The replacements stay in the table; with no bit set they just pass calls on.
void Clear() {
    InstallCalls();
    g_calls = 0;
    g_failuresLeft = -1;
    g_name.clear();
}

#else

namespace {

FirstOwnerChange g_firstChown;
// The hook of RunBefore(), the call it waits for and the calls still to skip.
std::function<void()> g_hook;
Call g_hookCall = Call::None;
std::string g_hookName;
int g_hookSkip = 0;

// Runs the hook when call is its call, once its skips are used up.
void Before(Call call, std::string_view path = {}) {
    if (!g_hook || g_hookCall != call || (!g_hookName.empty() && !path.ends_with(g_hookName))) {
        return;
    }
    if (g_hookSkip > 0) {
        --g_hookSkip;
        return;
    }
    // Taken out of g_hook before it runs, so it fires once, and file calls made inside the hook do
    // not start it again. A moved-from function has no certain state, hence the nullptr.
    const std::function<void()> hook = std::move(g_hook);
    g_hook = nullptr;
    hook();
}
std::size_t g_readLimit = 0;
// Counts down in FaultyRead, and has no effect while g_readLimit is 0.
int g_slowReads = 0;
// Set and read by the save's writing thread while the test waits for the save.
std::atomic<std::size_t> g_directLimit{0};
std::atomic<long> g_fileSystem{0};
std::atomic<std::size_t> g_directWrites{0};
std::atomic<std::size_t> g_directBytes{0};

void SetError(int err) {
    errno = err;
}

int RealFstat(int fd, struct stat* info) {
    return System<decltype(::fstat)>("fstat")(fd, info);
}

std::string PathOf(int fd) {
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(proc.c_str(), link, sizeof link);
    // readlink adds no NUL, so the length must come from its result; a failure, -1, gives an empty
    // path.
    return std::string(link, size > 0 ? static_cast<std::size_t>(size) : 0);
}

int FaultyRenameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    if (RenameFails(from, to)) {
        return -1;
    }
    return System<decltype(::renameat)>("renameat")(fromFolder, from, toFolder, to);
}

int FaultyFstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
    if (Fails(Call::NameStat)) {
        return -1;
    }
    return System<decltype(::fstatat)>("fstatat")(folder, name, info, flags);
}

int FaultyFlock(int fd, int how) noexcept {
    if (g_hook && g_hookCall == Call::Lock) {
        Before(Call::Lock, PathOf(fd));
    }
    return System<decltype(::flock)>("flock")(fd, how);
}

bool IsDirect(int fd) {
    const int flags = System<decltype(::fcntl)>("fcntl")(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) != 0;
}

ssize_t FaultyWrite(int fd, const void* data, size_t size) {
    if (g_hook && g_hookCall == Call::Write) {
        Before(Call::Write, PathOf(fd));
    }
    // Ordinary write faults go by the file's name, direct ones by the O_DIRECT flag alone, so the
    // latter hit whichever file is open that way.
    if (Injected(Call::Write) && IsWriteTarget(PathOf(fd)) && Fails(Call::Write)) {
        return -1;
    }
    if (!IsDirect(fd)) {
        return System<decltype(::write)>("write")(fd, data, size);
    }
    if (Fails(Call::DirectWrite)) {
        return -1;
    }
    const std::size_t limit = g_directLimit.load();
    // With a limit of 65536 a larger write stores 16 whole blocks directly. With 4196 it ends 100
    // bytes into the second block, so it takes the branch through the cache. In both cases the
    // caller sees a short write.
    const std::size_t asked = limit > 0 ? std::min(size, limit) : size;
    const auto real = System<decltype(::write)>("write");
    const auto flags = System<decltype(::fcntl)>("fcntl");
    ssize_t done = 0;
    if (asked % 4096 == 0) {
        done = real(fd, data, asked);
    } else {
        // A write the system cut inside a block: stored through the cache,
        // as no direct write could store it.
        const int was = flags(fd, F_GETFL);
        flags(fd, F_SETFL, was & ~O_DIRECT);
        done = real(fd, data, asked);
        // Put back before returning, so the caller still finds the descriptor in direct mode.
        flags(fd, F_SETFL, was);
    }
    if (done > 0) {
        ++g_directWrites;
        g_directBytes += static_cast<std::size_t>(done);
    }
    return done;
}

int FaultyFstatfs(int fd, struct statfs* info) noexcept {
    const int got = System<decltype(::fstatfs)>("fstatfs")(fd, info);
    if (got == 0 && g_fileSystem.load() != 0) {
        info->f_type = g_fileSystem.load();
    }
    return got;
}

// The file layer asks fcntl only for a file's flags and to set them.
int FaultyFcntl(int fd, int command, ...) {
    const auto real = System<decltype(::fcntl)>("fcntl");
    if (command != F_SETFL) {
        return real(fd, command);
    }
    va_list rest;
    va_start(rest, command);
    const int flags = va_arg(rest, int);
    va_end(rest);
    // Clearing O_DIRECT goes through even while setting it is refused, so falling back to the
    // cache stays possible.
    if ((flags & O_DIRECT) != 0 && Fails(Call::DirectFlag)) {
        return -1;
    }
    return real(fd, command, flags);
}

ssize_t FaultyRead(int fd, void* data, size_t size) {
    const auto real = System<decltype(::read)>("read");
    if (g_readLimit == 0) {
        return real(fd, data, size);
    }
    const ssize_t got = real(fd, data, std::min(size, g_readLimit));
    if (g_slowReads > 0) {
        --g_slowReads;
        usleep(5000);
    }
    return got;
}

int FaultyFsync(int fd) {
    struct stat info {};
    if (RealFstat(fd, &info) == 0 &&
        Fails(S_ISDIR(info.st_mode) ? Call::FolderSync : Call::FileSync)) {
        return -1;
    }
    return System<decltype(::fsync)>("fsync")(fd);
}

int FaultyFsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    // The name is compared first so that other attributes use up no failure.
    if (name == g_name && Fails(Call::SetAttribute)) {
        return -1;
    }
    return System<decltype(::fsetxattr)>("fsetxattr")(fd, name, value, size, flags);
}

int FaultyLinkat(int fromFolder, const char* from, int toFolder, const char* to,
                 int flags) noexcept {
    // The hook runs first and may itself inject the fault checked next. It is given no path, so a
    // hook with a name does not run here.
    Before(Call::Link);
    if (Fails(Call::Link)) {
        return -1;
    }
    return System<decltype(::linkat)>("linkat")(fromFolder, from, toFolder, to, flags);
}

int WatchedFchown(int fd, uid_t owner, gid_t group) noexcept {
    struct stat info {};
    // Taken before the owner changes, to show what mode and size the file had at that moment;
    // 07777 keeps the permission bits and drops the file type.
    if (!g_firstChown.seen && RealFstat(fd, &info) == 0) {
        g_firstChown = {true, info.st_mode & 07777, info.st_size};
    }
    return System<decltype(::fchown)>("fchown")(fd, owner, group);
}

void InstallCalls() {
    Put("renameat", &FaultyRenameat);
    Put("fstatat", &FaultyFstatat);
    Put("flock", &FaultyFlock);
    Put("write", &FaultyWrite);
    Put("fcntl", &FaultyFcntl);
    Put("fstatfs", &FaultyFstatfs);
    Put("read", &FaultyRead);
    Put("fsync", &FaultyFsync);
    Put("fsetxattr", &FaultyFsetxattr);
    Put("linkat", &FaultyLinkat);
    Put("fchown", &WatchedFchown);
}

}  // namespace

void LimitReads(std::size_t bytes, int slowReads) {
    InstallCalls();
    g_readLimit = bytes;
    // Each slow read sleeps 5 ms, so ten of them add at least 50 ms.
    g_slowReads = slowReads;
}

void RunBefore(Call call, std::function<void()> hook, int skip, std::string name) {
    InstallCalls();
    g_hookCall = call;
    g_hookSkip = skip;
    g_hookName = std::move(name);
    // Set last, as Before takes a hook in g_hook to mean the rest is ready. A skip of 2 runs it
    // ahead of the third matching call.
    g_hook = std::move(hook);
}

void Clear() {
    InstallCalls();
    g_calls = 0;
    g_failuresLeft = -1;
    g_name.clear();
    g_hook = nullptr;
    g_hookCall = Call::None;
    g_firstChown = {};
    g_readLimit = 0;
    g_slowReads = 0;
    g_directLimit = 0;
    g_fileSystem = 0;
    // The counts go too, so a test has to take DirectWritesSeen before it clears.
    g_directWrites = 0;
    g_directBytes = 0;
}

void LimitDirectWrites(std::size_t bytes) {
    InstallCalls();
    g_directLimit = bytes;
}

void PretendFileSystem(long type) {
    InstallCalls();
    g_fileSystem = type;
}

DirectWrites DirectWritesSeen() {
    return {g_directWrites.load(), g_directBytes.load()};
}

FirstOwnerChange FirstChown() {
    return g_firstChown;
}

#endif

}  // namespace fault

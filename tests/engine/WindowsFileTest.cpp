// The file layer on Windows: what other programs' handles may do during a
// load and a save, and how long they are waited for, names beyond ASCII,
// bytes that text mode would change, the .bak, and changes made by others.

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileOutcomes.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/files/FileIo.h"
#include "engine/files/FileMessages.h"
#include "engine/files/LockedFile.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/win32/RetryWhileHeld.h"
#include "engine/lines/GedLines.h"

namespace {

// A UTF-8 name as a path; a plain std::string would be taken in the code page.
fs::path U8(const std::string& name) {
    // The bytes go over one for one; it is the type char8_t that makes fs::path read them as
    // UTF-8.
    return fs::path(std::u8string(name.begin(), name.end()));
}

// The way back from U8, so that names read from the disk can be compared with the UTF-8 literals
// here.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Binary, so that CR LF, lone CRs and Ctrl-Z reach the disk as given. A file already there is
// emptied and refilled, not replaced by another one: it keeps its identity and its other links,
// which the cases about changes and links build on.
void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(U8(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as empty text, so whether a file is there at all is checked
// through the names in the folder.
std::string Get(const std::string& name) {
    std::ifstream in(U8(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Error texts name the whole path, which hangs on the current directory, so the expected text has
// to be built while the case's own folder is still the current one.
std::string FullUtf8(const std::string& name) {
    return Utf8(fs::current_path() / U8(name));
}

// Taken from the engine's own SystemText and not spelt out, as Windows words these messages in its
// own language.
std::string Reason(DWORD err) {
    return kwgen::SystemText(static_cast<int>(err));
}

// What Outcome gives for a load that fails; a save that fails gives the text of CreateFailure
// below, even where the file was already there.
std::string OpenFailure(const std::string& name, const std::string& reason) {
    return "EFOpenError: Cannot open file \"" + FullUtf8(name) + "\". " + reason;
}

std::string CreateFailure(const std::string& name, const std::string& reason) {
    return "EFCreateError: Cannot create file \"" + FullUtf8(name) + "\". " + reason;
}

// A std::string, to go in as the reason of CreateFailure.
const std::string kChanged = std::string(kwgen::kChangedOutside);

// Opens the file as another program does; throws when it cannot.
HANDLE Hold(const std::string& name, DWORD access, DWORD share) {
    // access is what this handle may do, share what it leaves to others; Windows checks both
    // against each handle already open. OPEN_EXISTING, so a mistyped name fails and does not leave
    // a new file.
    const HANDLE handle = ::CreateFileW(U8(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + name);
    }
    return handle;
}

// A handle another program holds on a file, with a lock on all of it if asked.
class OtherProgram final {
public:
    // The lock starts at offset 0, from the zeroed OVERLAPPED, and has the greatest length there
    // is, so it covers the whole file. It fails at once if it cannot be had, so a case cannot hang
    // here.
    OtherProgram(const std::string& name, DWORD access, DWORD share, bool lock = false)
        : handle_(Hold(name, access, share)) {
        OVERLAPPED at{};
        if (lock && !::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  MAXDWORD, MAXDWORD, &at)) {
            ::CloseHandle(handle_);
            // The destructor does not run for an object whose constructor throws, which is why the
            // handle is closed by hand before this.
            throw std::runtime_error("cannot lock " + name);
        }
    }
    ~OtherProgram() { ::CloseHandle(handle_); }
    // A copy would close the same handle a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

private:
    HANDLE handle_;
};

// A handle another program holds on a file from now on for a while, as a
// virus scanner or an indexer does, or until the case is done with it. It
// waits on an event of the system's: a condition variable waited on with a
// stop token now and then missed both its wake-up and its time-out under
// Wine, and the case hung.
class PassingProgram final {
public:
    // The file is opened while the lambda's captures are made, on the caller's thread and before
    // the new one starts. So it is already held when the constructor returns, and a failure to
    // open it throws into the case. The thread then waits for the event or for hold to run out,
    // whichever comes first, and closes the handle.
    PassingProgram(const std::string& name, DWORD access, DWORD share, bool lock,
                   std::chrono::milliseconds hold)
        : letGo_(NewEvent()),
          thread_([other = std::make_unique<OtherProgram>(name, access, share, lock), hold,
                   letGo = letGo_.get()]() mutable {
              ::WaitForSingleObject(letGo, static_cast<DWORD>(hold.count()));
              other.reset();
          }) {}
    // Setting the event ends the wait early; then thread_ is joined as it is destroyed. So the
    // handle is closed once the destructor is done, and a case does not sit out the rest of a long
    // hold.
    ~PassingProgram() { ::SetEvent(letGo_.get()); }
    PassingProgram(const PassingProgram&) = delete;
    PassingProgram& operator=(const PassingProgram&) = delete;

private:
    // Events are closed with CloseHandle, which the default deleter of unique_ptr knows nothing
    // of.
    struct CloseEvent {
        void operator()(HANDLE event) const { ::CloseHandle(event); }
    };

    static HANDLE NewEvent() {
        // Manual reset and not set at first. Once set it stays set, so letting go before the
        // thread has reached its wait is not lost.
        const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // CreateEventW reports failure with null, unlike CreateFileW, which gives
        // INVALID_HANDLE_VALUE.
        if (event == nullptr) {
            throw std::runtime_error("cannot make an event");
        }
        return event;
    }

    // Before the thread, so that it outlives it.
    std::unique_ptr<void, CloseEvent> letGo_;
    // Declared last and so destroyed first: the join comes before the event it waits on is closed.
    std::jthread thread_;
};

// Whether another program could open the file so: 0, or the error it got.
DWORD OtherOpen(const std::string& name, DWORD access, DWORD share) {
    const HANDLE handle = ::CreateFileW(U8(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read straight after the failed call, as later system calls may overwrite it.
        return ::GetLastError();
    }
    ::CloseHandle(handle);
    // The handle is closed again by now, so a probe made during a save does not itself stand in
    // the save's way.
    return 0;
}

// The most a handle can leave to others, renaming and deleting included. A probe that shares this
// much is refused only for the access it asks for or for what the other side withholds.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Three lines, the last at index 2, which is the one the helpers replace.
const std::string kTree = "0 HEAD\r\n1 _FILE C:\\Gen\\a.jpg\r\n2 _KEYS old\r\n";
const Lines kTreeLines = {"0 HEAD", "1 _FILE C:\\Gen\\a.jpg", "2 _KEYS old"};
// The tree after that replacement. A save that works leaves Saved(kNewLines) in the file; a
// refused one has to leave kTree.
const Lines kNewLines = {"0 HEAD", "1 _FILE C:\\Gen\\a.jpg", "2 _KEYS new"};

// Puts the tree in place and loads it, its last line replaced, to be saved.
void LoadTree(kwgen::GedLines& store) {
    // The file is written afresh before it is loaded, so a change meant to look like another
    // program's has to come after this call.
    Put("tree.ged", kTree);
    store.Load("tree.ged");
    store.Replace(2, "2 _KEYS new");
}

// Loads name and saves it with its last line replaced.
std::string LoadAndSave(const std::string& name, kwgen::Backup backup = kwgen::Backup::None) {
    // Outcome turns an exception into its text and gives "ok" when there was none. The file needs
    // at least three lines, as the one at index 2 is replaced.
    return Outcome([&] {
        kwgen::GedLines store;
        store.Load(name);
        store.Replace(2, "2 _KEYS new");
        store.Save(name, backup);
    });
}

// bytes is what lies on the disk, lines what the store has to make of it, line ends taken off.
struct BytesCase {
    const char* what;
    std::string bytes;
    Lines lines;
};

// A file over several read pieces, write stages and write-back runs.
BytesCase LargeCase() {
    BytesCase large{"5 MiB of lines with Ctrl-Z and lone CRs", {}, {}};
    // Lines are added until 5 * 1048576 = 5242880 bytes are reached, so the last one may run a
    // little over.
    for (int i = 0; large.bytes.size() < (std::size_t{5} << 20); ++i) {
        std::string line = "1 NOTE " + std::to_string(i) + std::string(60, 'x') + '\x1A';
        large.bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
        large.lines.push_back(line);
    }
    return large;
}

TEST(WindowsFiles, BytesThatTextModeWouldChangeSurviveLoadAndSave) {
    // The byte-order mark stands in a literal of its own because a hex escape takes in every hex
    // digit after it, and the 0 of "0 HEAD" would become part of it. In "c\n\rd" the LF ends c and
    // the CR ends an empty line, so four letters make five lines.
    const std::vector<BytesCase> cases = {
        {"CR LF, Ctrl-Z inside and alone",
         "0 HEAD\r\n1 NOTE a\x1A b\r\n\x1A\r\n",
         {"0 HEAD", "1 NOTE a\x1A b", "\x1A"}},
        {"Ctrl-Z at the very end, unended", "0 HEAD\r\nx\x1A", {"0 HEAD", "x\x1A"}},
        {"lone CR, lone LF, LF CR", "a\rb\nc\n\rd", {"a", "b", "c", "", "d"}},
        {"byte-order mark and bytes above 127",
         "\xEF\xBB\xBF"
         "0 HEAD\r\n1 NAME \xC4\xD6\xFF\r\n",
         {"\xEF\xBB\xBF"
          "0 HEAD",
          "1 NAME \xC4\xD6\xFF"}},
        {"NUL-free control bytes", "\x01\x02\t\x7F\r\n", {"\x01\x02\t\x7F"}},
        LargeCase(),
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Put("in.ged", c.bytes);
        kwgen::GedLines store;
        store.Load("in.ged");
        // Nothing further is worth checking if the load already differs.
        ASSERT_EQ(LinesOf(store), c.lines);
        store.Save("in.ged");
        // Not the bytes that went in: each line now ends in CR LF, the last one too if it had no
        // end before.
        EXPECT_EQ(Get("in.ged"), Saved(c.lines));
        // Neither a .bak nor a helper file of the save may be left behind.
        EXPECT_EQ(NamesIn(dir.Path()), Lines{"in.ged"});
    }
}

// One handle of another program, and the error that a load and a save each have to meet while it
// is open.
struct HandleCase {
    const char* what;
    DWORD access;
    DWORD share;
    bool lock;
    DWORD loadError;  // 0: the load works
    DWORD saveError;  // 0: the save works
};

TEST(WindowsFiles, OtherProgramsHandlesDecideWhatLoadAndSaveMayDo) {
    const DWORD sharing = ERROR_SHARING_VIOLATION;
    // A load reads and leaves only reading to others, so it fails beside a writer or beside a
    // handle that does not share reading. A save lets nobody else read or write, so any handle
    // with either access stops it. A lock does not hinder opening the file but fails the load's
    // read, hence the other error. A handle for attributes alone takes no part in these checks.
    const std::vector<HandleCase> cases = {
        {"a reader that shares everything", GENERIC_READ, kShareAll, false, 0, sharing},
        {"a reader that shares reading only", GENERIC_READ, FILE_SHARE_READ, false, 0, sharing},
        {"a writer that shares everything", GENERIC_WRITE, kShareAll, false, sharing, sharing},
        {"a reader that shares nothing", GENERIC_READ, 0, false, sharing, sharing},
        {"a reader holding a lock", GENERIC_READ, kShareAll, true, ERROR_LOCK_VIOLATION, sharing},
        {"attributes only, sharing nothing", FILE_READ_ATTRIBUTES, 0, false, 0, 0},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        kwgen::GedLines store;
        // Loaded and edited before the other handle exists, so that the save is the only step of
        // this store that can be refused.
        LoadTree(store);
        std::string loaded;
        std::string saved;
        {
            // Held for the load and the save only: Get below could not open the file beside a
            // handle that shares nothing.
            const OtherProgram other("tree.ged", c.access, c.share, c.lock);
            loaded = Outcome([&] {
                // A second store, so that the edit waiting in the first one is not overwritten.
                kwgen::GedLines again;
                again.Load("tree.ged");
            });
            saved = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
        }
        // A lock is reported in the engine's own words, other errors in the system's. For 0 the
        // text goes unused.
        const std::string loadReason =
            c.loadError == ERROR_LOCK_VIOLATION ? std::string(kwgen::kInUse) : Reason(c.loadError);
        EXPECT_EQ(loaded, c.loadError == 0 ? "ok" : OpenFailure("tree.ged", loadReason));
        EXPECT_EQ(saved, c.saveError == 0 ? "ok" : CreateFailure("tree.ged", Reason(c.saveError)));
        // Either the whole new text or the whole old one; a refused save may not leave a mixture,
        // nor a .bak, as the names below show.
        EXPECT_EQ(Get("tree.ged"), c.saveError == 0 ? Saved(kNewLines) : kTree);
        const Lines names =
            c.saveError == 0 ? Lines{"tree.ged", "tree.ged.bak"} : Lines{"tree.ged"};
        EXPECT_EQ(NamesIn(dir.Path()), names);
    }
}

// Well within the wait for passing handles, and well beyond it.
constexpr std::chrono::milliseconds kBrief = kwgen::kHeldWait / 6;
// Both lengths hang on kHeldWait, so the cases move with it. At three times the wait, a load or
// save begun right after the handle was opened has given up well before it is let go of.
constexpr std::chrono::milliseconds kLong = kwgen::kHeldWait * 3;

// Like HandleCase, but the handle goes away after hold, it may be on the .bak, and the outcome is
// given as the reason in the message.
struct PassingCase {
    const char* what;
    const char* held;  // the file the handle is on
    DWORD access;
    DWORD share;
    bool lock;
    std::chrono::milliseconds hold;
    std::string loadReason;  // empty: the load works
    std::string saveReason;  // empty: the save works
};

TEST(WindowsFiles, HandlesLetGoOfSoonAreWaitedForAndOthersStillRefuse) {
    const std::string sharing = Reason(ERROR_SHARING_VIOLATION);
    // A held .bak shows up as access denied, not as a sharing violation, and its reason is wrapped
    // in a text that names the .bak.
    const std::string bakRefused =
        kwgen::BackupFailure("tree.ged.bak", Reason(ERROR_ACCESS_DENIED));
    // One that may delete the file, sharing reading and writing: the save
    // opens the file, but cannot move it.
    const DWORD mayDelete = DELETE;
    // Leaves out FILE_SHARE_DELETE. Renaming a file needs DELETE access, which this handle thereby
    // withholds from others. The load is refused for its own reason: it leaves only reading to
    // others, and this handle already has DELETE access.
    const DWORD readWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The same handles are tried briefly and long. The brief ones are waited out, except the lock,
    // which fails the load at once; the save beside it meets a sharing violation instead and so
    // does wait. A long reader still lets the load through, as two readers go together.
    const std::vector<PassingCase> cases = {
        {"a reader that shares everything", "tree.ged", GENERIC_READ, kShareAll, false, kBrief, "",
         ""},
        {"a writer that shares everything", "tree.ged", GENERIC_WRITE, kShareAll, false, kBrief, "",
         ""},
        {"one that may delete it", "tree.ged", mayDelete, readWrite, false, kBrief, "", ""},
        {"a reader of the older .bak", "tree.ged.bak", GENERIC_READ, FILE_SHARE_READ, false, kBrief,
         "", ""},
        // A lock is another copy of the program or another program at work:
        // never waited for.
        {"a reader holding a lock", "tree.ged", GENERIC_READ, kShareAll, true, kBrief,
         std::string(kwgen::kInUse), ""},
        {"a reader that shares everything, long", "tree.ged", GENERIC_READ, kShareAll, false, kLong,
         "", sharing},
        {"a writer that shares everything, long", "tree.ged", GENERIC_WRITE, kShareAll, false,
         kLong, sharing, sharing},
        {"one that may delete it, long", "tree.ged", mayDelete, readWrite, false, kLong, sharing,
         sharing},
        {"a reader of the older .bak, long", "tree.ged.bak", GENERIC_READ, FILE_SHARE_READ, false,
         kLong, "", bakRefused},
    };
    for (const PassingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // An older .bak is there from the start, so that a refused save can be seen to leave it
        // alone.
        Put("tree.ged.bak", "older");
        kwgen::GedLines store;
        LoadTree(store);
        std::string loaded;
        std::string saved;
        {
            // Load and save each get a handle of their own. With a single one, the time the load
            // spends waiting would be taken off the hold the save is meant to meet.
            const PassingProgram other(c.held, c.access, c.share, c.lock, c.hold);
            loaded = Outcome([&] {
                kwgen::GedLines again;
                again.Load("tree.ged");
            });
        }
        {
            const PassingProgram other(c.held, c.access, c.share, c.lock, c.hold);
            saved = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
        }
        EXPECT_EQ(loaded, c.loadReason.empty() ? "ok" : OpenFailure("tree.ged", c.loadReason));
        EXPECT_EQ(saved, c.saveReason.empty() ? "ok" : CreateFailure("tree.ged", c.saveReason));
        EXPECT_EQ(Get("tree.ged"), c.saveReason.empty() ? Saved(kNewLines) : kTree);
        // After a save that worked the older .bak has given way to the version just replaced.
        EXPECT_EQ(Get("tree.ged.bak"), c.saveReason.empty() ? kTree : "older");
        EXPECT_EQ(NamesIn(dir.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
    }
}

TEST(WindowsFiles, AChangeMadeWhileTheSaveWaitsToReplaceTheFileIsRefused) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    // The LockedFile is a temporary, gone at the end of this statement, so it does not stand in
    // the way of the save below.
    kwgen::FileIdentity loaded = kwgen::LockedFile("tree.ged").Identity();
    // Outside the lambda, so that the thread lives on when ReplaceFile throws and can be joined
    // before the checks.
    std::optional<std::jthread> other;
    const std::string saved = Outcome([&] {
        kwgen::ReplaceFile("tree.ged",
                           [&](kwgen::ByteSink& sink) {
                               // Allowed beside the save's own handle; the
                               // replace cannot move the file while it is held.
                               const HANDLE mayDelete =
                                   Hold("tree.ged", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE);
                               other.emplace([mayDelete] {
                                   // Written as soon as the save lets go of it.
                                   const auto deadline = std::chrono::steady_clock::now() + kLong;
                                   HANDLE writer = INVALID_HANDLE_VALUE;
                                   // While the save has the file open, each try fails with a
                                   // sharing violation. The first to succeed falls between the
                                   // save closing its handle and the move that mayDelete still
                                   // blocks. The deadline keeps a save that never lets go from
                                   // hanging the case.
                                   while (writer == INVALID_HANDLE_VALUE &&
                                          std::chrono::steady_clock::now() < deadline) {
                                       // This has to share deleting, as mayDelete is still open
                                       // with that access.
                                       writer = ::CreateFileW(L"tree.ged", GENERIC_WRITE, kShareAll,
                                                              nullptr, TRUNCATE_EXISTING,
                                                              FILE_ATTRIBUTE_NORMAL, nullptr);
                                       ::Sleep(1);
                                   }
                                   // mayDelete is closed last. Closed earlier, it would let the
                                   // save move the file before the change is in it, and the case
                                   // would prove nothing.
                                   DWORD done = 0;
                                   ::WriteFile(writer, "changed\r\n", 9, &done, nullptr);
                                   ::CloseHandle(writer);
                                   ::CloseHandle(mayDelete);
                               });
                               sink("new\r\n");
                           },
                           {&loaded, kwgen::Backup::Keep});
    });
    // Joins the thread, so that its writes are done and its handles closed before the file is
    // read.
    other.reset();
    EXPECT_EQ(saved, CreateFailure("tree.ged", kChanged));
    EXPECT_EQ(Get("tree.ged"), "changed\r\n");
    // No .bak, though one was asked for: the refusal has to undo whatever the save had prepared.
    EXPECT_EQ(NamesIn(dir.Path()), Lines{"tree.ged"});
}

TEST(WindowsFiles, WhileLoadingOthersMayOnlyReadAndWhileSavingNobodyMayOpen) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    {
        // Holds the file open until the end of this block, as a load does while it reads.
        const kwgen::LockedFile file("tree.ged");
        EXPECT_EQ(OtherOpen("tree.ged", GENERIC_READ, kShareAll), 0U);
        EXPECT_EQ(OtherOpen("tree.ged", GENERIC_WRITE, kShareAll), DWORD{ERROR_SHARING_VIOLATION});
    }
    // Both start as 0, which stands for "could be opened", so a callback that never ran would fail
    // the checks too.
    DWORD readDuringSave = 0;
    DWORD writeDuringSave = 0;
    kwgen::ReplaceFile("tree.ged", [&](kwgen::ByteSink& sink) {
        readDuringSave = OtherOpen("tree.ged", GENERIC_READ, kShareAll);
        writeDuringSave = OtherOpen("tree.ged", GENERIC_WRITE, kShareAll);
        sink("new\r\n");
    });
    EXPECT_EQ(readDuringSave, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(writeDuringSave, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(Get("tree.ged"), "new\r\n");
    // Renaming it is left open, for the save's own replace; a rename by
    // another program while the bytes are written is caught before the replace.
    Put("tree.ged", kTree);
    // Read anew, as the file has been replaced and rewritten since the identity would first have
    // been taken.
    kwgen::FileIdentity reloaded = kwgen::LockedFile("tree.ged").Identity();
    EXPECT_EQ(Outcome([&] {
                  kwgen::ReplaceFile("tree.ged",
                                     [](kwgen::ByteSink& sink) {
                                         // The file now under the name has the very same bytes,
                                         // yet the save has to refuse: which file it is counts,
                                         // not what is in it.
                                         fs::rename("tree.ged", "moved.ged");
                                         Put("tree.ged", kTree);
                                         sink("new\r\n");
                                     },
                                     {&reloaded, kwgen::Backup::Keep});
              }),
              CreateFailure("tree.ged", kChanged));
    EXPECT_EQ(Get("tree.ged"), kTree);
    // The file that was moved away keeps its bytes as well, so the new text has gone to neither of
    // the two.
    EXPECT_EQ(Get("moved.ged"), kTree);
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"moved.ged", "tree.ged"}));
}

TEST(WindowsFiles, NamesBeyondAsciiRoundTrip) {
    ScratchDir dir;
    // The names mix characters of two and of three UTF-8 bytes. Those of three are beyond code
    // page 1252, so a name passed through that code page on its way would not come back whole.
    const std::string folder = "Ahnen \xC3\x86r\xC3\xB8 \xE5\xAE\xB6\xE7\xB3\xBB";
    const std::string name = folder + "\\Stammbaum \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.ged";
    fs::create_directory(U8(folder));
    Put(name, kTree);
    EXPECT_EQ(LoadAndSave(name, kwgen::Backup::Keep), "ok");
    EXPECT_EQ(Get(name), Saved(kNewLines));
    EXPECT_EQ(Get(name + ".bak"), kTree);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(U8(folder))) {
        names.push_back(Utf8(entry.path().filename()));
    }
    // A directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"Stammbaum \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.ged",
                            "Stammbaum \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.ged.bak"}));
    // The name also has to come through unharmed in an error text, here for a file that is not
    // there.
    const std::string missing = folder + "\\fehlt \xC3\xA4.ged";
    EXPECT_EQ(Outcome([&] {
                  kwgen::GedLines store;
                  store.Load(missing);
              }),
              OpenFailure(missing, Reason(ERROR_FILE_NOT_FOUND)));
}

TEST(WindowsFiles, ANameThatIsNoUtf8IsTakenInTheCodePage) {
    // What byte C4 stands for depends on the code page; under another one the name below would
    // mean another file.
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the case is written for code page 1252";
    }
    ScratchDir dir;
    Put("Stammbaum \xC3\x84.ged", kTree);                // UTF-8 for the A umlaut
    // C4 opens a two-byte sequence in UTF-8, but a full stop follows, so the name does not hold as
    // UTF-8 and is read in the code page. It then leads to the file written under the UTF-8 name
    // above.
    EXPECT_EQ(LoadAndSave("Stammbaum \xC4.ged"), "ok");  // the same in code page 1252
    EXPECT_EQ(Get("Stammbaum \xC3\x84.ged"), Saved(kNewLines));
}

// olderBak says whether a .bak is there before the save, names what the folder holds after it.
struct BackupCase {
    const char* what;
    kwgen::Backup backup;
    bool olderBak;
    Lines names;
    std::optional<std::string> bak;  // what the .bak holds, if there is one
};

TEST(WindowsFiles, TheBakHoldsThePreviousVersionWhenAskedFor) {
    const std::vector<BackupCase> cases = {
        {"kept", kwgen::Backup::Keep, false, {"tree.ged", "tree.ged.bak"}, kTree},
        {"kept over an older one", kwgen::Backup::Keep, true, {"tree.ged", "tree.ged.bak"}, kTree},
        {"not asked for", kwgen::Backup::None, false, {"tree.ged"}, std::nullopt},
        {"not asked for, an older one stays",
         kwgen::Backup::None,
         true,
         {"tree.ged", "tree.ged.bak"},
         "older"},
    };
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Put("tree.ged", kTree);
        if (c.olderBak) {
            Put("tree.ged.bak", "older");
        }
        // Without a backup the save neither makes a .bak nor touches one that is there, so "older"
        // survives the last case.
        EXPECT_EQ(LoadAndSave("tree.ged", c.backup), "ok");
        EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
        EXPECT_EQ(NamesIn(dir.Path()), c.names);
        if (c.bak) {
            EXPECT_EQ(Get("tree.ged.bak"), *c.bak);
        }
    }
}

TEST(WindowsFiles, ABakThatCannotBeReplacedLeavesEverythingAsItWas) {
    ScratchDir dir;
    Put("tree.ged.bak", "older");
    kwgen::GedLines store;
    LoadTree(store);
    std::string saved;
    {
        // Another program holds the older .bak, so it cannot be replaced.
        const OtherProgram other("tree.ged.bak", GENERIC_READ, FILE_SHARE_READ);
        saved = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
    }
    // Only the part up to the colon is compared; the system's reason after it is left open here.
    EXPECT_NE(saved.find("EFCreateError: Cannot create file \"" + FullUtf8("tree.ged") +
                         "\". The previous version cannot be kept as \"tree.ged.bak\": "),
              std::string::npos)
        << saved;
    EXPECT_EQ(Get("tree.ged"), kTree);
    EXPECT_EQ(Get("tree.ged.bak"), "older");
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
    // The failed save's own renames are no change by another program.
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::None); }), "ok");
    // The edit is still in the store after the failed save, so trying again without a new load
    // writes the new line.
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
}

// Sets the file's last write time back to what it was.
void SetWriteTime(const std::string& name, const FILETIME& time) {
    // This access is all that setting times needs, and the contents stay untouched. The two null
    // arguments leave the creation and last access times alone.
    const HANDLE file = ::CreateFileW(U8(name).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
}

FILETIME WriteTime(const std::string& name) {
    // Zeroed, so a file that cannot be queried gives a time of 0.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(U8(name).c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// change runs after the load and before the save, in the case's own folder.
struct ChangeCase {
    const char* what;
    std::function<void()> change;
    std::string after;  // the file's bytes after the change
};

TEST(WindowsFiles, ChangesByOthersSinceTheLoadAreRefused) {
    // One letter differs from kTree, b.jpg for a.jpg, so the size is the same and cannot give the
    // change away.
    const std::string same = "0 HEAD\r\n1 _FILE C:\\Gen\\b.jpg\r\n2 _KEYS old\r\n";
    const std::vector<ChangeCase> cases = {
        {"a line added", [] { Put("tree.ged", kTree + "0 TRLR\r\n"); }, kTree + "0 TRLR\r\n"},
        {"the same size, the write time put back",
         [&] {
             // Taken before the write and put back after it. With size and write time both as they
             // were, the save has to notice the change by something else.
             const FILETIME was = WriteTime("tree.ged");
             Put("tree.ged", same);
             SetWriteTime("tree.ged", was);
         },
         same},
        {"another file put in its place with the same bytes",
         [] {
             // Deleted and written anew, it is another file under the old name, even with equal
             // bytes.
             fs::remove("tree.ged");
             Put("tree.ged", kTree);
         },
         kTree},
        {"renamed away and another file renamed in",
         [] {
             fs::rename("tree.ged", "moved.ged");
             Put("other.ged", kTree);
             fs::rename("other.ged", "tree.ged");
             // Removed so that tree.ged is the only name left, as the check after each case
             // expects.
             fs::remove("moved.ged");
         },
         kTree},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        kwgen::GedLines store;
        LoadTree(store);
        ::Sleep(20);  // so that times the change sets differ from the load's
        c.change();
        // A backup is asked for, yet none may appear: the check has to come before anything is
        // moved or overwritten for good.
        EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }),
                  CreateFailure("tree.ged", kChanged));
        // The other program's text stays as it was written.
        EXPECT_EQ(Get("tree.ged"), c.after);
        EXPECT_EQ(NamesIn(dir.Path()), Lines{"tree.ged"});
    }
}

TEST(WindowsFiles, SavingAgainWithoutALoadIsNoChangeByOthers) {
    ScratchDir dir;
    kwgen::GedLines store;
    LoadTree(store);
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
    EXPECT_EQ(Get("tree.ged.bak"), Saved(kNewLines));
}

// Its whole copy becomes the .bak once the write is done, or goes.
TEST(WindowsFiles, AFileWithOtherLinksIsWrittenInPlaceAfterAWholeCopy) {
    for (const kwgen::Backup backup : {kwgen::Backup::Keep, kwgen::Backup::None}) {
        const bool kept = backup == kwgen::Backup::Keep;
        SCOPED_TRACE(kept ? "keeping the .bak" : "without a .bak");
        ScratchDir dir;
        Put("tree.ged", kTree);
        // A second name for the same file, not a copy. A save that moved a new file into place
        // would part the two and leave the old text under other.ged.
        ASSERT_TRUE(::CreateHardLinkW(L"other.ged", L"tree.ged", nullptr));
        EXPECT_EQ(LoadAndSave("tree.ged", backup), "ok");
        EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
        // Both names show the new text, which proves that the bytes were written into the file
        // itself.
        EXPECT_EQ(Get("other.ged"), Saved(kNewLines));
        if (kept) {
            EXPECT_EQ(Get("tree.ged.bak"), kTree);
        }
        // Without a backup the copy made for the write has to be gone again.
        EXPECT_EQ(NamesIn(dir.Path()), kept ? (Lines{"other.ged", "tree.ged", "tree.ged.bak"})
                                            : (Lines{"other.ged", "tree.ged"}));
    }
}

// The access list of a file as text; empty where there is none to read.
std::string AccessListOf(const wchar_t* name) {
    // The system allocates the descriptor, and later the text; both are given back with LocalFree.
    PSECURITY_DESCRIPTOR security = nullptr;
    if (::GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &security) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    std::string list;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        for (const wchar_t* at = text; *at != L'\0'; ++at) {
            list += static_cast<char>(*at);  // the text is ASCII
        }
        ::LocalFree(text);
    }
    ::LocalFree(security);
    // Also empty if the descriptor was read but could not be turned into text.
    return list;
}

// The whole copy that a write in place keeps takes the file's access list,
// not what the folder hands down, which may let in more.
TEST(WindowsFiles, TheInPlaceCopyHasTheFilesAccessList) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    // Its owner alone, and everyone may read: not the folder's list.
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &security, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    // Points into security and is no copy, so the descriptor may be freed only after the list has
    // been set on the file.
    PACL list = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(security, &present, &list, &defaulted));
    // PROTECTED keeps entries inherited from the folder out of the file's list. The result is kept
    // and not asserted, as a file system without access lists is a reason to skip.
    const DWORD set =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(L"tree.ged"), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr);
    ::LocalFree(security);
    const std::string before = AccessListOf(L"tree.ged");
    // A new file shows the list the folder hands down, for comparison.
    Put("fresh.ged", kTree);
    // If the list could not be set or read, or is no different from the folder's, equal lists at
    // the end would say nothing about where the copy got its own.
    if (set != ERROR_SUCCESS || before.empty() || before == AccessListOf(L"fresh.ged")) {
        GTEST_SKIP() << "access lists are not kept here: " << before;
    }
    ASSERT_TRUE(::DeleteFileW(L"fresh.ged"));
    // The second link is what makes the save write in place and so make the copy.
    ASSERT_TRUE(::CreateHardLinkW(L"other.ged", L"tree.ged", nullptr));
    EXPECT_EQ(LoadAndSave("tree.ged", kwgen::Backup::Keep), "ok");
    EXPECT_EQ(Get("tree.ged.bak"), kTree);
    // The .bak is that copy, kept under its final name.
    EXPECT_EQ(AccessListOf(L"tree.ged.bak"), before);
}

TEST(WindowsFiles, AttributesOfTheFileAreKept) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    // A save that puts a new file in place has to carry the attribute over, as a new file is not
    // hidden by itself.
    ASSERT_TRUE(::SetFileAttributesW(L"tree.ged", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(LoadAndSave("tree.ged", kwgen::Backup::Keep), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
    // Only this bit is looked at; the system may set others, such as the archive bit, on its own.
    EXPECT_NE(::GetFileAttributesW(L"tree.ged") & FILE_ATTRIBUTE_HIDDEN, 0U);
}

// prepare sets up the folder, name is the file to save to, and error is what Windows has to
// answer.
struct RefusalCase {
    const char* what;
    std::function<void()> prepare;
    std::string name;
    DWORD error;
};

TEST(WindowsFiles, SavesTheSystemRefusesSayWhy) {
    const std::vector<RefusalCase> cases = {
        {"a read-only file",
         [] {
             Put("tree.ged", kTree);
             ::SetFileAttributesW(L"tree.ged", FILE_ATTRIBUTE_READONLY);
         },
         "tree.ged", ERROR_ACCESS_DENIED},
        {"a missing folder", [] {}, "gone\\tree.ged", ERROR_PATH_NOT_FOUND},
        {"a folder by that name", [] { fs::create_directory("tree.ged"); }, "tree.ged",
         ERROR_ACCESS_DENIED},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.prepare();
        // Taken after the preparation, so that the later comparison shows just what the refused
        // save left behind.
        const Lines before = NamesIn(dir.Path());
        EXPECT_EQ(Outcome([&] {
                      kwgen::ReplaceFile(c.name, [](kwgen::ByteSink& sink) { sink("new\r\n"); });
                  }),
                  CreateFailure(c.name, Reason(c.error)));
        // The names are checked before the read-only mark comes off again; Windows does not delete
        // a file that still has it. In the case with no tree.ged that call fails, which does no
        // harm.
        EXPECT_EQ(NamesIn(dir.Path()), before);
        ::SetFileAttributesW(L"tree.ged", FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(WindowsFiles, SystemTextsEndWithoutBlanksOrFullStops) {
    // Windows ends its own texts with a full stop and a line end, which would stand in the middle
    // of a message once the text is put into one.
    for (const DWORD err : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                            ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        SCOPED_TRACE(err);
        const std::string text = Reason(err);
        // Stops here if the text is empty, as back() needs at least one character.
        ASSERT_FALSE(text.empty());
        const char last = text.back();
        EXPECT_TRUE(last != '.' && last != ' ' && last != '\r' && last != '\n') << text;
    }
}

}  // namespace

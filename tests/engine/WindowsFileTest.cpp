// The file layer on Windows: what other programs' handles may do during a
// load and a save, names beyond ASCII, bytes that text mode would change,
// the .bak, and changes made by others.

#include <windows.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FileOutcomes.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/FileIo.h"
#include "engine/GedLines.h"
#include "engine/LockedFile.h"
#include "engine/SystemCalls.h"

namespace {

// A UTF-8 name as a path; a plain std::string would be taken in the code page.
fs::path U8(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(U8(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Get(const std::string& name) {
    std::ifstream in(U8(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FullUtf8(const std::string& name) {
    return Utf8(fs::current_path() / U8(name));
}

std::string Reason(DWORD err) {
    return kwgen::SystemText(static_cast<int>(err));
}

std::string OpenFailure(const std::string& name, const std::string& reason) {
    return "EFOpenError: Cannot open file \"" + FullUtf8(name) + "\". " + reason;
}

std::string CreateFailure(const std::string& name, const std::string& reason) {
    return "EFCreateError: Cannot create file \"" + FullUtf8(name) + "\". " + reason;
}

const std::string kChanged = std::string(kwgen::kChangedOutside);

// A handle another program holds on a file, with a lock on all of it if asked.
class OtherProgram final {
public:
    OtherProgram(const std::string& name, DWORD access, DWORD share, bool lock = false)
        : handle_(::CreateFileW(U8(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {
        OVERLAPPED at{};
        if (handle_ == INVALID_HANDLE_VALUE ||
            (lock && !::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   MAXDWORD, MAXDWORD, &at))) {
            throw std::runtime_error("cannot hold " + name);
        }
    }
    ~OtherProgram() { ::CloseHandle(handle_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

private:
    HANDLE handle_;
};

// Whether another program could open the file so: 0, or the error it got.
DWORD OtherOpen(const std::string& name, DWORD access, DWORD share) {
    const HANDLE handle = ::CreateFileW(U8(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    ::CloseHandle(handle);
    return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const std::string kTree = "0 HEAD\r\n1 _FILE C:\\Gen\\a.jpg\r\n2 _KEYS old\r\n";
const Lines kTreeLines = {"0 HEAD", "1 _FILE C:\\Gen\\a.jpg", "2 _KEYS old"};
const Lines kNewLines = {"0 HEAD", "1 _FILE C:\\Gen\\a.jpg", "2 _KEYS new"};

// Loads name and saves it with its last line replaced.
std::string LoadAndSave(const std::string& name, kwgen::Backup backup = kwgen::Backup::None) {
    return Outcome([&] {
        kwgen::GedLines store;
        store.Load(name);
        store.Replace(2, "2 _KEYS new");
        store.Save(name, backup);
    });
}

struct BytesCase {
    const char* what;
    std::string bytes;
    Lines lines;
};

// A file over several read pieces, write stages and write-back runs.
BytesCase LargeCase() {
    BytesCase large{"5 MiB of lines with Ctrl-Z and lone CRs", {}, {}};
    for (int i = 0; large.bytes.size() < (std::size_t{5} << 20); ++i) {
        std::string line = "1 NOTE " + std::to_string(i) + std::string(60, 'x') + '\x1A';
        large.bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
        large.lines.push_back(line);
    }
    return large;
}

TEST(WindowsFiles, BytesThatTextModeWouldChangeSurviveLoadAndSave) {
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
        ASSERT_EQ(LinesOf(store), c.lines);
        store.Save("in.ged");
        EXPECT_EQ(Get("in.ged"), Saved(c.lines));
        EXPECT_EQ(NamesIn(dir.Path()), Lines{"in.ged"});
    }
}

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
        Put("tree.ged", kTree);
        kwgen::GedLines store;
        store.Load("tree.ged");
        store.Replace(2, "2 _KEYS new");
        std::string loaded;
        std::string saved;
        {
            const OtherProgram other("tree.ged", c.access, c.share, c.lock);
            loaded = Outcome([&] {
                kwgen::GedLines again;
                again.Load("tree.ged");
            });
            saved = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
        }
        const std::string loadReason =
            c.loadError == ERROR_LOCK_VIOLATION ? std::string(kwgen::kInUse) : Reason(c.loadError);
        EXPECT_EQ(loaded, c.loadError == 0 ? "ok" : OpenFailure("tree.ged", loadReason));
        EXPECT_EQ(saved, c.saveError == 0 ? "ok" : CreateFailure("tree.ged", Reason(c.saveError)));
        EXPECT_EQ(Get("tree.ged"), c.saveError == 0 ? Saved(kNewLines) : kTree);
        const Lines names =
            c.saveError == 0 ? Lines{"tree.ged", "tree.ged.bak"} : Lines{"tree.ged"};
        EXPECT_EQ(NamesIn(dir.Path()), names);
    }
}

TEST(WindowsFiles, WhileLoadingOthersMayOnlyReadAndWhileSavingNobodyMayOpen) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    {
        const kwgen::LockedFile file("tree.ged");
        EXPECT_EQ(OtherOpen("tree.ged", GENERIC_READ, kShareAll), 0U);
        EXPECT_EQ(OtherOpen("tree.ged", GENERIC_WRITE, kShareAll), DWORD{ERROR_SHARING_VIOLATION});
    }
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
    kwgen::FileIdentity reloaded = kwgen::LockedFile("tree.ged").Identity();
    EXPECT_EQ(Outcome([&] {
                  kwgen::ReplaceFile("tree.ged",
                                     [](kwgen::ByteSink& sink) {
                                         fs::rename("tree.ged", "moved.ged");
                                         Put("tree.ged", kTree);
                                         sink("new\r\n");
                                     },
                                     {&reloaded, kwgen::Backup::Keep});
              }),
              CreateFailure("tree.ged", kChanged));
    EXPECT_EQ(Get("tree.ged"), kTree);
    EXPECT_EQ(Get("moved.ged"), kTree);
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"moved.ged", "tree.ged"}));
}

TEST(WindowsFiles, NamesBeyondAsciiRoundTrip) {
    ScratchDir dir;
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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"Stammbaum \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.ged",
                            "Stammbaum \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.ged.bak"}));
    const std::string missing = folder + "\\fehlt \xC3\xA4.ged";
    EXPECT_EQ(Outcome([&] {
                  kwgen::GedLines store;
                  store.Load(missing);
              }),
              OpenFailure(missing, Reason(ERROR_FILE_NOT_FOUND)));
}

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
    Put("tree.ged", kTree);
    Put("tree.ged.bak", "older");
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "2 _KEYS new");
    std::string saved;
    {
        // Another program holds the older .bak, so it cannot be replaced.
        const OtherProgram other("tree.ged.bak", GENERIC_READ, FILE_SHARE_READ);
        saved = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
    }
    EXPECT_NE(saved.find("EFCreateError: Cannot create file \"" + FullUtf8("tree.ged") +
                         "\". The previous version cannot be kept as \"tree.ged.bak\": "),
              std::string::npos)
        << saved;
    EXPECT_EQ(Get("tree.ged"), kTree);
    EXPECT_EQ(Get("tree.ged.bak"), "older");
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
    // The failed save's own renames are no change by another program.
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::None); }), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
}

// Sets the file's last write time back to what it was.
void SetWriteTime(const std::string& name, const FILETIME& time) {
    const HANDLE file = ::CreateFileW(U8(name).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
}

FILETIME WriteTime(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(U8(name).c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

struct ChangeCase {
    const char* what;
    std::function<void()> change;
    std::string after;  // the file's bytes after the change
};

TEST(WindowsFiles, ChangesByOthersSinceTheLoadAreRefused) {
    const std::string same = "0 HEAD\r\n1 _FILE C:\\Gen\\b.jpg\r\n2 _KEYS old\r\n";
    const std::vector<ChangeCase> cases = {
        {"a line added", [] { Put("tree.ged", kTree + "0 TRLR\r\n"); }, kTree + "0 TRLR\r\n"},
        {"the same size, the write time put back",
         [&] {
             const FILETIME was = WriteTime("tree.ged");
             Put("tree.ged", same);
             SetWriteTime("tree.ged", was);
         },
         same},
        {"another file put in its place with the same bytes",
         [] {
             fs::remove("tree.ged");
             Put("tree.ged", kTree);
         },
         kTree},
        {"renamed away and another file renamed in",
         [] {
             fs::rename("tree.ged", "moved.ged");
             Put("other.ged", kTree);
             fs::rename("other.ged", "tree.ged");
             fs::remove("moved.ged");
         },
         kTree},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Put("tree.ged", kTree);
        kwgen::GedLines store;
        store.Load("tree.ged");
        store.Replace(2, "2 _KEYS new");
        ::Sleep(20);  // so that times the change sets differ from the load's
        c.change();
        EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }),
                  CreateFailure("tree.ged", kChanged));
        EXPECT_EQ(Get("tree.ged"), c.after);
        EXPECT_EQ(NamesIn(dir.Path()), Lines{"tree.ged"});
    }
}

TEST(WindowsFiles, SavingAgainWithoutALoadIsNoChangeByOthers) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "2 _KEYS new");
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
    EXPECT_EQ(Get("tree.ged.bak"), Saved(kNewLines));
}

TEST(WindowsFiles, AFileWithOtherLinksIsWrittenInPlaceAfterAWholeBak) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    ASSERT_TRUE(::CreateHardLinkW(L"other.ged", L"tree.ged", nullptr));
    EXPECT_EQ(LoadAndSave("tree.ged"), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
    EXPECT_EQ(Get("other.ged"), Saved(kNewLines));
    EXPECT_EQ(Get("tree.ged.bak"), kTree);
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"other.ged", "tree.ged", "tree.ged.bak"}));
}

TEST(WindowsFiles, AttributesOfTheFileAreKept) {
    ScratchDir dir;
    Put("tree.ged", kTree);
    ASSERT_TRUE(::SetFileAttributesW(L"tree.ged", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(LoadAndSave("tree.ged", kwgen::Backup::Keep), "ok");
    EXPECT_EQ(Get("tree.ged"), Saved(kNewLines));
    EXPECT_NE(::GetFileAttributesW(L"tree.ged") & FILE_ATTRIBUTE_HIDDEN, 0U);
}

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
        const Lines before = NamesIn(dir.Path());
        EXPECT_EQ(Outcome([&] {
                      kwgen::ReplaceFile(c.name, [](kwgen::ByteSink& sink) { sink("new\r\n"); });
                  }),
                  CreateFailure(c.name, Reason(c.error)));
        EXPECT_EQ(NamesIn(dir.Path()), before);
        ::SetFileAttributesW(L"tree.ged", FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(WindowsFiles, SystemTextsEndWithoutBlanksOrFullStops) {
    for (const DWORD err : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                            ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        SCOPED_TRACE(err);
        const std::string text = Reason(err);
        ASSERT_FALSE(text.empty());
        const char last = text.back();
        EXPECT_TRUE(last != '.' && last != ' ' && last != '\r' && last != '\n') << text;
    }
}

}  // namespace

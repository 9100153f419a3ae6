#include "engine/job/MediaBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/Tables.h"
#include "engine/lines/GedLines.h"

namespace {

namespace fs = std::filesystem;
using kwgen::MediaBase;
using kwgen::MediaBaseOptions;
using kwgen::MediaBaseSource;

// Writes bytes at path below the scratch folder, making its folders.
std::string Put(const ScratchDir& dir, const std::string& path, const std::string& bytes) {
    fs::create_directories((dir.Path() / path).parent_path());
    dir.Write(path, bytes);
    return (dir.Path() / path).string();
}

// The base both ways: from the loaded lines and from the file itself. They must agree.
MediaBase Resolve(const std::string& name, const MediaBaseOptions& options = {}) {
    kwgen::GedLines lines;
    std::error_code ec;
    if (fs::is_regular_file(name, ec)) {
        lines.Load(name);
    }
    const MediaBase loaded = kwgen::ResolveMediaBase(name, lines, options);
    const MediaBase read = kwgen::PreviewMediaBase(name, options);
    EXPECT_EQ(read.base, loaded.base);
    EXPECT_EQ(read.source, loaded.source);
    EXPECT_EQ(read.wineDrive, loaded.wineDrive);
    return loaded;
}

std::string Head(const std::string& fileLine) {
    return "0 HEAD\r\n1 SOUR X\r\n" + fileLine + "1 CHAR ANSI\r\n";
}

std::string Media(const std::vector<std::string>& paths) {
    std::string text;
    int n = 0;
    for (const std::string& path : paths) {
        text += "0 @M" + std::to_string(++n) + "@ OBJE\r\n1 _FILE " + path + "\r\n";
    }
    return text + "0 TRLR\r\n";
}

}  // namespace

TEST(MediaBase, WindowsFormNames) {
    const std::pair<std::string, bool> cases[] = {
        {R"(C:\Gen\tree.ged)", true},  {R"(Gen\tree.ged)", true},
        {"C:tree.ged", true},          {R"(\\Srv\Share\t.ged)", true},
        {"/home/ann/tree.ged", false}, {"tree.ged", false},
        {"/mnt/a:b/tree.ged", false},  {"", false},
    };
    for (const auto& [name, windows] : cases) {
        EXPECT_EQ(kwgen::IsWindowsFormName(name), windows) << name;
    }
}

// A Windows name keeps its path head whatever the file, the user or Wine say.
TEST(MediaBase, WindowsNameKeepsItsPathHead) {
    ScratchDir dir;
    const std::string name = R"(C:\Gen\tree.ged)";
    dir.Write(name, Head("1 FILE D:\\Other\\tree.ged\r\n") + Media({R"(E:\Gen\a.jpg)"}));
    MediaBaseOptions options;
    options.userBase = R"(X:\Mine\)";
    const MediaBase base = Resolve(name, options);
    EXPECT_EQ(base.base, R"(C:\Gen\)");
    EXPECT_EQ(base.source, MediaBaseSource::WindowsName);
}

// The header and the media paths, for a file in <scratch>/home/ann/Gen.
TEST(MediaBase, HeaderThenMediaPaths) {
    struct Case {
        const char* what;
        std::string text;
        std::string base;  // empty: none found
        MediaBaseSource source;
    };
    const Case cases[] = {
        {"header drive path", Head("1 FILE C:\\Gen\\tree.ged\r\n") + Media({}), R"(C:\Gen\)",
         MediaBaseSource::Header},
        {"header share path", Head("1 FILE \\\\Srv\\Share\\Gen\\tree.ged\r\n") + Media({}),
         R"(\\Srv\Share\Gen\)", MediaBaseSource::Header},
        {"header at the drive root", Head("1 FILE C:\\tree.ged\r\n") + Media({}), R"(C:\)",
         MediaBaseSource::Header},
        {"header before media paths",
         Head("1 FILE C:\\Gen\\tree.ged\r\n") + Media({R"(D:\Users\Ann\Gen\a.jpg)"}), R"(C:\Gen\)",
         MediaBaseSource::Header},
        {"header line ended by CR alone", "0 HEAD\r1 FILE C:\\Gen\\tree.ged\r0 TRLR\r",
         R"(C:\Gen\)", MediaBaseSource::Header},
        {"header line without a line end, the file's last", "0 HEAD\r\n1 FILE C:\\Gen\\tree.ged",
         R"(C:\Gen\)", MediaBaseSource::Header},
        {"relative header name falls through to media",
         Head("1 FILE tree.ged\r\n") + Media({R"(C:\Users\Ann\Gen\media\P\a.jpg)"}),
         R"(C:\Users\Ann\Gen\)", MediaBaseSource::MediaPaths},
        {"drive-relative header name", Head("1 FILE C:tree.ged\r\n") + Media({}), "",
         MediaBaseSource::None},
        {"FILE below level 1 is no header name", Head("2 FILE C:\\Gen\\tree.ged\r\n") + Media({}),
         "", MediaBaseSource::None},
        {"FILE of a later record is no header name",
         Head("") + "0 @S1@ SOUR\r\n1 FILE C:\\Gen\\tree.ged\r\n" + Media({}), "",
         MediaBaseSource::None},
        {"no HEAD record first", "0 @M0@ OBJE\r\n1 FILE C:\\Gen\\tree.ged\r\n" + Media({}), "",
         MediaBaseSource::None},
        {"longest matching media folder",
         Head("") + Media({R"(C:\Gen\a.jpg)", R"(C:\Users\Ann\Gen\media\b.jpg)"}),
         R"(C:\Users\Ann\Gen\)", MediaBaseSource::MediaPaths},
        {"letter case ignored, the media path's kept",
         Head("") + Media({R"(c:\USERS\ANN\GEN\Photos\a.jpg)"}), R"(c:\USERS\ANN\GEN\)",
         MediaBaseSource::MediaPaths},
        {"equal length: more matching names win",
         Head("") + Media({R"(D:\Bob\Gen\a.jpg)", R"(C:\Ann\Gen\b.jpg)"}), R"(C:\Ann\Gen\)",
         MediaBaseSource::MediaPaths},
        {"share media path", Head("") + Media({R"(\\Nas\Family\Gen\media\a.jpg)"}),
         R"(\\Nas\Family\Gen\)", MediaBaseSource::MediaPaths},
        {"relative media paths do not count", Head("") + Media({R"(Gen\media\a.jpg)"}), "",
         MediaBaseSource::None},
        {"no folder named like the file's", Head("") + Media({R"(C:\Pictures\a.jpg)"}), "",
         MediaBaseSource::None},
        {"a share name is no folder name", Head("") + Media({R"(\\Srv\Gen\a.jpg)"}), "",
         MediaBaseSource::None},
        {"media line without a line end", Head("") + "0 @M1@ OBJE\n1 _FILE C:\\A\\Gen\\a.jpg",
         R"(C:\A\Gen\)", MediaBaseSource::MediaPaths},
        {"a longer tag that begins with _FILE is no media line",
         Head("") + "0 @M1@ OBJE\r\n1 _FILEX C:\\Users\\Ann\\Gen\\a.jpg\r\n0 TRLR\r\n", "",
         MediaBaseSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const MediaBase base = Resolve(Put(dir, "home/ann/Gen/tree.ged", c.text));
        EXPECT_EQ(base.base, c.base);
        EXPECT_EQ(base.source, c.source);
    }
}

// A file that cannot be used shows no base at all, whatever the user or Wine
// would say; why, when it is there.
TEST(MediaBase, UnusableFileShowsNoBase) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "prefix/dosdevices");
    fs::create_symlink("../drive_c", dir.Path() / "prefix/dosdevices/c:");
    fs::create_directories(dir.Path() / "prefix/drive_c/Gen/folder.ged");
    const std::string utf16 = Put(dir, "prefix/drive_c/Gen/utf16.ged",
                                  std::string("\xFF\xFE"
                                              "0\0 \0H\0",
                                              8));
    const std::string nul = Put(dir, "prefix/drive_c/Gen/nul.ged", std::string("0 HEAD\r\n\0", 9));
    // A NUL byte past the first block, met only by the look through the media lines.
    std::string late = Head("") + Media({R"(C:\Gen\a.jpg)"});
    late.resize(std::size_t{3} << 20, '\n');
    const std::string lateNul = Put(dir, "late.ged", late + std::string(1, '\0'));
    const std::string kUtf16 =
        "It is not a GEDCOM file in an 8-bit character set but in UTF-16. Export it again from "
        "your genealogy program with the character set ANSI";
    const std::string kNot8Bit = "It is not a GEDCOM file in an 8-bit character set";
    struct Case {
        std::string name;
        std::string problem;
    };
    const Case cases[] = {
        {(dir.Path() / "Gen/missing.ged").string(), ""},
        {(dir.Path() / "prefix/drive_c/Gen/folder.ged").string(), "The file cannot be read"},
        {utf16, kUtf16},
        {nul, kNot8Bit},
        {lateNul, kNot8Bit},
    };
    for (const Case& c : cases) {
        for (const bool userText : {false, true}) {
            SCOPED_TRACE(c.name);
            if (userText && c.name == lateNul) {
                continue;  // found only by reading it all, which the user's text makes needless
            }
            MediaBaseOptions options;
            if (userText) {
                options.userBase = R"(X:\Mine\)";
            }
            const MediaBase base = kwgen::PreviewMediaBase(c.name, options);
            EXPECT_EQ(base.base, "");
            EXPECT_EQ(base.source, MediaBaseSource::Unreadable);
            EXPECT_EQ(base.problem, c.problem);
        }
    }
}

// The look at the header alone settles all but the media lines' rule, and
// then agrees with the whole look.
TEST(MediaBase, HeaderAloneSettlesAllButTheMediaRule) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "prefix/dosdevices");
    fs::create_symlink("../drive_c", dir.Path() / "prefix/dosdevices/c:");
    const std::string header =
        Put(dir, "a/tree.ged", Head("1 FILE C:\\Gen\\tree.ged\r\n") + Media({}));
    const std::string wine = Put(dir, "prefix/drive_c/Gen/tree.ged", Head("") + Media({}));
    const std::string media = Put(dir, "Gen/tree.ged", Head("") + Media({R"(C:\Gen\a.jpg)"}));
    const std::string missing = (dir.Path() / "missing.ged").string();
    const std::string windows = R"(C:\Gen\tree.ged)";
    for (const std::string& name : {header, wine, missing, windows}) {
        SCOPED_TRACE(name);
        const std::optional<MediaBase> quick = kwgen::PreviewMediaBaseFromHeader(name, {});
        ASSERT_TRUE(quick.has_value());
        const MediaBase whole = kwgen::PreviewMediaBase(name, {});
        EXPECT_EQ(quick->base, whole.base);
        EXPECT_EQ(quick->source, whole.source);
    }
    EXPECT_FALSE(kwgen::PreviewMediaBaseFromHeader(media, {}).has_value());
    EXPECT_EQ(kwgen::PreviewMediaBase(media, {}).base, R"(C:\Gen\)");
    // Asked to stop, the look through the media lines ends at once.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(kwgen::PreviewMediaBase(media, {}, stop.get_token()).source, MediaBaseSource::None);
}

// Step 1's encoding from the header alone, as the whole file's detection
// gives it; also for a file that is all header, its last line unended, which
// once read past the bytes the line stream had moved.
TEST(MediaBase, PreviewEncodingReadsTheHeader) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<kwgen::Encoding> encoding;
    };
    const Case cases[] = {
        {"declared", "0 HEAD\r\n1 CHAR UTF-8\r\n0 @M1@ OBJE\r\n1 _FILE a.jpg\r\n0 TRLR\r\n",
         kwgen::Encoding::Utf8},
        {"mark",
         "\xEF\xBB\xBF"
         "0 HEAD\n0 TRLR\n",
         kwgen::Encoding::Utf8},
        {"ANSI", "0 HEAD\r\n1 CHAR ANSI\r\n0 TRLR\r\n", kwgen::Encoding::Cp1252},
        {"after the header", "0 HEAD\r\n0 @N1@ NOTE\r\n1 CHAR UTF-8\r\n", kwgen::Encoding::Cp1252},
        {"all header, unended", "0 HEAD\r\n1 SOUR X\r\n1 CHAR utf8", kwgen::Encoding::Utf8},
        {"empty", "", kwgen::Encoding::Cp1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(dir, std::string(c.name) + ".ged", c.bytes);
        EXPECT_EQ(kwgen::PreviewEncoding(path), c.encoding);
        EXPECT_EQ(kwgen::DetectEncoding(c.bytes).encoding, c.encoding);
    }
    EXPECT_EQ(kwgen::PreviewEncoding((dir.Path() / "missing.ged").string()), std::nullopt);
}

// The user's text is taken unchanged, before every rule the file offers.
TEST(MediaBase, UserTextWinsOverTheFile) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "prefix/dosdevices");
    fs::create_symlink("../drive_c", dir.Path() / "prefix/dosdevices/c:");
    const std::string name =
        Put(dir, "prefix/drive_c/Gen/tree.ged", Head("1 FILE C:\\Gen\\tree.ged\r\n") + Media({}));
    for (const std::string text : {R"(X:\Mine)", ""}) {
        MediaBaseOptions options;
        options.userBase = text;
        const MediaBase base = Resolve(name, options);
        EXPECT_EQ(base.base, text);
        EXPECT_EQ(base.source, MediaBaseSource::User);
    }
}

// A prefix made as Wine makes it: drive_c, and drive links in dosdevices.
class WineBaseTest : public ::testing::Test {
protected:
    WineBaseTest() {
        fs::create_directories(Path("prefix/dosdevices"));
        fs::create_directories(Path("prefix/drive_c/users/ann/Gen"));
        fs::create_directories(
            Path("prefix/drive_c/users/ann/G\xC3\xA9n\xC3\xA9"
                 "alogie"));
        fs::create_directories(Path("data/Gen"));
        fs::create_symlink("../drive_c", Path("prefix/dosdevices/c:"));
        fs::create_symlink("/", Path("prefix/dosdevices/z:"));
        fs::create_symlink("../drive_c/users/ann", Path("prefix/dosdevices/h:"));
        fs::create_symlink(Path("data"), Path("prefix/dosdevices/d:"));
        fs::create_symlink(Path("prefix/drive_c/users/ann/Gen"), Path("linked"));
        // The user folders that wineboot links to the same folders of $HOME.
        fs::create_directories(Path("home/Pictures/Family/Smith"));
        fs::create_directories(Path("home/Documents"));
        fs::create_symlink(Path("home/Pictures"), Path("prefix/drive_c/users/ann/Pictures"));
        fs::create_symlink(Path("home/Documents"), Path("prefix/drive_c/users/ann/Documents"));
        fs::create_directories(Path("prefix/drive_c/users/Public"));
        fs::create_symlink(Path("home"), Path("prefix/drive_c/users/Public/Desktop"));
    }

    fs::path Path(const std::string& below) const { return dir_.Path() / below; }
    std::string File(const std::string& below) const {
        return Put(dir_, below, Head("1 FILE E:\\Elsewhere\\tree.ged\r\n") + Media({}));
    }

    ScratchDir dir_;
};

TEST_F(WineBaseTest, DriveThatHoldsTheFile) {
    struct Case {
        std::string file;
        bool prefixGiven;
        std::string base;  // empty: no Wine drive, the header's path instead
    };
    const Case cases[] = {
        // The deepest drive wins: h: holds the file below c:.
        {"prefix/drive_c/users/ann/Gen/tree.ged", false, R"(H:\Gen\)"},
        {"prefix/drive_c/users/bob/tree.ged", false, R"(C:\users\bob\)"},
        {"prefix/drive_c/tree.ged", false, R"(C:\)"},
        {"linked/tree.ged", false, R"(H:\Gen\)"},
        {"prefix/drive_c/users/ann/G\xC3\xA9n\xC3\xA9"
         "alogie/tree.ged",
         false,
         "H:\\G\xE9n\xE9"
         "alogie\\"},
        // Folder names in UTF-8 that the code page can write are converted;
        // others, and forms that are no UTF-8, are kept byte for byte.
        {"prefix/drive_c/users/ann/\xE2\x82\xAC"
         "5/tree.ged",
         false,
         "H:\\\x80"
         "5\\"},
        {"prefix/drive_c/users/ann/\xC2\x81/tree.ged", false, "H:\\\x81\\"},
        {"prefix/drive_c/users/ann/\xCE\xA9/tree.ged", false, "H:\\\xCE\xA9\\"},
        {"prefix/drive_c/users/ann/caf\xE9/tree.ged", false, "H:\\caf\xE9\\"},
        {"prefix/drive_c/users/ann/\xE0\x83\xA9/tree.ged", false, "H:\\\xE0\x83\xA9\\"},
        // A drive outside the prefix is found through the prefix's links only.
        {"data/Gen/tree.ged", true, R"(D:\Gen\)"},
        {"data/Gen/tree.ged", false, ""},
        // Reached through $HOME: the user folder link that leads there, the
        // deepest one when several do.
        {"home/Pictures/Family/Smith/tree.ged", true, R"(C:\users\ann\Pictures\Family\Smith\)"},
        {"home/Documents/tree.ged", true, R"(C:\users\ann\Documents\)"},
        {"home/tree.ged", true, R"(C:\users\Public\Desktop\)"},
        {"home/Pictures/tree.ged", false, ""},
        // Named through the link inside the prefix, the prefix is found.
        {"prefix/drive_c/users/ann/Pictures/Family/tree.ged", false,
         R"(C:\users\ann\Pictures\Family\)"},
        // Inside the prefix but on no drive but Z:, which maps the whole root.
        {"prefix/tree.ged", true, ""},
        {"elsewhere/tree.ged", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MediaBaseOptions options;
        if (c.prefixGiven) {
            options.winePrefixes = {Path("prefix")};
        }
        const MediaBase base = Resolve(File(c.file), options);
        if (c.base.empty()) {
            EXPECT_EQ(base.source, MediaBaseSource::Header);
            EXPECT_EQ(base.base, R"(E:\Elsewhere\)");
        } else {
            EXPECT_EQ(base.source, MediaBaseSource::Wine);
            EXPECT_EQ(base.base, c.base);
            EXPECT_EQ(base.wineDrive, c.base.substr(0, 2));
        }
    }
}

namespace {

// The bytes the whole job saves with the default keywords, the file named name.
std::string SavedBytes(const std::string& name, const std::string& text,
                       const MediaBaseOptions& options = {}) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    kwgen::GedLines lines;
    kwgen::TextGrid dirList = kwgen::folder_table::Make();
    kwgen::TextGrid results = kwgen::result_table::Make();
    const kwgen::ScanResult scan =
        kwgen::FolderScan(lines, name, options, dirList, nullptr, std::nullopt);
    kwgen::KeywordMerge(lines, *scan.folders, dirList, results, nullptr, *scan.order);
    lines.Save(name);
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kExport =
    "0 @M1@ OBJE\r\n1 _FILE C:\\Users\\Ann\\Gen\\media\\Holidays\\Spain\\a.jpg\r\n"
    "1 _KEYS beach\r\n"
    "0 @M2@ OBJE\r\n1 _FILE C:\\Users\\Ann\\Gen\\Scans\\b.jpg\r\n1 _KEYS\r\n"
    "0 @M3@ OBJE\r\n1 _FILE D:\\Pictures\\Cats\\c.jpg\r\n1 _KEYS cat\r\n"
    "0 TRLR\r\n";

}  // namespace

// Opened by its host path, the file saves what it saves under its Windows name.
TEST(MediaBase, HostNameSavesWhatTheWindowsNameSaves) {
    struct Case {
        const char* what;
        std::string text;
        std::string windowsName;
        std::string hostFile;  // below the scratch folder
    };
    const Case cases[] = {
        {"header", Head("1 FILE C:\\Users\\Ann\\Gen\\tree.ged\r\n") + kExport,
         R"(C:\Users\Ann\Gen\tree.ged)", "home/ann/Family/tree.ged"},
        {"media paths", Head("") + kExport, R"(C:\Users\Ann\Gen\tree.ged)",
         "home/ann/Gen/tree.ged"},
        {"Wine", Head("") + kExport, R"(C:\Users\Ann\Gen\tree.ged)",
         "prefix/drive_c/Users/Ann/Gen/tree.ged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::create_directories(dir.Path() / "prefix/dosdevices");
        const std::string host = Put(dir, c.hostFile, "");
        const std::string onWindows = SavedBytes(c.windowsName, c.text);
        EXPECT_NE(onWindows.find("1 _KEYS beach,Holidays,Spain\r\n"), std::string::npos);
        EXPECT_NE(onWindows.find("1 _KEYS Scans\r\n"), std::string::npos);
        EXPECT_EQ(SavedBytes(host, c.text), onWindows);
    }
}

// Both passes take the one base: an edited base gives keys relative to it.
TEST(MediaBase, UserBaseReachesBothPasses) {
    ScratchDir dir;
    const std::string name = Put(dir, "home/ann/Gen/tree.ged", "");
    MediaBaseOptions options;
    options.userBase = R"(C:\Users\Ann\)";
    const std::string saved = SavedBytes(name, Head("") + kExport, options);
    EXPECT_NE(saved.find("1 _KEYS beach,Gen,Holidays,media,Spain\r\n"), std::string::npos);
    EXPECT_NE(saved.find("1 _KEYS Gen,Scans\r\n"), std::string::npos);
}

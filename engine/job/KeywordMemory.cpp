/*
 * Holds keyword texts by folder key, together with a chosen encoding, and turns them into JSON
 * text and back. FromJson runs a strict Reader over the text, which hands what it finds to
 * SetChoice and Add; the texts then stay UTF-8 until SetTextEncoding converts them to the encoding
 * of the folder table. That call has to come before the table methods, because Find compares the
 * bytes of the keys. RecordTable takes the user's texts in from the table, ApplyTo and Changes
 * bring them back, and ToJson can write the memory before or after the conversion.
 */
#include "engine/job/KeywordMemory.h"

#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/Errors.h"
#include "engine/job/FolderScan.h"
#include "engine/job/Tables.h"
#include "engine/text/CodePage.h"
#include "engine/text/Utf8.h"

namespace kwgen {

namespace {

// ToJson and Reader share these names. Since Reader refuses an unknown member, renaming one makes
// texts written earlier unreadable.
constexpr std::string_view kVersionName = "keywordGeneratorMemory";
constexpr std::string_view kFileName = "gedcomFile";
constexpr std::string_view kFoldersName = "folders";
constexpr std::string_view kFolderName = "folder";
constexpr std::string_view kKeywordsName = "keywords";
constexpr std::string_view kProposalName = "proposal";
constexpr std::string_view kDateName = "set";
constexpr std::string_view kEncodingName = "encoding";
// 1 wrote the file's bytes as Windows-1252 characters, whatever the file's
// encoding; 2 writes the characters the bytes stand for, and the choice.
constexpr long kFirstVersion = 1;
// ToJson writes this number, while Reader takes it and kFirstVersion. A further version needs the
// check in Memory extended, and FromJson too if its texts are held differently.
constexpr long kVersion = 2;

void AppendEscaped(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 0x20) {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    } else {
        AppendUtf8(out, c);
    }
}

// A JSON string of UTF-8 text, which is copied as it is but for escapes.
void AppendUtf8String(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (const char byte : utf8) {
        // Where char is signed, a byte from 0x80 up is negative and would pass the test below as
        // ASCII, so it is compared unsigned. Such bytes go out unchecked; the caller must pass
        // valid UTF-8.
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            AppendEscaped(out, b);
        } else {
            out.push_back(byte);
        }
    }
    out.push_back('"');
}

bool IsDate(std::string_view date) {
    // The length is tested first, so the fixed positions 4 and 7 exist. Only the form is checked,
    // not the calendar: 2024-13-40 passes.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9')) {
            return false;
        }
    }
    return true;
}

// Neither a quote, a backslash, a control character nor part of a UTF-8 sequence.
bool IsPlain(unsigned char b) {
    return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
}

// Reads the one shape ToJson writes, strictly: members in any order but each
// exactly once, no other members or value types.
class Reader final {
public:
    // Only a view is kept, so the text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // Fills memory's folders and choice; returns the file name and the version.
    std::pair<std::string, long> Memory(KeywordMemory& memory) {
        // Zero stands for a version not read yet. A written 0 is refused as unknown, so it cannot
        // be mistaken for that state.
        long version = 0;
        bool file = false;
        bool folders = false;
        bool encoding = false;
        std::string fileName;
        Object([&](std::string_view name) {
            // Each branch also asks that its member is still unseen, so a repeated name falls
            // through to the last branch and fails there.
            if (name == kVersionName && version == 0) {
                version = Integer();
                if (version != kFirstVersion && version != kVersion) {
                    Fail("a version this program does not know");
                }
            } else if (name == kFileName && !file) {
                file = true;
                fileName = String();
            } else if (name == kFoldersName && !folders) {
                folders = true;
                Folders(memory);
            } else if (name == kEncodingName && !encoding) {
                encoding = true;
                const std::optional<Encoding> choice = EncodingFromName(String());
                if (!choice) {
                    Fail("an encoding this program does not know");
                }
                memory.SetChoice(choice);
            } else {
                Fail("an unknown or repeated member");
            }
        });
        // The encoding is not asked for, because ToJson leaves it out when no choice was made.
        if (version == 0 || !file || !folders) {
            Fail("a missing member");
        }
        SkipSpace();
        if (pos_ != text_.size()) {
            Fail("text after the end");
        }
        return {fileName, version};
    }

private:
    // Being noreturn, it lets Escape, Hex4 and Byte end a branch with it and return no value
    // there. The position reported is where reading stopped, which can lie just after the
    // offending byte.
    [[noreturn]] void Fail(std::string_view what) const {
        throw EBadMemory("Not a keyword memory: " + std::string(what) + " at byte " +
                         std::to_string(pos_));
    }

    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }

    // White space is skipped even when c does not follow, so after a false result pos_ stands at
    // the next token or at the end of the text.
    bool Take(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void Expect(char c) {
        if (!Take(c)) {
            // Take has already passed the white space, so pos_ at the end means that nothing else
            // was left.
            Fail(pos_ < text_.size() ? std::string("'") + c + "' expected" : "the text ends early");
        }
    }

    // member is called with each member's name, positioned at its value.
    template <typename Member>
    void Object(Member&& member) {
        // An empty object is accepted here; the callers find missing members through their own
        // flags.
        Expect('{');
        if (Take('}')) {
            return;
        }
        do {
            SkipSpace();
            const std::string name = String();
            Expect(':');
            // member must read exactly the value and leave pos_ behind it, or the comma or brace
            // looked for next is not found.
            member(name);
        } while (Take(','));
        Expect('}');
    }

    void Folders(KeywordMemory& memory) {
        Expect('[');
        if (Take(']')) {
            return;
        }
        do {
            std::string key;
            RememberedFolder folder;
            // One bit per member: 1, 2, 4 and 8, together 15. A folder without its proposal ends
            // at 1 + 2 + 8 = 11 and is refused.
            unsigned seen = 0;
            const auto once = [&](unsigned bit) {
                if ((seen & bit) != 0) {
                    Fail("a repeated member");
                }
                seen |= bit;
            };
            Object([&](std::string_view name) {
                if (name == kFolderName) {
                    once(1);
                    key = String();
                } else if (name == kKeywordsName) {
                    once(2);
                    folder.keywords = String();
                } else if (name == kProposalName) {
                    once(4);
                    folder.proposal = String();
                } else if (name == kDateName) {
                    once(8);
                    folder.date = String();
                    if (!IsDate(folder.date)) {
                        Fail("a day not written YYYY-MM-DD");
                    }
                } else {
                    Fail("an unknown member");
                }
            });
            if (seen != 15) {
                Fail("a folder with a missing member");
            }
            // A text a user edited back to its proposal is no change.
            if (folder.keywords != folder.proposal &&
                !memory.Add(std::move(key), std::move(folder))) {
                // Only folders that are kept can collide here, since Add is not called for one
                // whose keywords equal its proposal.
                Fail("a folder listed twice");
            }
        } while (Take(','));
        Expect(']');
    }

    // Reads at most nine digits, so the value stays within 999,999,999 and fits a 32-bit long. A
    // tenth digit stays unread, and no sign is accepted.
    long Integer() {
        SkipSpace();
        long value = 0;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' &&
               pos_ - start < 9) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (pos_ == start) {
            Fail("a number expected");
        }
        return value;
    }

    // String, Escape and Hex4 take their bytes from here, so a text cut off inside a string throws
    // instead of being read past its end.
    unsigned char Byte() {
        if (pos_ >= text_.size()) {
            Fail("the text ends early");
        }
        return static_cast<unsigned char>(text_[pos_++]);
    }

    // One character of UTF-8 whose first byte was just read.
    char32_t Utf8() {
        // The first byte is already consumed, so decoding starts one back and pos_ then moves on
        // by the rest. For a three-byte character at 10, pos_ is 11 on entry and 13 afterwards.
        const Utf8Char c = DecodeUtf8(text_.substr(pos_ - 1));
        if (c.length == 0) {
            Fail("bad UTF-8");
        }
        pos_ += c.length - 1;
        return c.code;
    }

    char32_t Hex4() {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char h = Byte();
            // Each digit moves the earlier ones up four bits: 00e9 goes through 0, 0 and 0xE to
            // 0xE9.
            value <<= 4;
            if (h >= '0' && h <= '9') {
                value |= static_cast<char32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                value |= static_cast<char32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                value |= static_cast<char32_t>(h - 'A' + 10);
            } else {
                Fail("a bad \\u escape");
            }
        }
        return value;
    }

    char32_t Escape() {
        switch (Byte()) {
            case '"':
                return '"';
            case '\\':
                return '\\';
            case '/':
                return '/';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            case 'u':
                break;
            default:
                Fail("a bad escape");
        }
        const char32_t c = Hex4();
        if (c >= 0xDC00 && c <= 0xDFFF) {
            Fail("a lone surrogate");
        }
        if (c < 0xD800 || c > 0xDBFF) {
            return c;
        }
        // The second byte is read only when the first was a backslash, so the two tests must keep
        // this order.
        if (Byte() != '\\' || Byte() != 'u') {
            Fail("a lone surrogate");
        }
        const char32_t low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF) {
            Fail("a lone surrogate");
        }
        // Each half carries ten bits above 0x10000. For D83D and DE00, 0x3D shifted by ten is
        // 0xF400, and with 0x200 and 0x10000 added that gives 0x1F600.
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }

    // A string's text, in UTF-8.
    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            const unsigned char b = Byte();
            char32_t c = b;
            if (b == '"') {
                return out;
            }
            // Plain characters are the same in both forms; they go over in runs.
            if (IsPlain(b)) {
                // Byte has already moved past the first plain character, so the run starts one
                // back.
                const std::size_t start = pos_ - 1;
                while (pos_ < text_.size() && IsPlain(static_cast<unsigned char>(text_[pos_]))) {
                    ++pos_;
                }
                out.append(text_.substr(start, pos_ - start));
                continue;
            }
            // Control characters must come as escapes, which is how AppendEscaped writes them.
            if (b < 0x20) {
                Fail("a control character in a string");
            }
            if (b == '\\') {
                c = Escape();
            } else if (b >= 0x80) {
                c = Utf8();
            }
            // Only escapes and characters from 0x80 up get here. An escaped quote is therefore
            // added to the text and does not end the string.
            AppendUtf8(out, c);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

KeywordMemory KeywordMemory::FromJson(std::string_view json) {
    KeywordMemory memory;
    long version = 0;
    std::tie(memory.file_, version) = Reader(json).Memory(memory);
    // Has to be set before SetTextEncoding is called, which converts only while it is set.
    memory.utf8Texts_ = true;
    // An é in a UTF-8 file is the bytes C3 A9, which the first version wrote as the two characters
    // Ã and ©. Converting those to Windows-1252 gives C3 A9 again, and a later SetTextEncoding
    // leaves the bytes alone because utf8Texts_ is cleared by then.
    if (version == kFirstVersion) {
        // Each character stood for one of the file's bytes.
        memory.SetTextEncoding(Encoding::Cp1252);
    }
    return memory;
}

// Converts at most once after a read. From then on, or when the encoding is UTF-8, it only notes
// the encoding, so a second call with another one does not recode the texts.
void KeywordMemory::SetTextEncoding(Encoding encoding) {
    if (utf8Texts_ && encoding != Encoding::Utf8) {
        // The keys change as well and a map's keys cannot be altered in place, so a new map is
        // built, sorted by the recoded bytes.
        std::map<std::string, RememberedFolder, std::less<>> recoded;
        for (auto& [key, folder] : folders_) {
            folder.keywords = FromUtf8(encoding, folder.keywords);
            folder.proposal = FromUtf8(encoding, folder.proposal);
            // Two folders whose names the encoding cannot tell apart: the first stays.
            recoded.emplace(FromUtf8(encoding, key), std::move(folder));
        }
        folders_ = std::move(recoded);
    }
    utf8Texts_ = false;
    encoding_ = encoding;
}

// Notes the choice only; encoding_ and the texts stay as they are until SetTextEncoding is called.
bool KeywordMemory::SetChoice(std::optional<Encoding> choice) {
    if (choice == choice_) {
        return false;
    }
    choice_ = choice;
    return true;
}

std::string KeywordMemory::ToJson() const {
    std::string out = "{\n  \"";
    out += kVersionName;
    out += "\": " + std::to_string(kVersion) + ",\n  \"";
    out += kFileName;
    out += "\": ";
    // The file name is UTF-8 whatever encoding the texts are held in, so it is written without
    // conversion.
    AppendUtf8String(out, file_);
    if (choice_) {
        out += ",\n  \"";
        out += kEncodingName;
        out += "\": ";
        AppendUtf8String(out, EncodingName(*choice_));
    }
    out += ",\n  \"";
    out += kFoldersName;
    out += "\": [";
    // Standing before each entry, the separator leaves no comma after the last one, which Reader
    // would refuse.
    const char* separator = "\n";
    for (const auto& [key, folder] : folders_) {
        out += separator;
        separator = ",\n";
        const auto member = [this, &out](std::string_view name, std::string_view value) {
            out.push_back('"');
            out += name;
            out += "\": ";
            // Texts not yet converted since FromJson are UTF-8 already; passing them through
            // ToUtf8 would encode them twice.
            AppendUtf8String(out, utf8Texts_ ? std::string(value) : ToUtf8(encoding_, value));
        };
        out += "    {";
        member(kFolderName, key);
        out += ", ";
        member(kKeywordsName, folder.keywords);
        out += ", ";
        member(kProposalName, folder.proposal);
        out += ", ";
        member(kDateName, folder.date);
        out += "}";
    }
    out += folders_.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// The pointer leads into the map. It holds until the entry is forgotten or SetTextEncoding
// replaces the map; Record changes the entry in place.
const RememberedFolder* KeywordMemory::Find(std::string_view key) const {
    const auto found = folders_.find(key);
    return found == folders_.end() ? nullptr : &found->second;
}

bool KeywordMemory::Record(std::string_view key, std::string_view keywords,
                           std::string_view proposal, std::string_view today) {
    if (keywords == proposal) {
        return Forget(key);
    }
    const auto found = folders_.find(key);
    if (found != folders_.end()) {
        RememberedFolder& folder = found->second;
        if (folder.keywords == keywords && folder.proposal == proposal) {
            return false;
        }
        // Compared before keywords is overwritten below, or the day would stay the old one. When
        // only the proposal differs, the day is kept but the memory still counts as changed.
        if (folder.keywords != keywords) {
            folder.date = today;
        }
        folder.keywords = keywords;
        folder.proposal = proposal;
        return true;
    }
    folders_.emplace(std::string(key), RememberedFolder{std::string(keywords),
                                                        std::string(proposal), std::string(today)});
    return true;
}

bool KeywordMemory::Add(std::string key, RememberedFolder folder) {
    // Written in key order, a memory is read back at the end of the map each time.
    if (folders_.empty() || folders_.rbegin()->first < key) {
        // A key above the last one cannot be present yet, so this insertion succeeds and needs no
        // check. The hint at the end spares the search through the map.
        folders_.emplace_hint(folders_.end(), std::move(key), std::move(folder));
        return true;
    }
    return folders_.emplace(std::move(key), std::move(folder)).second;
}

bool KeywordMemory::Forget(std::string_view key) {
    const auto found = folders_.find(key);
    if (found == folders_.end()) {
        return false;
    }
    folders_.erase(found);
    return true;
}

// Only lists the changes and leaves writing them to the caller. With the proposal Rome and the
// remembered text Italy, a row showing Rome gets Italy when use is true, and one showing Italy
// gets Rome when it is false; a row showing Paris is left out both times.
std::vector<std::pair<int, std::string>> KeywordMemory::Changes(const TextGrid& folderTable,
                                                                bool use) const {
    using namespace folder_table;
    std::vector<std::pair<int, std::string>> changes;
    if (folders_.empty()) {
        return changes;
    }
    for (int row = kFirstRow; row < folderTable.RowCount(); ++row) {
        const std::string_view key = folderTable.Cells(kKeyColumn, row);
        const RememberedFolder* folder = Find(key);
        if (folder == nullptr) {
            continue;
        }
        const std::string_view shown = folderTable.Cells(kKeywordsColumn, row);
        // Worked out anew from the key, as RecordTable does, so the proposal stored with the
        // folder plays no part here.
        std::string proposal = DefaultKeywordText(key);
        if (use && shown == proposal) {
            changes.emplace_back(row, folder->keywords);
        } else if (!use && shown == folder->keywords) {
            changes.emplace_back(row, std::move(proposal));
        }
    }
    return changes;
}

int KeywordMemory::ApplyTo(TextGrid& folderTable) const {
    using namespace folder_table;
    int applied = 0;
    if (folders_.empty()) {
        return applied;
    }
    for (int row = kFirstRow; row < folderTable.RowCount(); ++row) {
        if (const RememberedFolder* folder = Find(folderTable.Cells(kKeyColumn, row))) {
            folderTable.SetCells(kKeywordsColumn, row, folder->keywords);
            // A row counts even if its cell held the remembered text before.
            ++applied;
        }
    }
    return applied;
}

bool KeywordMemory::RecordTable(const TextGrid& folderTable, std::string_view today) {
    using namespace folder_table;
    bool changed = false;
    for (int row = kFirstRow; row < folderTable.RowCount(); ++row) {
        const std::string_view key = folderTable.Cells(kKeyColumn, row);
        // Record stands left of the || so that it runs for each row. With changed first, the rows
        // after the first change would no longer be recorded.
        changed =
            Record(key, folderTable.Cells(kKeywordsColumn, row), DefaultKeywordText(key), today) ||
            changed;
    }
    return changed;
}

}  // namespace kwgen

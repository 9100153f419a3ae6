#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/job/TextGrid.h"
#include "engine/text/Encoding.h"

namespace kwgen {

// What the user set for one folder: their keyword text, the proposal it
// replaced and the day they set it (YYYY-MM-DD).
struct RememberedFolder {
    std::string keywords;
    std::string proposal;
    std::string date;

    bool operator==(const RememberedFolder&) const = default;
};

// The keyword texts a user set for the folders of one GEDCOM file, so that a
// later run proposes them again. Only texts that differ from the proposal are
// kept; a folder stays until the user forgets it, even when the file no longer
// has it. Keys and texts are the tables' bytes, in the GEDCOM file's
// encoding; the JSON form is UTF-8. It also keeps the user's choice of that
// encoding.
class KeywordMemory final {
public:
    KeywordMemory() = default;
    // file: the GEDCOM file's path, UTF-8, kept in the text for its reader.
    explicit KeywordMemory(std::string file) : file_(std::move(file)) {}

    // Reads the JSON form that ToJson writes, or the first version's. Throws
    // EBadMemory for anything else: truncated text, other JSON, a newer
    // version, bad UTF-8. Its texts are in the file's encoding once
    // SetTextEncoding has told it.
    static KeywordMemory FromJson(std::string_view json);
    std::string ToJson() const;

    // The GEDCOM file's encoding, which the keys and texts are held in from
    // now on (Windows-1252 until told): texts read from JSON are converted to
    // it, a character it lacks becoming '?'. The first version of the JSON
    // form held the file's very bytes, each written as the Windows-1252
    // character of that byte, so those stay the bytes they were.
    void SetTextEncoding(Encoding encoding);
    Encoding TextEncoding() const { return encoding_; }

    // The user's choice of the file's encoding; none while the file's own
    // bytes settle it. True when the memory changed.
    const std::optional<Encoding>& Choice() const { return choice_; }
    bool SetChoice(std::optional<Encoding> choice);
    // Nothing remembered: no folder and no choice.
    bool Empty() const { return folders_.empty() && !choice_; }

    const std::string& File() const { return file_; }
    std::size_t Size() const { return folders_.size(); }
    const std::map<std::string, RememberedFolder, std::less<>>& Folders() const { return folders_; }
    const RememberedFolder* Find(std::string_view key) const;

    // The user's text for key reached its cell. The proposal itself forgets
    // key; another text is remembered, keeping its day when it is the text
    // already remembered. True when the memory changed.
    bool Record(std::string_view key, std::string_view keywords, std::string_view proposal,
                std::string_view today);
    // Remembers folder for key as it is, unless key is remembered already:
    // then false. For a reader of the JSON form.
    bool Add(std::string key, RememberedFolder folder);
    // True when key was remembered.
    bool Forget(std::string_view key);

    // The keyword cells to change, as (row, text), when the memory comes into
    // use (a row that holds its proposal gets its remembered text) or goes out
    // of use (a row that holds its remembered text gets its proposal back).
    // Rows the user changed otherwise are left alone.
    std::vector<std::pair<int, std::string>> Changes(const TextGrid& folderTable, bool use) const;
    // After a scan, which put the proposals there: each row whose folder is
    // remembered gets the remembered text, whatever the row held. Returns how
    // many rows did.
    int ApplyTo(TextGrid& folderTable) const;
    // Records every row of the folder table against its folder's proposal.
    // True when the memory changed.
    bool RecordTable(const TextGrid& folderTable, std::string_view today);

private:
    std::string file_;
    Encoding encoding_ = kDefaultEncoding;
    // The texts are still the JSON form's UTF-8, not yet in encoding_.
    bool utf8Texts_ = false;
    std::optional<Encoding> choice_;
    std::map<std::string, RememberedFolder, std::less<>> folders_;
};

}  // namespace kwgen

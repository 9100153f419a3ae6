#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/FileIo.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaBase.h"
#include "engine/job/MediaCount.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "engine/text/Encoding.h"

namespace kwgen {

class KeywordOrder;
struct MediaFolders;

// One file's keyword job from load to save: the line store, the folder and
// result tables, each result row's earlier keywords and the media folders
// the scan found. The window calls its three steps and reads its tables; what
// the passes hand each other stays in here.
class KeywordJob final {
public:
    KeywordJob();
    ~KeywordJob();
    KeywordJob(const KeywordJob&) = delete;
    KeywordJob& operator=(const KeywordJob&) = delete;

    // Step 1's Next: loads fileName and fills the folder table with its
    // folders and their proposed keywords. Back and Next again on the
    // unchanged file, with the same base, takes the folders found before.
    // Throws what the load throws; the store then keeps what it held.
    const MediaBase& Scan(const std::string& fileName, const MediaBaseOptions& options);

    // Step 2's Next: merges the folder table's keywords into the keyword lines
    // and adds a result row per rewritten line. Throws ELineTooLong; the lines
    // before the refused one stay merged, as the rows show.
    void Merge();

    // Step 3's Finish: writes the lines over fileName, with a keyword line
    // added to each record that has none while AddKeywordLines is on. Throws
    // EFCreateError or EWriteError; the file on disk is then unchanged.
    void Save(const std::string& fileName, Backup backup);

    // Whether the save adds a keyword line to each record that has none. On,
    // the result table lists those lines below the last merge's rows, from
    // row AddedRowsFrom() on; off, AddedRowsFrom() is its row count.
    void AddKeywordLines(bool add);
    int AddedRowsFrom() const { return addedFrom_; }
    // What the last merge found of the records without a keyword line.
    const WithoutKeywordLine& RecordsWithoutKeys() const { return withoutKeys_; }
    // The path and the folder's keywords of its media file k, from 0.
    std::string_view WithoutKeysPath(std::size_t k) const;
    std::string_view WithoutKeysKeywords(std::size_t k) const;
    // The keywords text gives as the merge reads it, each once, in keyword
    // order, the empty keyword left out.
    std::vector<std::string> KeywordsOf(std::string_view text) const;

    // Row by row with the folder table from its first row, as the last scan
    // counted them.
    const std::vector<MediaCount>& FolderCounts() const { return counts_; }

    const GedLines& Lines() const { return lines_; }
    // The window edits the keyword column in place between the passes.
    TextGrid& FolderTable() { return folderTable_; }
    const TextGrid& FolderTable() const { return folderTable_; }
    // Not const for the grid's model, which is one type for both tables; the
    // window writes nothing into it.
    TextGrid& ResultTable() { return resultTable_; }
    const TextGrid& ResultTable() const { return resultTable_; }
    // Column 0 holds each result row's keyword text from before its merge.
    const TextGrid& PreviousValues() const { return previousValues_; }
    // The base the last scan settled; the merge makes its keys against it.
    const MediaBase& Base() const { return mediaBase_; }

    // The user's choice of the file's encoding for the scans from now on;
    // none to take what each file suggests.
    void ChooseEncoding(std::optional<Encoding> choice) { chosenEncoding_ = choice; }
    // What the last scan's file suggested, and the encoding its text is read in.
    const EncodingGuess& FoundEncoding() const { return foundEncoding_; }
    Encoding TextEncoding() const;

private:
    GedLines lines_;
    TextGrid folderTable_ = folder_table::Make();
    TextGrid resultTable_ = result_table::Make();
    TextGrid previousValues_{1, result_table::kFirstRow, 0};
    MediaBase mediaBase_;
    // The folder key of every media line of the lines as loaded; none after a
    // scan that failed, and the merge then works them out itself.
    std::shared_ptr<MediaFolders> folders_;
    std::optional<Encoding> chosenEncoding_;
    EncodingGuess foundEncoding_;
    // The keyword order of the text as read; Windows-1252 before a scan.
    std::shared_ptr<KeywordOrder> order_;
    std::vector<MediaCount> counts_;
    WithoutKeywordLine withoutKeys_;
    bool addKeywordLines_ = false;
    int addedFrom_ = result_table::kFirstRow;
};

}  // namespace kwgen

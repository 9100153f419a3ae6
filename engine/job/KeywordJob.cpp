#include "engine/job/KeywordJob.h"

#include <algorithm>
#include <utility>

#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaWalk.h"
#include "engine/lines/LineRules.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"

namespace kwgen {

KeywordJob::KeywordJob() : order_(std::make_shared<KeywordOrder>(kDefaultEncoding)) {}
KeywordJob::~KeywordJob() = default;

const MediaBase& KeywordJob::Scan(const std::string& fileName, const MediaBaseOptions& options) {
    // The last merge's records name lines of the lines before the load; the
    // choice stays for the next merge.
    const bool add = addKeywordLines_;
    AddKeywordLines(false);
    withoutKeys_ = WithoutKeywordLine();
    addKeywordLines_ = add;
    // Moved out first: a scan that fails after the load leaves lines that no
    // earlier record matches.
    ScanResult scan =
        FolderScan(lines_, fileName, options, folderTable_, std::move(folders_), chosenEncoding_);
    mediaBase_ = std::move(scan.mediaBase);
    folders_ = std::move(scan.folders);
    foundEncoding_ = scan.encoding;
    order_ = std::move(scan.order);
    counts_ = std::move(scan.counts);
    return mediaBase_;
}

void KeywordJob::Merge() {
    if (!folders_) {
        folders_ = std::make_shared<MediaFolders>(mediaBase_.base, *order_);
        folders_->order = order_;
    }
    // The rows of the lines a save would add go below every merge's rows.
    const bool add = addKeywordLines_;
    AddKeywordLines(false);
    withoutKeys_ = WithoutKeywordLine();
    // A merge stopped half-way leaves its rows, but no line to add.
    const auto choiceBack = [this, add] {
        addedFrom_ = resultTable_.RowCount();
        AddKeywordLines(add);
    };
    try {
        withoutKeys_ =
            KeywordMerge(lines_, *folders_, folderTable_, resultTable_, &previousValues_, *order_);
    } catch (...) {
        choiceBack();
        throw;
    }
    choiceBack();
}

void KeywordJob::AddKeywordLines(bool add) {
    if (add == addKeywordLines_) {
        return;
    }
    addKeywordLines_ = add;
    if (!add) {
        resultTable_.SetRowCount(addedFrom_);
        previousValues_.SetRowCount(std::min(previousValues_.RowCount(), addedFrom_));
        return;
    }
    PlaceAddedLines(lines_, withoutKeys_);
    for (const WithoutKeywordLine::Record& record : withoutKeys_.records) {
        const int row = resultTable_.RowCount();
        resultTable_.SetCells(result_table::kMediaPathColumn, row,
                              TagValue(lines_.Line(record.lastMediaLine)));
        resultTable_.SetCells(result_table::kKeywordsColumn, row, withoutKeys_.Keywords(record));
        resultTable_.SetRowCount(row + 1);
    }
}

std::string_view KeywordJob::WithoutKeysPath(std::size_t k) const {
    return TagValue(lines_.Line(withoutKeys_.mediaFiles.at(k).line));
}

std::string_view KeywordJob::WithoutKeysKeywords(std::size_t k) const {
    const std::uint32_t folder = withoutKeys_.mediaFiles.at(k).folder;
    const auto& keywords = withoutKeys_.keywordsOfFolder;
    return folder < keywords.size() ? keywords[folder] : std::string_view();
}

std::vector<std::string> KeywordJob::KeywordsOf(std::string_view text) const {
    KeywordList list(*order_);
    std::string written;
    list.Normalize(text, written);
    // The written text: items parted by single commas, quoted where they
    // hold a blank, a comma or a quote, which is then doubled.
    std::vector<std::string> keywords;
    std::size_t at = 0;
    while (at < written.size()) {
        std::string keyword;
        if (written[at] == '"') {
            for (++at; at < written.size(); ++at) {
                if (written[at] != '"') {
                    keyword += written[at];
                } else if (at + 1 < written.size() && written[at + 1] == '"') {
                    keyword += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
        } else {
            const std::size_t comma = std::min(written.find(',', at), written.size());
            keyword = written.substr(at, comma - at);
            at = comma;
        }
        if (!keyword.empty()) {
            keywords.push_back(std::move(keyword));
        }
        if (at < written.size() && written[at] == ',') {
            ++at;
        }
    }
    return keywords;
}

Encoding KeywordJob::TextEncoding() const {
    return order_->TextEncoding();
}

void KeywordJob::Save(const std::string& fileName, Backup backup) {
    lines_.Save(fileName, backup, addKeywordLines_ ? &withoutKeys_.lines : nullptr);
}

}  // namespace kwgen

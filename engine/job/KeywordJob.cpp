#include "engine/job/KeywordJob.h"

#include <utility>

#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaWalk.h"
#include "engine/text/KeywordOrder.h"

namespace kwgen {

KeywordJob::KeywordJob() : order_(std::make_shared<KeywordOrder>(kDefaultEncoding)) {}
KeywordJob::~KeywordJob() = default;

const MediaBase& KeywordJob::Scan(const std::string& fileName, const MediaBaseOptions& options) {
    // Moved out first: a scan that fails after the load leaves lines that no
    // earlier record matches.
    ScanResult scan =
        FolderScan(lines_, fileName, options, folderTable_, std::move(folders_), chosenEncoding_);
    mediaBase_ = std::move(scan.mediaBase);
    folders_ = std::move(scan.folders);
    foundEncoding_ = scan.encoding;
    order_ = std::move(scan.order);
    return mediaBase_;
}

void KeywordJob::Merge() {
    if (!folders_) {
        folders_ = std::make_shared<MediaFolders>(mediaBase_.base, *order_);
        folders_->order = order_;
    }
    KeywordMerge(lines_, *folders_, folderTable_, resultTable_, &previousValues_, *order_);
}

Encoding KeywordJob::TextEncoding() const {
    return order_->TextEncoding();
}

void KeywordJob::Save(const std::string& fileName, Backup backup) {
    lines_.Save(fileName, backup);
}

}  // namespace kwgen

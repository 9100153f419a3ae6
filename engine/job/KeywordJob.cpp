#include "engine/job/KeywordJob.h"

#include <utility>

#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaWalk.h"

namespace kwgen {

KeywordJob::KeywordJob() = default;
KeywordJob::~KeywordJob() = default;

const MediaBase& KeywordJob::Scan(const std::string& fileName, const MediaBaseOptions& options) {
    // Moved out first: a scan that fails after the load leaves lines that no
    // earlier record matches.
    ScanResult scan = FolderScan(lines_, fileName, options, folderTable_, std::move(folders_));
    mediaBase_ = std::move(scan.mediaBase);
    folders_ = std::move(scan.folders);
    return mediaBase_;
}

void KeywordJob::Merge() {
    if (!folders_) {
        folders_ = std::make_shared<MediaFolders>(mediaBase_.base);
    }
    KeywordMerge(lines_, *folders_, folderTable_, resultTable_, &previousValues_);
}

void KeywordJob::Save(const std::string& fileName, Backup backup) {
    lines_.Save(fileName, backup);
}

}  // namespace kwgen

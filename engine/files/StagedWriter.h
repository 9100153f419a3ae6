#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/files/ByteSink.h"
#include "engine/files/SystemCalls.h"
#include "engine/threads/Pipeline.h"

namespace kwgen {

// Gathers the pieces it is given into stages that a second thread writes to a
// file from its position on, so the bytes are made while the ones before them
// are written. Full stages go past the system's file cache where it allows,
// the last one through it. A failed write stops the producer at its next full
// stage.
class StagedWriter final : public ByteSink {
public:
    explicit StagedWriter(FileHandle file);

    // Writes the last stage and waits for every write. Throws WriteFailed.
    void Finish();

    // The bytes gathered before a stage is handed over: each handover wakes
    // the other thread, which in a virtual machine costs as much as the
    // write's own page work for a few hundred KiB.
    static constexpr std::size_t kStageSize = std::size_t{1} << 20;
    // Write-back is started for this many written bytes at a time: per
    // stage, the calls cost a tenth of the save.
    static constexpr std::size_t kWritebackBytes = std::size_t{4} << 20;

private:
    // Stage memory aligned as direct writes need it.
    struct AlignedDelete {
        void operator()(char* bytes) const;
    };
    struct Stage {
        std::unique_ptr<char[], AlignedDelete> bytes;
        std::size_t size = 0;
    };

    void Overflow(std::string_view bytes) override;
    // Hands the stage being filled over for writing and opens a free one.
    void Handover();
    // Hands the stage being filled over, unless it is empty.
    void HandFilled();
    void Open();

    // Puts the file back to writes through the cache once the writer thread
    // has ended, however it ended: what uses the file after the writer (a
    // check's reads, a put-back's writes) has no aligned memory.
    struct CachedAfterwards {
        FileHandle file;
        ~CachedAfterwards();
    };

    CachedAfterwards cachedAfterwards_;
    Stage filling_;
    // Last, so that its thread ends before the members above go.
    Pipeline<Stage> pipeline_;
};

}  // namespace kwgen

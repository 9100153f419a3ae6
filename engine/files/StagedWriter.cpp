#include "engine/files/StagedWriter.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"

namespace kwgen {

namespace {

// Stages full and waiting while one is written and the next fills.
constexpr std::size_t kStagesWaiting = 1;

constexpr std::align_val_t kStageAlignment{kDirectAlignment};

static_assert(StagedWriter::kStageSize % kDirectAlignment == 0);

// Whether the writer's file takes direct writes; known after the first full stage.
enum class Direct { kUntried, kOn, kOff };

}  // namespace

void StagedWriter::AlignedDelete::operator()(char* bytes) const {
    ::operator delete[](bytes, kStageAlignment);
}

StagedWriter::CachedAfterwards::~CachedAfterwards() {
    try {
        EndDirectWrites(file);
    } catch (const WriteFailed&) {
        // Only after a failure that is reported already; a later write that
        // the flag refuses reports itself.
    }
}

StagedWriter::StagedWriter(FileHandle file)
    : cachedAfterwards_{file},
      pipeline_(kStagesWaiting, [file, offset = std::uint64_t{0}, unstarted = std::size_t{0},
                                 direct = Direct::kUntried](Stage& stage) mutable {
          // Full stages lie at multiples of their size from where the writer
          // starts: the file's start, on either road of the save.
          std::size_t done = 0;
          if (stage.size == kStageSize && direct != Direct::kOff) {
              if (direct == Direct::kUntried) {
                  direct = StartDirectWrites(file) ? Direct::kOn : Direct::kOff;
              }
              if (direct == Direct::kOn) {
                  done = WriteDirect(file, stage.bytes.get(), stage.size);
                  if (done < stage.size) {
                      direct = Direct::kOff;
                  }
              }
          } else if (direct == Direct::kOn) {
              EndDirectWrites(file);
              direct = Direct::kOff;
          }
          WriteAll(file, stage.bytes.get() + done, stage.size - done);
          unstarted += stage.size;
          if (unstarted >= kWritebackBytes) {
              StartWriteback(file, offset, unstarted);
              offset += unstarted;
              unstarted = 0;
          }
      }) {
    Open();
}

void StagedWriter::Finish() {
    HandFilled();
    pipeline_.Finish();
    // A file whose length is a whole number of stages ends with direct writes on.
    EndDirectWrites(cachedAfterwards_.file);
}

void StagedWriter::Overflow(std::string_view bytes) {
    // 600 KiB given to an empty stage hands over two full ones and leaves 88 KiB; an exact fit
    // stays here until more bytes or Finish come.
    while (bytes.size() > static_cast<std::size_t>(end_ - next_)) {
        const auto room = static_cast<std::size_t>(end_ - next_);
        std::memcpy(next_, bytes.data(), room);
        next_ = end_;
        bytes.remove_prefix(room);
        Handover();
    }
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
}

void StagedWriter::Handover() {
    HandFilled();
    Open();
}

void StagedWriter::HandFilled() {
    filling_.size = static_cast<std::size_t>(next_ - filling_.bytes.get());
    if (filling_.size > 0) {
        pipeline_.Push(std::exchange(filling_, Stage{}));
    }
}

void StagedWriter::Open() {
    if (!filling_.bytes) {
        if (auto used = pipeline_.Reuse()) {
            filling_ = std::move(*used);
        } else {
            filling_.bytes.reset(new (kStageAlignment) char[kStageSize]);
        }
    }
    next_ = filling_.bytes.get();
    end_ = next_ + kStageSize;
}

}  // namespace kwgen

#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kwgen {

// Receives the bytes of a file being written, in order. Small pieces are
// copied inline into the buffer being filled; the writer behind it takes
// over when that buffer is full.
class ByteSink {
public:
    // Takes a copy of bytes, so they need not outlive the call.
    void operator()(std::string_view bytes) {
        if (bytes.size() <= static_cast<std::size_t>(end_ - next_)) {
            if (!bytes.empty()) {
                std::memcpy(next_, bytes.data(), bytes.size());
                next_ += bytes.size();
            }
        } else {
            Overflow(bytes);
        }
    }

protected:
    ByteSink() = default;
    ~ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // Takes bytes that do not fit between next_ and end_.
    virtual void Overflow(std::string_view bytes) = 0;

    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace kwgen

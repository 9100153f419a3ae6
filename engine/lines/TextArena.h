#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kwgen {

// Append-only text storage: bytes never move, so views into it stay valid
// for as long as the arena lives.
class TextArena final {
public:
    explicit TextArena(std::size_t chunkSize = 64 * 1024);

    // Copies text into the arena and returns a view of the copy.
    std::string_view Append(std::string_view text);
    // Copies a and b back to back, as one view.
    std::string_view Append(std::string_view a, std::string_view b);

private:
    char* Reserve(std::size_t size);

    std::size_t chunkSize_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;
    std::size_t freeLeft_ = 0;
};

}  // namespace kwgen

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kwgen {

// Folder key numbers, one per media line of a file: two bytes each while every
// number fits, as few files have 65,536 folders, and four from the first that
// does not.
class KeyNumbers final {
public:
    std::size_t Size() const { return wide_ ? wideNumbers_.size() : narrowNumbers_.size(); }
    std::uint32_t operator[](std::size_t index) const {
        return wide_ ? wideNumbers_[index] : narrowNumbers_[index];
    }
    void PushBack(std::uint32_t number);
    void Reserve(std::size_t count);

private:
    bool wide_ = false;
    std::vector<std::uint16_t> narrowNumbers_;
    std::vector<std::uint32_t> wideNumbers_;
};

}  // namespace kwgen

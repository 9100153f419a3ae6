#include "engine/GedLines.h"

#include <stdexcept>
#include <vector>

// TODO: placeholder until the real store lands.
namespace kwgen {

struct GedLines::Contents {
    std::vector<std::string> lines;
};

GedLines::GedLines() : contents_(std::make_shared<Contents>()) {}
GedLines::~GedLines() = default;

void GedLines::Load(const std::string& path) { throw std::runtime_error("not yet: " + path); }
void GedLines::Save(const std::string& path) const { throw std::runtime_error("not yet: " + path); }
std::size_t GedLines::Count() const { return contents_->lines.size(); }
std::string_view GedLines::Line(std::size_t index) const { return contents_->lines.at(index); }
void GedLines::Replace(std::size_t index, std::string_view text) {
    contents_->lines.at(index) = std::string(text);
}
std::shared_ptr<const void> GedLines::Storage() const { return contents_; }

}  // namespace kwgen

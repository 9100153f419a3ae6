#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kwgen {

// Unicode keyword order and case folding in a language, by the system's own
// collation services: ICU, or the Windows locale services. Text is UTF-8;
// bytes that are not are read as U+FFFD. Safe to use from several threads.
class Collator final {
public:
    // locale: empty for the user's own, else a name such as "en_US". The C and
    // POSIX locales take the root order, never code-point order.
    explicit Collator(const std::string& locale);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // A key whose byte order is the keyword order of text: case ignored,
    // accents counted, hyphen and apostrophe only breaking ties.
    std::string SortKey(std::string_view text) const;
    // text with its letter case folded, for telling names equal.
    std::string FoldCase(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kwgen

#include "engine/text/Collator.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kwgen {

namespace {

// The user's collation locale as POSIX settles it; empty for C and POSIX,
// which take ICU's root order (ICU's own en_US_POSIX is code-point-like).
std::string UserLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        return locale == "C" || locale == "POSIX" ? std::string() : locale;
    }
    return {};
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace

struct Collator::Impl {
    UCollator* collator = nullptr;

    void AppendKey(const std::u16string& text, std::string& out) const {
        const auto size = static_cast<int32_t>(text.size());
        std::vector<uint8_t> key(text.size() * 4 + 16);
        int32_t length = ucol_getSortKey(collator, text.data(), size, key.data(),
                                         static_cast<int32_t>(key.size()));
        if (length > static_cast<int32_t>(key.size())) {
            key.resize(static_cast<std::size_t>(length));
            length = ucol_getSortKey(collator, text.data(), size, key.data(), length);
        }
        // The key ends in its one zero byte, so what is appended after it
        // only breaks ties.
        out.append(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(length));
    }
};

Collator::Collator(const std::string& locale) : impl_(std::make_unique<Impl>()) {
    const std::string name = locale.empty() ? UserLocale() : locale;
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator = ucol_open(name.c_str(), &status);
    if (U_SUCCESS(status)) {
        // Secondary strength: accents count, letter case does not.
        ucol_setStrength(impl_->collator, UCOL_SECONDARY);
    } else {
        ucol_close(impl_->collator);
        throw std::runtime_error(std::string("No collation for the locale: ") +
                                 u_errorName(status));
    }
}

Collator::~Collator() {
    ucol_close(impl_->collator);
}

std::string Collator::SortKey(std::string_view text) const {
    // The text without hyphens and apostrophes first; then, for the ties
    // that leaves, where those marks stood, as Windows' word sort weighs
    // them: co-op sorts next to coop, after it.
    std::string bare;
    std::string marks;
    std::uint32_t place = 0;  // in characters
    for (const char c : text) {
        if (c == '-' || c == '\'') {
            marks.push_back(static_cast<char>(place >> 8));
            marks.push_back(static_cast<char>(place & 0xFFu));
            marks.push_back(c);
        } else {
            bare.push_back(c);
        }
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++place;
        }
    }
    std::string key;
    impl_->AppendKey(ToUtf16(bare), key);
    return key + marks;
}

std::string Collator::FoldCase(std::string_view text) const {
    // Through UTF-16, so that bytes that are no UTF-8 fold as U+FFFD.
    const std::u16string wide = ToUtf16(text);
    std::u16string folded(wide.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), wide.data(),
                      static_cast<int32_t>(wide.size()), U_FOLD_CASE_DEFAULT, &status);
    std::string out(folded.size() * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode back = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, folded.data(), length,
                &back);
    out.resize(U_SUCCESS(status) && U_SUCCESS(back) ? static_cast<std::size_t>(written) : 0);
    return out;
}

}  // namespace kwgen

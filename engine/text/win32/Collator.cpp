#include "engine/text/Collator.h"

#include <windows.h>

#include <stdexcept>

#include "engine/text/win32/WideText.h"

namespace kwgen {

namespace {

// Without MB_ERR_INVALID_CHARS, bytes that are no UTF-8 become U+FFFD.
std::wstring ToWide(std::string_view text) {
    return WideFromBytes(text, CP_UTF8, 0);
}

}  // namespace

struct Collator::Impl {
    std::wstring locale;  // empty for the user's default

    const wchar_t* Name() const {
        return locale.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str();
    }

    std::wstring Map(DWORD flags, const std::wstring& text) const {
        const int size = static_cast<int>(text.size());
        const int length =
            LCMapStringEx(Name(), flags, text.data(), size, nullptr, 0, nullptr, nullptr, 0);
        if (length <= 0) {
            return {};
        }
        std::wstring out(static_cast<std::size_t>(length), L'\0');
        LCMapStringEx(Name(), flags, text.data(), size, out.data(), length, nullptr, nullptr, 0);
        return out;
    }
};

Collator::Collator(const std::string& locale) : impl_(std::make_unique<Impl>()) {
    std::string name = locale;
    for (char& c : name) {
        c = c == '_' ? '-' : c;  // Windows names locales as en-US
    }
    impl_->locale = ToWide(name);
    if (!impl_->locale.empty() && IsValidLocaleName(impl_->locale.c_str()) == 0) {
        throw std::runtime_error("No collation for the locale: " + locale);
    }
}

Collator::~Collator() = default;

std::string Collator::SortKey(std::string_view text) const {
    // Word sort, the default, weighs hyphen and apostrophe only where the
    // rest ties; the key is bytes, however LCMapStringEx types it.
    const std::wstring wide = ToWide(text);
    const int size = static_cast<int>(wide.size());
    const DWORD flags = LCMAP_SORTKEY | LINGUISTIC_IGNORECASE;
    const int length =
        LCMapStringEx(impl_->Name(), flags, wide.data(), size, nullptr, 0, nullptr, nullptr, 0);
    std::string key(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        LCMapStringEx(impl_->Name(), flags, wide.data(), size, reinterpret_cast<LPWSTR>(key.data()),
                      length, nullptr, nullptr, 0);
    }
    return key;
}

std::string Collator::FoldCase(std::string_view text) const {
    return Utf8FromWide(impl_->Map(LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, ToWide(text)));
}

}  // namespace kwgen

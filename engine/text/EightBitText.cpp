#include "engine/text/EightBitText.h"

namespace kwgen {

namespace {

// UTF-16 with a byte order mark, or ASCII text stored as UTF-16 without one:
// every second byte NUL and the others not.
bool LooksLikeUtf16(std::string_view head) {
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        return true;
    }
    const std::size_t pairs = head.size() / 2;
    if (pairs == 0) {
        return false;
    }
    for (const std::size_t zero : {std::size_t{0}, std::size_t{1}}) {
        bool all = true;
        for (std::size_t k = 0; k < pairs && all; ++k) {
            all = (head[2 * k + zero] == '\0') && (head[2 * k + 1 - zero] != '\0');
        }
        if (all) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string NotEightBitReason(std::string_view head) {
    if (LooksLikeUtf16(head.substr(0, kTextKindBytes))) {
        return "It is not a GEDCOM file in an 8-bit character set but in UTF-16. Export it "
               "again from your genealogy program with the character set ANSI";
    }
    return "It is not a GEDCOM file in an 8-bit character set";
}

}  // namespace kwgen

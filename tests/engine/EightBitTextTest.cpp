/*
 * Checks the reason given when a file is not 8-bit text. NotEightBitReason() has to tell UTF-16,
 * in either byte order and with or without a mark, from other content with zero bytes, and
 * GedLines::Load() has to end its error with that same reason.
 */
#include "engine/text/EightBitText.h"

#include <gtest/gtest.h>

#include <string>

#include "ScratchDir.h"
#include "engine/Errors.h"
#include "engine/lines/GedLines.h"

namespace kwgen {
namespace {

const std::string kNot8Bit = "It is not a GEDCOM file in an 8-bit character set";
const std::string kUtf16 =
    "It is not a GEDCOM file in an 8-bit character set but in UTF-16. Export it again from "
    "your genealogy program with the character set ANSI";

// "0 HEAD\r\n" as UTF-16 in either byte order.
std::string Utf16(bool littleEndian, std::string_view ascii = "0 HEAD\r\n1 CHAR UNICODE\r\n") {
    std::string out;
    for (const char c : ascii) {
        // The zero byte follows or precedes the character: '0' becomes 30 00 or 00 30.
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

TEST(EightBitText, ReasonNamesUtf16) {
    // kTextKindBytes / 2 characters fill the bytes looked at, so the \xE9\xE9 after them is not
    // seen; with one character fewer it falls inside. Strings with a zero byte are built with a
    // length, as the zero would otherwise end them.
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE" + Utf16(true), kUtf16},
        {"\xFE\xFF" + Utf16(false), kUtf16},
        {Utf16(true), kUtf16},
        {Utf16(false), kUtf16},
        // One character past the bytes looked at does not count.
        {Utf16(true, std::string(kTextKindBytes / 2, 'x')) + "\xE9\xE9", kUtf16},
        {Utf16(true, std::string(kTextKindBytes / 2 - 1, 'x')) + "\xE9\xE9", kNot8Bit},
        {std::string("0 HEAD\r\n1 \0 x\r\n", 15), kNot8Bit},
        {std::string("\0\0\0\0", 4), kNot8Bit},
        {std::string("\0", 1), kNot8Bit},
    };
    for (const auto& [head, reason] : cases) {
        EXPECT_EQ(NotEightBitReason(head), reason) << testing::PrintToString(head);
    }
}

// The load's error tells the reason, for a small file and for one indexed
// while it is read.
TEST(EightBitText, LoadTellsWhyAFileCannotBeUsed) {
    const ScratchDir dir;
    std::string big = Utf16(true);
    while (big.size() < (std::size_t{5} << 20)) {  // past the size read while indexing
        big += Utf16(true, "0 @M1@ OBJE\r\n1 _FILE a.jpg\r\n");
    }
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE" + Utf16(true), kUtf16},
        {big, kUtf16},
        {std::string("0 HEAD\r\n1 \0 x\r\n", 15), kNot8Bit},
    };
    for (const auto& [bytes, reason] : cases) {
        dir.Write("tree.ged", bytes);
        GedLines lines;
        try {
            lines.Load("tree.ged");
            ADD_FAILURE() << "loaded";
        } catch (const EFOpenError& e) {
            // Load is given the bare name, yet the message holds the full path.
            EXPECT_EQ(e.what(),
                      "Cannot open file \"" + (dir.Path() / "tree.ged").string() + "\". " + reason);
        }
    }
}

}  // namespace
}  // namespace kwgen

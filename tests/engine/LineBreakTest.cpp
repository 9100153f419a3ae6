#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "ScratchDir.h"
#include "engine/Errors.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"

namespace kwgen {
namespace {

// A line break in a line's new text would save as two lines: the store
// refuses it and keeps the line, whichever way it is replaced.
TEST(LineBreak, ANewTextWithACrOrLfIsRefused) {
    const ScratchDir dir;
    dir.Write("tree.ged", "0 HEAD\r\n1 _KEYS old\r\n0 TRLR\r\n");
    const std::string texts[] = {"1 _KEYS group,\"Mary Brown\r\n\"", "1 _KEYS a\nb", "1 _KEYS a\r",
                                 "\n"};
    enum class Way { Replace, ReplaceDiffering, ReplaceKept, ReplaceKeptFrom };
    for (const std::string& text : texts) {
        for (const Way way :
             {Way::Replace, Way::ReplaceDiffering, Way::ReplaceKept, Way::ReplaceKeptFrom}) {
            SCOPED_TRACE(text);
            GedLines lines;
            lines.Load("tree.ged");
            try {
                if (way == Way::ReplaceDiffering) {
                    lines.ReplaceDiffering(1, text);
                } else if (way == Way::ReplaceKept) {
                    lines.ReplaceKept(1, lines.TextsToKeep().Append(text));
                } else if (way == Way::ReplaceKeptFrom) {
                    // A list the store would take over whole, but for the break.
                    ReplacedLines list(lines.Count());
                    list.Set(1, lines.TextsToKeep().Append(text));
                    lines.ReplaceKeptFrom(std::move(list));
                } else {
                    lines.Replace(1, text);
                }
                ADD_FAILURE() << "no error";
            } catch (const ELineBreak& e) {
                EXPECT_STREQ(e.what(),
                             "The new text of line 2 holds a line break, which would cut the "
                             "line in two");
            }
            EXPECT_EQ(lines.Line(1), "1 _KEYS old");
            lines.Save("tree.ged");
            EXPECT_EQ(dir.Read("tree.ged"), "0 HEAD\r\n1 _KEYS old\r\n0 TRLR\r\n");
        }
    }
}

// Other control characters are the user's own and are kept.
TEST(LineBreak, OtherControlCharactersAreKept) {
    const ScratchDir dir;
    dir.Write("tree.ged", "0 HEAD\r\n1 _KEYS old\r\n");
    GedLines lines;
    lines.Load("tree.ged");
    EXPECT_EQ(lines.Replace(1, "1 _KEYS \"a\tb\",\x0B"), "1 _KEYS \"a\tb\",\x0B");
    lines.Save("tree.ged");
    EXPECT_EQ(dir.Read("tree.ged"), "0 HEAD\r\n1 _KEYS \"a\tb\",\x0B\r\n");
}

}  // namespace
}  // namespace kwgen

/*
 * Saves small files with added lines and compares the bytes that land on disk. Each case takes the
 * same path: load, replace one line, queue the additions in an AddedLines, then hand that to Save,
 * which merges them. The refusals come at two moments: Add throws for a line break or a step back,
 * Save for a place the file does not have.
 */
#include "engine/lines/AddedLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "engine/Errors.h"
#include "engine/lines/GedLines.h"

// Lines the save adds go out in file order among the replaced and unchanged
// ones, each with CR LF; a line break inside one, a line out of order or
// past the last line is refused.
TEST(AddedLines, GoOutAfterTheirLinesAndRefuseWhatWouldCorrupt) {
    struct Added {
        std::size_t after;
        const char* text;
    };
    struct Case {
        const char* what;
        const char* file;
        std::vector<Added> added;
        const char* saved;
    };
    const Case cases[] = {
        {"after the first line and after the last, which has no line end",
         "a\nb\nc",
         {{0, "x"}, {2, "y"}},
         "a\r\n1 x\r\nR\r\nc\r\n1 y\r\n"},
        {"two after one line, and after the replaced line",
         "a\r\nb\r\nc\r\n",
         {{1, "x"}, {1, "y"}},
         "a\r\nR\r\n1 x\r\n1 y\r\nc\r\n"},
        {"after a line ended by a lone CR", "a\rb\rc\r", {{0, "x"}}, "a\r\n1 x\r\nR\r\nc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write("t.ged", c.file);
        kwgen::GedLines lines;
        lines.Load("t.ged");
        // Places count from 0, so this turns b into R, and in the first case x lands just before R
        // and y after c.
        lines.Replace(1, "R");
        kwgen::AddedLines added;
        for (const Added& line : c.added) {
            added.Add(line.after, "1 ", line.text);
        }
        lines.Save("t.ged", kwgen::Backup::None, &added);
        EXPECT_EQ(dir.Read("t.ged"), c.saved);
    }

    kwgen::AddedLines added;
    EXPECT_THROW(added.Add(0, "1 _KEYS ", "a\rb"), kwgen::ELineBreak);
    EXPECT_THROW(added.Add(0, "1\n", "a"), kwgen::ELineBreak);
    // This line stays queued after the next Add throws, and place 3 is one past the file's last
    // line, 2.
    added.Add(3, "", "a");
    EXPECT_THROW(added.Add(2, "", "b"), std::invalid_argument);
    ScratchDir dir;
    dir.Write("t.ged", "a\nb\nc\n");
    kwgen::GedLines lines;
    lines.Load("t.ged");
    EXPECT_THROW(lines.Save("t.ged", kwgen::Backup::None, &added), std::out_of_range);
    // A save would have written CR LF, so the bare LFs show that the file was not rewritten.
    EXPECT_EQ(dir.Read("t.ged"), "a\nb\nc\n");
}

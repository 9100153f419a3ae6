/*
 * Checks how a folder's edited keywords are remembered: Record keeps a text only while it differs
 * from the folder's proposal, ToJson writes what is kept, and FromJson reads it back or throws
 * EBadMemory. Keys and texts are held as the bytes of the GEDCOM file, and SetTextEncoding, called
 * before ToJson or after FromJson, tells which characters those bytes stand for. ApplyTo, Changes
 * and RecordTable carry texts between the memory and a folder table whose data rows start at 1.
 * Each test builds its own memories, so the tests share no state.
 */
#include "engine/job/KeywordMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/job/Tables.h"
#include "engine/text/Encoding.h"

namespace kwgen {
namespace {

using namespace std::string_literals;

// One folder remembered, written as the program writes it.
constexpr std::string_view kOneFolder =
    "{\n"
    "  \"keywordGeneratorMemory\": 2,\n"
    "  \"gedcomFile\": \"/home/ann/tree.ged\",\n"
    "  \"folders\": [\n"
    "    {\"folder\": \"Holidays\\\\Spain\", \"keywords\": \"Spain 2005\", "
    "\"proposal\": \"Holidays ,Spain\", \"set\": \"2026-12-14\"}\n"
    "  ]\n"
    "}\n";

// Builds a folder table whose row 0 stays as Make gives it, so the first pair lands in row 1, the
// second in row 2. Each pair is written one past the last counted row, and only then does the
// count grow to take it in.
TextGrid TableOf(const std::vector<std::pair<std::string, std::string>>& rows) {
    TextGrid table = folder_table::Make();
    table.SetRowCount(1);
    for (const auto& [key, keywords] : rows) {
        const int row = table.RowCount();
        table.SetCells(folder_table::kKeyColumn, row, key);
        table.SetCells(folder_table::kKeywordsColumn, row, keywords);
        table.SetRowCount(row + 1);
    }
    table.SetFixedRows(1);
    return table;
}

TEST(KeywordMemoryTest, WritesTheDocumentedForm) {
    KeywordMemory memory("/home/ann/tree.ged");
    EXPECT_TRUE(memory.Record("Holidays\\Spain", "Spain 2005", "Holidays ,Spain", "2026-12-14"));
    EXPECT_EQ(memory.ToJson(), kOneFolder);
    // With nothing remembered the list stays on one line as [], not as an opened block without
    // entries.
    EXPECT_EQ(
        KeywordMemory("x").ToJson(),
        "{\n  \"keywordGeneratorMemory\": 2,\n  \"gedcomFile\": \"x\",\n  \"folders\": []\n}\n");
}

TEST(KeywordMemoryTest, WritesTheCharactersTheFilesBytesStandFor) {
    struct Case {
        Encoding encoding;
        std::string folder;  // the file's bytes
        std::string json;    // as the memory writes it
    };
    // Some literals are split because a hex escape takes every hex digit that follows: "\xF3d"
    // would be read as one escape, so the letter d has to start a new literal.
    const Case cases[] = {
        {Encoding::Utf8, "\xC3\x84iti", "\xC3\x84iti"},
        {Encoding::Cp1252, "\xC4iti", "\xC3\x84iti"},
        {Encoding::Cp1250,
         "\xA3\xF3"
         "d\x9F",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},                                                               // Łódź
        {Encoding::Cp1251, "\xC6\xE5\xED\xE0", "\xD0\x96\xD0\xB5\xD0\xBD\xD0\xB0"},  // Жена
        // Bytes that are no UTF-8 cannot go into the JSON as they are.
        {Encoding::Utf8, "J\xFCrgen", "J\xEF\xBF\xBDrgen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodingName(c.encoding));
        KeywordMemory memory("t");
        memory.SetTextEncoding(c.encoding);
        // The added "!" makes the keywords differ from the proposal. Without it Record would keep
        // nothing and there would be no folder to look for in the JSON.
        memory.Record(c.folder, c.folder + "!", c.folder, "2026-12-14");
        const std::string json = memory.ToJson();
        EXPECT_NE(json.find("\"folder\": \"" + c.json + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"keywords\": \"" + c.json + "!\""), std::string::npos) << json;

        KeywordMemory read = KeywordMemory::FromJson(json);
        read.SetTextEncoding(c.encoding);
        // An invalid byte in a UTF-8 file is written as U+FFFD, so \xFC in the last case cannot
        // come back. Only the written form is checked there; every other case must return the same
        // bytes.
        if (IsValidUtf8(c.folder) || c.encoding != Encoding::Utf8) {
            EXPECT_EQ(read.Folders(), memory.Folders());
        }
    }
}

TEST(KeywordMemoryTest, FirstVersionHeldTheFilesBytesAsWindows1252) {
    // As the first version wrote a UTF-8 file's folder \xC3\x84iti: "Ã„iti".
    const std::string v1 =
        "{\"keywordGeneratorMemory\":1,\"gedcomFile\":\"t\",\"folders\":[{\"folder\":"
        "\"\xC3\x83\xE2\x80\x9Eiti\",\"keywords\":\"\xC3\x83\xE2\x80\x9Eiti, x\",\"proposal\":"
        "\"\xC3\x83\xE2\x80\x9Eiti\",\"set\":\"2026-12-14\"}]}";
    // Version 1 text is turned back through Windows-1252 whichever encoding is set: the character
    // C3 83 becomes byte C3 and the character E2 80 9E becomes byte 84. The encoding set here must
    // not disturb those bytes, so each one starts from a fresh read.
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Cp1252, Encoding::Cp1250}) {
        SCOPED_TRACE(EncodingName(encoding));
        KeywordMemory read = KeywordMemory::FromJson(v1);
        read.SetTextEncoding(encoding);
        // Whatever the encoding, the very bytes the file held.
        ASSERT_NE(read.Find("\xC3\x84iti"), nullptr);
        EXPECT_EQ(read.Find("\xC3\x84iti")->keywords, "\xC3\x84iti, x");
    }
    // Written again, a UTF-8 file's folder is real UTF-8.
    KeywordMemory read = KeywordMemory::FromJson(v1);
    // From here the bytes C3 84 count as one UTF-8 character, so they are written as they stand
    // and not as the two characters version 1 made of them.
    read.SetTextEncoding(Encoding::Utf8);
    EXPECT_NE(read.ToJson().find("\"folder\": \"\xC3\x84iti\""), std::string::npos);
}

// SetChoice reports whether the choice changed, so setting the same encoding twice gives true,
// then false. A choice alone makes the memory non-empty, even with no folder in it.
TEST(KeywordMemoryTest, KeepsTheChoiceOfEncoding) {
    KeywordMemory memory("t");
    EXPECT_TRUE(memory.Empty());
    EXPECT_TRUE(memory.SetChoice(Encoding::Cp1250));
    EXPECT_FALSE(memory.SetChoice(Encoding::Cp1250));
    EXPECT_FALSE(memory.Empty());
    const std::string json = memory.ToJson();
    EXPECT_NE(json.find("\"encoding\": \"Windows-1250\""), std::string::npos) << json;
    EXPECT_EQ(KeywordMemory::FromJson(json).Choice(), Encoding::Cp1250);
    // None chosen: no member, and none read.
    EXPECT_TRUE(memory.SetChoice(std::nullopt));
    EXPECT_EQ(memory.ToJson().find("encoding"), std::string::npos);
    EXPECT_EQ(KeywordMemory::FromJson(memory.ToJson()).Choice(), std::nullopt);
}

TEST(KeywordMemoryTest, ReadsBackEveryByteItWrote) {
    // Quotes, backslashes, line breaks, a control character, the euro sign,
    // a byte the code page leaves undefined, a letter with an accent.
    const std::string awkward = "\"q\" \\ a\r\nb\tc\x01 \x80 \x81 \xE9 \xFF";
    // The file name holds real UTF-8, a quote and a backslash, and must come back unchanged
    // although the folders are read as Windows-1252.
    KeywordMemory memory("/home/ann/caf\xC3\xA9 \"1\"\\tree.ged");
    memory.Record("", "empty key", "", "2026-01-02");
    memory.Record(awkward, awkward + "!", awkward, "2026-01-03");
    memory.Record("Scans", "", "Scans", "2026-01-04");  // emptied on purpose

    // The writing memory was given no encoding, yet its bytes must return under Windows-1252. Even
    // \x81, which stands for no character there, has to survive the trip.
    KeywordMemory read = KeywordMemory::FromJson(memory.ToJson());
    read.SetTextEncoding(Encoding::Cp1252);
    EXPECT_EQ(read.File(), memory.File());
    EXPECT_EQ(read.Folders(), memory.Folders());
    // The empty key and the emptied text both count: an empty text is still a change when the
    // proposal is "Scans".
    EXPECT_EQ(read.Size(), 3u);
}

TEST(KeywordMemoryTest, ReadsWhatAUserMayHaveWrittenByHand) {
    // Members in another order, other blanks, escapes the writer does not use.
    const KeywordMemory read = KeywordMemory::FromJson(
        "{\"folders\":[{\"set\":\"2026-12-14\",\"proposal\":\"A\",\"keywords\":"
        "\"\\u20ac\\/\\ud83d\\ude00\\u00e9\",\"folder\":\"A\"}],"
        "\"gedcomFile\":\"t\",\"keywordGeneratorMemory\":1}");
    // A fatal assertion, because the next check dereferences the pointer and Find returns null for
    // a folder it does not hold.
    ASSERT_NE(read.Find("A"), nullptr);
    // The euro sign, a slash, a character the code page lacks, é.
    EXPECT_EQ(read.Find("A")->keywords, "\x80/?\xE9");
    // A folder set back to its proposal is no change.
    EXPECT_EQ(KeywordMemory::FromJson(
                  "{\"keywordGeneratorMemory\":1,\"gedcomFile\":\"t\",\"folders\":[{\"folder\":"
                  "\"A\",\"keywords\":\"A\",\"proposal\":\"A\",\"set\":\"2026-12-14\"}]}")
                  .Size(),
              0u);
}

TEST(KeywordMemoryTest, RefusesEveryTruncation) {
    const std::string full(kOneFolder);
    // Up to the closing brace; only the line break after it may go.
    for (std::size_t size = 0; size + 1 < full.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(KeywordMemory::FromJson(full.substr(0, size)), EBadMemory);
    }
    // Without its final line break the text is still a complete document, so its one folder is
    // read.
    EXPECT_EQ(KeywordMemory::FromJson(full.substr(0, full.size() - 1)).Size(), 1u);
}

TEST(KeywordMemoryTest, RefusesForeignAndDamagedText) {
    // The last 12 characters of head are ,"folders":[ and the encoding cases split it there to put
    // their member in front of the list.
    const std::string head = "{\"keywordGeneratorMemory\":1,\"gedcomFile\":\"t\",\"folders\":[";
    const std::string folder =
        "{\"folder\":\"A\",\"keywords\":\"B\",\"proposal\":\"A\",\"set\":\"2026-12-14\"}";
    const std::string tail = "]}";
    struct Case {
        const char* name;
        std::string text;
        // Left empty where only the refusal matters; otherwise the whole message is compared, with
        // its byte offset.
        std::string message;
    };
    // Offsets count from 0 and point just past what was read. In {"name":"x"} the name fills bytes
    // 1 to 6 and the colon is byte 7, so the unknown member is reported at byte 8. The version
    // digit 3 is byte 26, so it is refused at byte 27.
    const Case cases[] = {
        {"empty", "", "Not a keyword memory: the text ends early at byte 0"},
        {"blank", " \n", "Not a keyword memory: the text ends early at byte 2"},
        {"other JSON", "{\"name\":\"x\"}",
         "Not a keyword memory: an unknown or repeated member at byte 8"},
        {"an array", "[]", "Not a keyword memory: '{' expected at byte 0"},
        {"garbage",
         "\x7F"
         "ELF\x02\x01",
         "Not a keyword memory: '{' expected at byte 0"},
        {"newer version", "{\"keywordGeneratorMemory\":3,\"gedcomFile\":\"t\",\"folders\":[]}",
         "Not a keyword memory: a version this program does not know at byte 27"},
        {"missing member", "{\"keywordGeneratorMemory\":1,\"folders\":[]}", ""},
        {"repeated member", head + tail.substr(0, 1) + ",\"folders\":[]}", ""},
        {"text after the end", head + folder + tail + "x", ""},
        {"second document", head + folder + tail + "{}", ""},
        {"folder twice", head + folder + "," + folder + tail, ""},
        {"unknown folder member", head + "{\"folder\":\"A\",\"x\":\"B\"}" + tail, ""},
        {"missing folder member",
         head + "{\"folder\":\"A\",\"keywords\":\"B\",\"proposal\":\"A\"}" + tail, ""},
        {"repeated folder member",
         head + "{\"folder\":\"A\",\"folder\":\"A\",\"keywords\":\"B\",\"proposal\":\"A\"}" + tail,
         ""},
        {"a number for a text",
         head + "{\"folder\":1,\"keywords\":\"B\",\"proposal\":\"A\",\"set\":\"2026-12-14\"}" +
             tail,
         ""},
        {"bad day",
         head + "{\"folder\":\"A\",\"keywords\":\"B\",\"proposal\":\"A\",\"set\":\"14.12.2026\"}" +
             tail,
         ""},
        {"trailing comma", head + folder + "," + tail, ""},
        {"huge version",
         "{\"keywordGeneratorMemory\":1000000000001,\"gedcomFile\":\"t\",\"folders\":[]}", ""},
        {"raw line break", head + "{\"folder\":\"A\nB\"}" + tail, ""},
        {"bad escape", head + "{\"folder\":\"\\x\"}" + tail, ""},
        {"short \\u", head + "{\"folder\":\"\\u12\"}" + tail, ""},
        {"lone high surrogate", head + "{\"folder\":\"\\ud800x\"}" + tail, ""},
        {"lone low surrogate", head + "{\"folder\":\"\\udc00\"}" + tail, ""},
        {"unknown encoding",
         head.substr(0, head.size() - 12) + ",\"encoding\":\"KOI8-R\"" +
             head.substr(head.size() - 12) + tail,
         "Not a keyword memory: an encoding this program does not know at byte 64"},
        {"encoding twice",
         head.substr(0, head.size() - 12) + ",\"encoding\":\"UTF-8\",\"encoding\":\"UTF-8\"" +
             head.substr(head.size() - 12) + tail,
         "Not a keyword memory: an unknown or repeated member at byte 75"},
        {"Latin-1 byte", head + "{\"folder\":\"caf\xE9\"}" + tail, ""},
        {"overlong UTF-8", head + "{\"folder\":\"\xC0\xAF\"}" + tail, ""},
        {"UTF-8 surrogate", head + "{\"folder\":\"\xED\xA0\x80\"}" + tail, ""},
        {"beyond U+10FFFF", head + "{\"folder\":\"\xF4\x90\x80\x80\"}" + tail, ""},
        {"cut UTF-8", head + "{\"folder\":\"\xE2\x82\"}" + tail, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            KeywordMemory::FromJson(c.text);
            // Reached only when nothing was thrown. It is a non-fatal failure, so the remaining
            // cases still run.
            ADD_FAILURE() << "read";
        } catch (const EBadMemory& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
}

// Record returns true only when what is remembered changes. That includes forgetting: in the last
// step the text equals the proposal again, so the entry goes and the result is still true.
TEST(KeywordMemoryTest, RemembersOnlyWhatDiffersFromTheProposal) {
    struct Step {
        const char* keywords;
        const char* today;
        bool changed;
        const char* remembered;  // null: forgotten
        const char* date;
    };
    // One folder whose proposal is "Holidays ,Spain", edited day by day.
    const Step steps[] = {
        {"Holidays ,Spain", "2026-01-01", false, nullptr, nullptr},  // the proposal kept
        {"Spain", "2026-01-02", true, "Spain", "2026-01-02"},
        {"Spain", "2026-01-03", false, "Spain", "2026-01-02"},  // the same text keeps its day
        {"Spain 2005", "2026-01-04", true, "Spain 2005", "2026-01-04"},
        {"", "2026-01-05", true, "", "2026-01-05"},                 // emptied is a text too
        {"Holidays ,Spain", "2026-01-06", true, nullptr, nullptr},  // back to the proposal
    };
    // One memory goes through all the steps, so their order matters: the third step returns false
    // only because the second already stored "Spain", and the day stays 2026-01-02.
    KeywordMemory memory("t");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.today);
        EXPECT_EQ(memory.Record("Holidays\\Spain", step.keywords, "Holidays ,Spain", step.today),
                  step.changed);
        const RememberedFolder* folder = memory.Find("Holidays\\Spain");
        if (step.remembered == nullptr) {
            EXPECT_EQ(folder, nullptr);
        } else {
            ASSERT_NE(folder, nullptr);
            EXPECT_EQ(folder->keywords, step.remembered);
            EXPECT_EQ(folder->proposal, "Holidays ,Spain");
            EXPECT_EQ(folder->date, step.date);
        }
    }
    // Forget returns whether there was an entry to remove. The size is 0 afterwards because the
    // last step above had already dropped Holidays\Spain.
    memory.Record("A", "x", "A", "2026-01-07");
    EXPECT_TRUE(memory.Forget("A"));
    EXPECT_FALSE(memory.Forget("A"));
    EXPECT_EQ(memory.Size(), 0u);
}

TEST(KeywordMemoryTest, AScanTakesTheRememberedTextsAndKeepsFoldersItLacks) {
    KeywordMemory memory("t");
    memory.Record("Holidays", "Summer", "Holidays", "2026-01-01");
    memory.Record("holidays", "", "holidays", "2026-01-01");  // case counts
    memory.Record("Gone", "Old", "Gone", "2026-01-01");
    TextGrid table =
        TableOf({{"", ""}, {"holidays", "holidays"}, {"Holidays", "Holidays"}, {"Scans", "Scans"}});

    // Two rows have an entry, holidays and Holidays. Scans has none and keeps its text, and Gone
    // has no row, so it adds nothing to the count.
    EXPECT_EQ(memory.ApplyTo(table), 2);
    EXPECT_EQ(table.Cells(1, 1), "");
    // The remembered text is empty, and it must replace the proposal "holidays" and not be taken
    // for a missing entry.
    EXPECT_EQ(table.Cells(1, 2), "");
    EXPECT_EQ(table.Cells(1, 3), "Summer");
    EXPECT_EQ(table.Cells(1, 4), "Scans");
    EXPECT_EQ(table.Cells(0, 3), "Holidays");
    EXPECT_EQ(memory.Size(), 3u);
    EXPECT_NE(memory.Find("Gone"), nullptr);
    // A reader adds folders in any order, each once.
    KeywordMemory read("t");
    EXPECT_TRUE(read.Add("B", {"b", "B", "2026-01-01"}));
    EXPECT_TRUE(read.Add("A", {"a", "A", "2026-01-01"}));
    // Add refuses a key it already holds and leaves the first text in place, unlike Record, which
    // replaces it.
    EXPECT_FALSE(read.Add("B", {"x", "B", "2026-01-01"}));
    EXPECT_EQ(read.Find("B")->keywords, "b");
    EXPECT_EQ(read.Size(), 2u);
    EXPECT_EQ(KeywordMemory().ApplyTo(table), 0);
}

TEST(KeywordMemoryTest, TurningTheMemoryOffAndOnLeavesOtherEditsAlone) {
    KeywordMemory memory("t");
    memory.Record("A", "remembered A", "A", "2026-01-01");
    memory.Record("B", "remembered B", "B", "2026-01-01");
    memory.Record("C", "remembered C", "C", "2026-01-01");
    // A shows its remembered text, B the proposal, C a text typed since.
    TextGrid table = TableOf({{"A", "remembered A"}, {"B", "B"}, {"C", "typed"}, {"D", "D"}});

    using Changes = std::vector<std::pair<int, std::string>>;
    // Turning off lists the rows that still show their remembered text, each with the proposal to
    // put back. Only A in row 1 does; C was typed over and D was never remembered.
    EXPECT_EQ(memory.Changes(table, false), (Changes{{1, "A"}}));
    // Turning on lists the rows that show their proposal, each with its remembered text. A is
    // missing because Changes only reports: the call above did not put A back to its proposal.
    EXPECT_EQ(memory.Changes(table, true), (Changes{{2, "remembered B"}}));
    // After a scan every row holds its proposal, so every remembered row counts.
    EXPECT_EQ(memory.ApplyTo(table), 3);
    EXPECT_EQ(table.Cells(1, 3), "remembered C");
}

// RecordTable works out each proposal from the row's key: Holidays\2005 gives "Holidays ,2005",
// while ..\Family gives "Family", so the leading .. adds no keyword.
TEST(KeywordMemoryTest, FinishRecordsEveryRowAgainstItsProposal) {
    KeywordMemory memory("t");
    memory.Record("Gone", "Old", "Gone", "2026-01-01");
    memory.Record("Scans", "Letters", "Scans", "2026-01-01");
    // Scans put back to its proposal; Holidays\2005 edited; ..\Family untouched.
    const TextGrid table =
        TableOf({{"..\\Family", "Family"}, {"Holidays\\2005", "Summer 2005"}, {"Scans", "Scans"}});

    EXPECT_TRUE(memory.RecordTable(table, "2026-02-02"));
    // A second pass over the same table changes nothing, so it returns false and the entry below
    // still carries the first day, 2026-02-02.
    EXPECT_FALSE(memory.RecordTable(table, "2026-02-03"));
    ASSERT_EQ(memory.Size(), 2u);
    ASSERT_NE(memory.Find("Holidays\\2005"), nullptr);
    EXPECT_EQ(*memory.Find("Holidays\\2005"),
              (RememberedFolder{"Summer 2005", "Holidays ,2005", "2026-02-02"}));
    // A folder without a row in the table is left alone; Scans, which has a row holding its
    // proposal, is forgotten.
    EXPECT_NE(memory.Find("Gone"), nullptr);
    EXPECT_EQ(memory.Find("Scans"), nullptr);
}

}  // namespace
}  // namespace kwgen

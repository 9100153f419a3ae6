/*
 * Checks how keywords are compared, folded, sorted and merged when their text is UTF-8. The cases
 * first put pairs of words straight to the order, then pass the same order to the folder key, the
 * keyword list and the merge, and at last let a scan or a whole job choose the order from the file
 * or from the user. Expected texts are the UTF-8 bytes of the literals, so this source has to be
 * compiled as UTF-8. Cases that need a file write it into a ScratchDir of their own, and nothing
 * is shared between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "engine/job/FolderKey.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaWalk.h"
#include "engine/job/Tables.h"
#include "engine/lines/GedLines.h"
#include "engine/text/Encoding.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"

namespace {

// Brings a comparison down to -1, 0 or 1, as the tables pin only which word comes first: for 7 it
// gives 1 - 0 = 1, for -3 it gives 0 - 1 = -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// The language is named here because places depend on it: Swedish puts ö after z, while the cases
// below want öljy before Zoë.
kwgen::KeywordOrder English() {
    return kwgen::KeywordOrder(kwgen::Encoding::Utf8, "en_US");
}

}  // namespace

// The seven properties of keyword order, for UTF-8 text.
TEST(UnicodeKeywordOrderTest, HasTheSevenProperties) {
    struct Case {
        const char* a;
        const char* b;
        // The sign wanted of Compare(a, b): -1 where a comes first, 0 where the two count as one
        // keyword.
        int order;
    };
    const Case cases[] = {
        // 1. Letter case is ignored, by Unicode's rules.
        {"Äiti", "äiti", 0},
        {"ÉMILE", "émile", 0},
        {"Σίσυφος", "σίσυφοσ", 0},
        {"λόγος", "λόγοσ", 0},
        {"ŁÓDŹ", "łódź", 0},
        // 2. Letters alphabetically in the language, whatever their case.
        {"alpha", "Zeta", -1},
        {"Émile", "öljy", -1},
        {"öljy", "Straße", -1},
        {"Straße", "Zoë", -1},
        {"äiti", "Émile", -1},
        // 3. Accents count.
        {"Emile", "Émile", -1},
        {"oljy", "öljy", -1},
        // 4. Digits one character at a time.
        {"10", "2", -1},
        {"2", "9", -1},
        // 5. Symbols before digits and letters; hyphen and apostrophe break ties only.
        {"#", "1", -1},
        {"!", "a", -1},
        {"co-op", "cop", -1},
        {"coa", "co-p", -1},
        {"coop", "co-op", -1},
        {"its", "it's", -1},
        // 6. The empty keyword first.
        {"", "!", -1},
        {"", "-", -1},
        {"", "a", -1},
    };
    kwgen::KeywordOrder order = English();
    std::vector<std::string> sample;
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(order.Compare(c.a, c.b)), c.order) << c.a << " / " << c.b;
        // Swapped round, the sign has to flip and 0 has to stay 0; std::sort relies on that.
        EXPECT_EQ(Sign(order.Compare(c.b, c.a)), -c.order) << c.b << " / " << c.a;
        sample.insert(sample.end(), {c.a, c.b});
    }
    // 7. Consistent: sorted, every pair agrees with its places.
    std::sort(sample.begin(), sample.end(), [&order](const std::string& a, const std::string& b) {
        return order.Compare(a, b) < 0;
    });
    // Every pair is compared, not just neighbours: an order that runs in a circle could agree for
    // each neighbour and still fail for words further apart. Equal words are in the sample too,
    // hence "less or equal".
    for (std::size_t i = 0; i < sample.size(); ++i) {
        for (std::size_t j = i + 1; j < sample.size(); ++j) {
            ASSERT_LE(order.Compare(sample[i], sample[j]), 0) << sample[i] << " / " << sample[j];
        }
    }
}

TEST(UnicodeKeywordOrderTest, BytesThatAreNoUtf8StillOrder) {
    // FC alone is no UTF-8 sequence. The byte may be neither dropped nor read as a plain u, and a
    // word that holds it still equals itself.
    kwgen::KeywordOrder order = English();
    EXPECT_NE(order.Compare("J\xFCrgen", "Jurgen"), 0);
    EXPECT_EQ(order.Compare("J\xFCrgen", "J\xFCrgen"), 0);
}

TEST(UnicodeKeywordOrderTest, SameNameFoldsCaseByUnicode) {
    const kwgen::KeywordOrder order = English();
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Only case is folded: Aiti and Äiti stay two names, as accents count here too. An empty name
    // matches an empty one and nothing else.
    const Case cases[] = {
        {"Äiti", "äiti", true},  {"ŁÓDŹ", "łódź", true}, {"ΣΟΦΊΑ", "σοφία", true},
        {"Aiti", "Äiti", false}, {"", "", true},         {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order.SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(UnicodeKeywordOrderTest, FolderKeyMatchesFoldedFolderNames) {
    const kwgen::KeywordOrder order = English();
    // ÄITI in the path and äiti in the base have to match by folding; only then is the path taken
    // as lying below the base, with Łódź as its key.
    EXPECT_EQ(kwgen::FolderKey("C:\\ÄITI\\media\\Łódź\\a.jpg", "C:\\äiti\\", order), "Łódź");
    // Windows-1252 tables know no Ł: the folder stays apart.
    const kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
    // The same key is wanted from both orders for this pair, with the folder's letters kept as the
    // path writes them.
    EXPECT_EQ(kwgen::FolderKey("C:\\media\\ŁÓDŹ\\a.jpg", "C:\\media\\łódź\\", cp1252), "..\\ŁÓDŹ");
    EXPECT_EQ(kwgen::FolderKey("C:\\media\\ŁÓDŹ\\a.jpg", "C:\\media\\łódź\\", order), "..\\ŁÓDŹ");
}

TEST(UnicodeKeywordOrderTest, KeyLimitCountsCharacters) {
    const kwgen::KeywordOrder order = English();
    std::string folder;
    // Each ä takes two bytes, so the folder is 1001 characters and 2002 bytes long. The key is its
    // first 2000 bytes, which is 1000 characters; a limit counted in bytes would cut it far
    // earlier.
    for (int i = 0; i < 1001; ++i) {
        folder += "ä";
    }
    const std::string key = kwgen::FolderKey("media\\" + folder + "\\a.jpg", "C:\\Gen\\", order);
    EXPECT_EQ(key, folder.substr(0, 2000));
}

TEST(UnicodeKeywordOrderTest, KeywordListKeepsFirstFormAndSorts) {
    kwgen::KeywordOrder order = English();
    kwgen::KeywordList list(order);
    std::string out;
    list.Normalize("Zoë, öljy, Äiti, äiti, co-op, coop, Σοφία, σοφία", out);
    // Äiti and Σοφία stay as first written and their later forms go. Hyphens only break ties, so
    // coop stands right before co-op; the Greek word follows the Latin ones, and the blanks after
    // the commas are gone.
    EXPECT_EQ(out, "Äiti,coop,co-op,öljy,Zoë,Σοφία");
}

TEST(UnicodeKeywordOrderTest, MergesFolderWithTheLinesKeywords) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\tree.ged",
              "0 HEAD\r\n1 CHAR UTF-8\r\n0 @M1@ OBJE\r\n"
              "1 _FILE C:\\Gen\\media\\Äiti\\a.jpg\r\n"
              "1 _KEYS äiti, Straße, Émile, émile, öljy, Zoë\r\n0 TRLR\r\n");
    kwgen::GedLines lines;
    lines.Load("C:\\Gen\\tree.ged");
    kwgen::TextGrid folderTable = kwgen::folder_table::Make();
    folderTable.SetRowCount(2);
    folderTable.SetCells(0, 1, "Äiti");
    folderTable.SetCells(1, 1, "Äiti");
    folderTable.SetFixedRows(1);
    kwgen::KeywordOrder order = English();
    kwgen::MediaFolders folders("C:\\Gen\\", order);
    kwgen::TextGrid results = kwgen::result_table::Make();
    kwgen::KeywordMerge(lines, folders, folderTable, results, nullptr, order);
    // The caption row and one row for the one _KEYS line.
    ASSERT_EQ(results.RowCount(), 2);
    // The line's own äiti wins over the folder's Äiti, and Émile over the later émile.
    EXPECT_EQ(results.Cells(1, 1), "äiti,Émile,öljy,Straße,Zoë");
}

TEST(UnicodeKeywordOrderTest, ScanReadsADeclaredUtf8FileInItsOrder) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\tree.ged",
              "0 HEAD\r\n1 CHAR utf8\r\n0 @M1@ OBJE\r\n"
              "1 _FILE media\\Zoë\\a.jpg\r\n1 _FILE media\\Äiti\\b.jpg\r\n"
              "1 _FILE media\\alpha\\c.jpg\r\n0 TRLR\r\n");
    kwgen::GedLines lines;
    kwgen::TextGrid folderTable = kwgen::folder_table::Make();
    const kwgen::ScanResult scan =
        kwgen::FolderScan(lines, "C:\\Gen\\tree.ged", {}, folderTable, nullptr, std::nullopt);
    EXPECT_EQ(scan.encoding.encoding, kwgen::Encoding::Utf8);
    ASSERT_TRUE(scan.order->Unicode());
    ASSERT_EQ(folderTable.RowCount(), 4);
    // Sorted by bytes, the rows would read Zoë, alpha, Äiti.
    EXPECT_EQ(folderTable.Cells(0, 1), "Äiti");
    EXPECT_EQ(folderTable.Cells(0, 2), "alpha");
    EXPECT_EQ(folderTable.Cells(0, 3), "Zoë");
}

TEST(UnicodeKeywordOrderTest, TheUsersChoiceOverridesWhatTheFileSuggests) {
    ScratchDir dir;
    // No CHAR line over UTF-8 bytes: Windows-1252, named as doubtful.
    dir.Write("C:\\Gen\\tree.ged",
              "0 HEAD\r\n0 @M1@ OBJE\r\n1 _FILE media\\ÄITI\\a.jpg\r\n"
              "1 _FILE media\\äiti\\b.jpg\r\n1 _KEYS ÄITI\r\n0 TRLR\r\n");
    kwgen::KeywordJob job;
    job.Scan("C:\\Gen\\tree.ged", {});
    EXPECT_EQ(job.FoundEncoding().doubt, kwgen::EncodingDoubt::UndeclaredUtf8);
    EXPECT_EQ(job.TextEncoding(), kwgen::Encoding::Cp1252);

    job.ChooseEncoding(kwgen::Encoding::Utf8);
    job.Scan("C:\\Gen\\tree.ged", {});
    // A choice leaves what was found in the file as it is; only the encoding in use changes.
    EXPECT_EQ(job.FoundEncoding().encoding, kwgen::Encoding::Cp1252);
    EXPECT_EQ(job.TextEncoding(), kwgen::Encoding::Utf8);
    // The folder keys stay apart, as keys compare exactly; the line's own
    // keyword and its folder's are one keyword read as UTF-8.
    ASSERT_EQ(job.FolderTable().RowCount(), 3);
    job.Merge();
    ASSERT_EQ(job.ResultTable().RowCount(), 2);
    EXPECT_EQ(job.ResultTable().Cells(1, 1), "ÄITI");
}

// Keywords on both sides of the lengths whose keys the list caches by their
// bytes (8 and 16), and more of them than its cache has slots: the list's
// text comes out as a plain stable sort by the order, first of equals kept.
TEST(UnicodeKeywordOrderTest, CachedKeysAgreeWithAPlainSort) {
    kwgen::KeywordOrder order = English();
    static constexpr const char* kPieces[] = {"a", "ä", "Ä", "b", "é", "E", "z", "ö", "1", "-"};
    // A constant seed, so each run draws the same words and a failure can be repeated.
    std::mt19937 random(16);
    std::vector<std::string> vocabulary;
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
        for (int n = 0; n < 150; ++n) {
            std::string word;
            while (word.size() < length) {
                word += kPieces[random() % std::size(kPieces)];
            }
            // Cut to the length, on a whole character.
            while (word.size() > length) {
                // A two-byte piece can overshoot by one byte: six bytes and an ä make eight where
                // seven are wanted. This cut then leaves half a character, which the next loop
                // removes, so the word ends at six.
                word.pop_back();
            }
            while (!word.empty() && !kwgen::IsValidUtf8(word)) {
                word.pop_back();
            }
            // At length 1 a two-byte letter is cut away entirely, and an empty keyword is not
            // wanted here.
            if (!word.empty()) {
                vocabulary.push_back(word);
            }
        }
    }
    // Long ones that share their first eight bytes and their length.
    for (int n = 0; n < 300; ++n) {
        vocabulary.push_back("abcdefgh" + std::string(1, "xyzXYZ"[n % 6]) + std::to_string(n % 50));
    }
    // With fewer words than slots the cache might never have to give up an entry; should it grow
    // past this vocabulary, the case stops here.
    ASSERT_GT(vocabulary.size(), kwgen::KeywordList::kKeyCacheSlots);
    // One list serves all the lines, so whatever it keeps from one call meets the words of the
    // next.
    kwgen::KeywordList list(order);
    for (int line = 0; line < 3000; ++line) {
        std::vector<std::string> items;
        std::string text;
        for (std::size_t k = 1 + random() % 6; k > 0; --k) {
            items.push_back(vocabulary[random() % vocabulary.size()]);
            text += (items.size() == 1 ? "" : ",") + items.back();
        }
        std::vector<std::string> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(), [&order](const auto& a, const auto& b) {
            return order.Compare(a, b) < 0;
        });
        // The stable sort left equal words in the order they were written, so the one std::unique
        // keeps of each run is the first form in the text: "ä,Ä" gives "ä".
        sorted.erase(std::unique(sorted.begin(), sorted.end(),
                                 [&order](const auto& a, const auto& b) {
                                     return order.Compare(a, b) == 0;
                                 }),
                     sorted.end());
        std::string expected;
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            expected += (k == 0 ? "" : ",") + sorted[k];
        }
        std::string out;
        list.Normalize(text, out);
        ASSERT_EQ(out, expected) << text;
    }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/KeywordJob.h"

// What the line under the folder grid shows a cell's text gives: the keywords
// the merge writes from it.
TEST(KeywordJob, KeywordsOfReadsTextAsTheMergeDoes) {
    struct Case {
        const char* text;
        std::vector<std::string> keywords;
    };
    const Case cases[] = {
        {"Family papers", {"Family", "papers"}},
        {"1926 Whitby", {"1926", "Whitby"}},
        {"\"1926 Whitby\",Family", {"1926 Whitby", "Family"}},
        {"b,A,a", {"A", "b"}},
        {",a,,", {"a"}},
        {"", {}},
        {" , ,", {}},
        {"\"\"", {}},
        {"ab\"c", {"ab\"c"}},
        {"\"x,y\" \"say \"\"hi\"\"\"", {"say \"hi\"", "x,y"}},
        {"\"open to the end", {"open to the end"}},
        {"Scans\r\nLetters", {"Letters", "Scans"}},
    };
    const kwgen::KeywordJob job;
    for (const Case& c : cases) {
        EXPECT_EQ(job.KeywordsOf(c.text), c.keywords) << c.text;
    }
}

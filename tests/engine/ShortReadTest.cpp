// A large file is indexed while it is read; reads that bring less than asked,
// as on network file systems, must give the same lines.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "FaultInjection.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/lines/GedLines.h"

TEST(ShortReads, GiveTheLinesOfAWholeRead) {
    Lines lines;
    std::size_t bytes = 0;
    // Past the size from which a second thread indexes the file as it is read.
    for (std::size_t i = 0; bytes < (std::size_t{5} << 20); ++i) {
        lines.push_back(i % 3 == 0 ? "1 _FILE C:\\Fam\\" + std::to_string(i) + ".jpg" : "2 NOTE x");
        bytes += lines.back().size() + 2;
    }
    ScratchDir dir;
    dir.Write("big.ged", Saved(lines));
    for (const std::size_t limit : {std::size_t{50}, std::size_t{4099}}) {
        SCOPED_TRACE(limit);
        kwgen::GedLines store;
        fault::LimitReads(limit, 3);
        store.Load("big.ged");
        fault::Clear();
        EXPECT_TRUE(LinesOf(store) == lines);
        EXPECT_EQ(store.Count(), lines.size());
    }
}

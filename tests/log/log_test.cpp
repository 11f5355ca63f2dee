/*
 * Checks that a Capture takes the log lines while it lives and hands logging back to the earlier
 * sink when its block ends.
 */
#include "log/log.h"

#include <gtest/gtest.h>

namespace mill::log {

TEST(Log, CaptureCollectsLinesAndRestoresTheSink) {
    std::vector<std::string> outer;
    setSink([&](Level, std::string_view line) { outer.emplace_back(line); });
    {
        Capture capture;
        info("first");
        error("second");
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[1].level, Level::Error);
        EXPECT_TRUE(capture.contains("sec"));
        EXPECT_FALSE(capture.contains("first"));  // at info level, not error
        EXPECT_TRUE(capture.contains("first", Level::Info));
    }
    info("after");
    // The sink refers to `outer`, so it is removed before that vector goes away.
    setSink({});
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
}

}  // namespace mill::log

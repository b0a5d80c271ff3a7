/*
 * Checks that TerminationSignalPipe turns SIGHUP, SIGTERM and SIGINT into bytes on a pipe, read
 * back in order by TakeSignals. It also checks that only one instance watches at a time and that
 * the previous handlers return once it is gone.
 */
#include "platform/TerminationSignalPipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <vector>

namespace kestrova {
namespace {

bool Readable(int descriptor) {
    // A zero timeout makes the poll a check that never blocks.
    pollfd watched{descriptor, POLLIN, 0};
    return poll(&watched, 1, 0) == 1;
}

TEST(TerminationSignalPipe, SignalsArriveAsBytesInTheirOrder) {
    TerminationSignalPipe pipe;
    ASSERT_TRUE(pipe.IsWatching());
    EXPECT_FALSE(Readable(pipe.ReadDescriptor()));
    EXPECT_TRUE(pipe.TakeSignals().empty());
    // raise runs the handler before it returns, so the bytes are already in the pipe when Readable
    // is called.
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(Readable(pipe.ReadDescriptor()));
    EXPECT_EQ(pipe.TakeSignals(), (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
    EXPECT_FALSE(Readable(pipe.ReadDescriptor()));
}

TEST(TerminationSignalPipe, OnlyOneWatchesAndTheHandlersComeBackAfterwards) {
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        TerminationSignalPipe first;
        TerminationSignalPipe second;
        EXPECT_TRUE(first.IsWatching());
        EXPECT_FALSE(second.IsWatching());
        EXPECT_EQ(second.ReadDescriptor(), -1);
        EXPECT_TRUE(second.TakeSignals().empty());
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_EQ(first.TakeSignals(), std::vector<int>{SIGTERM});
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // A watcher made afterwards works again.
    TerminationSignalPipe again;
    EXPECT_TRUE(again.IsWatching());
}

} // namespace
} // namespace kestrova

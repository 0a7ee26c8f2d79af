#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>

// Runs step with no file descriptor to spare, as in a process that has
// used up its limit: the limit is lowered to the lowest free descriptor for
// the step, so the next socket or file cannot be opened. What the step
// needs open (fonts, the log) must be open before.
inline void WithoutSpareDescriptors(const std::function<void()>& step)
{
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &kept), 0);
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit limit = kept;
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    step();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &kept), 0);
}

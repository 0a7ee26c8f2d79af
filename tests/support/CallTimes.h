#pragma once
#include <algorithm>
#include <cstdint>
#include <ctime>

// Processor time of calls on this thread, the total and the worst one: a
// clock that the load of other programs does not stretch.
struct ClsCallTimes
{
    static int64_t ThreadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    }
    template <class Call> void Time(Call call)
    {
        const int64_t start = ThreadCpuNs();
        call();
        const int64_t spent = ThreadCpuNs() - start;
        totalNs += spent;
        worstNs = std::max(worstNs, spent);
    }

    int64_t totalNs = 0;
    int64_t worstNs = 0;
};

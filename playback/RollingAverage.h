#pragma once
#include <array>
#include <cstdint>

// The sum of the last values added, up to a window of them, kept in place so
// that adding never allocates.
template <typename T, int32_t window = 100>
class ClsRollingAverage
{
public:
    void Reset()
    {
        entries.fill(T{});
        next = 0;
        count = 0;
        sum = T{};
    }

    void Add(T value)
    {
        if (count < window)
            ++count;
        else
            sum -= entries[next];
        entries[next] = value;
        sum += value;
        next = (next + 1) % window;
    }

    bool IsFull() const { return count == window; }
    int32_t Count() const { return count; }
    T Sum() const { return sum; }
    static constexpr int32_t Window() { return window; }

private:
    std::array<T, window> entries{};
    int32_t next = 0;
    int32_t count = 0;
    T sum{};
};

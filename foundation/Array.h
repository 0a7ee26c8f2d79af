#pragma once

#include "foundation/CopyWarning.h"
#include "foundation/Log.h"
#include "foundation/Relocatable.h"
#include "foundation/String.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Growable array {items, count} without a stored capacity: the block holds
// the power-of-two class of count elements (ReallocPowerOfTwo), so appending
// reallocates only when count passes a power of two. Elements of a relocatable
// type move as raw bytes; any other type is moved element by element.
template <class T> class ClsArray
{
public:
    ClsArray() noexcept = default;
    ClsArray(const ClsArray& other) { CopyFrom(other); }
    ClsArray(ClsArray&& other) noexcept { Swap(other); }
    ~ClsArray() { Clear(); }
    ClsArray& operator=(const ClsArray& other)
    {
        CopyFrom(other);
        return *this;
    }
    ClsArray& operator=(ClsArray&& other) noexcept
    {
        ClsArray taken(std::move(other));
        Swap(taken);
        return *this;
    }

    // The element at index, growing the array to index + 1 default elements
    // first when needed. When memory cannot hold that many, the array stays
    // as it is and the calling thread's scratch element, reset, is returned.
    T& At(uint64_t index)
    {
        if (index < count || (index < UINT64_MAX && Resize(index + 1))) return items[index];
        thread_local T scratch;
        scratch = T();
        return scratch;
    }
    // New elements are value-initialised (zeros, empty strings and pointers);
    // false, with nothing changed, when the allocator fails.
    [[nodiscard]] bool Resize(uint64_t newCount)
    {
        for (uint64_t i = newCount; i < count; ++i)
            items[i].~T();
        if (!Reclass(newCount)) return false;
        for (uint64_t i = count; i < newCount; ++i)
            new (items + i) T();
        count = newCount;
        return true;
    }
    // False, with nothing changed, when index is above count or the allocator fails.
    [[nodiscard]] bool Insert(uint64_t index, const T& value)
    {
        if (index > count) return false;
        T copy(value); // value may be an element of this array, which Reclass moves
        if (!Reclass(count + 1)) return false;
        ShiftUp(index);
        new (items + index) T(std::move(copy));
        ++count;
        return true;
    }
    [[nodiscard]] bool Append(const T& value) { return Insert(count, value); }
    void Clear()
    {
        for (uint64_t i = 0; i < count; ++i)
            items[i].~T();
        free(std::exchange(items, nullptr));
        count = 0;
    }
    // Copying an array onto itself leaves it as it is.
    void CopyFrom(const ClsArray& other)
    {
        if (this == &other) return;
        if (IsCopyWarned(other.count)) ClsLog::Write("Warning array copy\n");
        if (!Resize(other.count)) return;
        for (uint64_t i = 0; i < count; ++i)
            items[i] = other.items[i];
    }
    void Swap(ClsArray& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
    }

    T* items = nullptr;
    uint64_t count = 0;

private:
    // Gives the block the class of newCount elements, keeping the first
    // min(count, newCount) live. A smaller class that cannot be had keeps the
    // larger block, so only growth fails.
    [[nodiscard]] bool Reclass(uint64_t newCount)
    {
        T* block = nullptr;
        if constexpr (ClsRelocatable<T>::value)
            block = static_cast<T*>(ReallocPowerOfTwo(items, count, newCount, sizeof(T)));
        else if (items && SameClass(count, newCount))
            return true;
        else
            block = static_cast<T*>(ReallocPowerOfTwo(nullptr, 0, newCount, sizeof(T)));
        if (!block && newCount > 0) return newCount <= count;
        if constexpr (!ClsRelocatable<T>::value)
        {
            for (uint64_t i = 0, live = std::min(count, newCount); i < live; ++i)
            {
                new (block + i) T(std::move(items[i]));
                items[i].~T();
            }
            free(items);
        }
        items = block;
        return true;
    }
    static bool SameClass(uint64_t a, uint64_t b)
    {
        constexpr uint64_t kLargest = uint64_t{1} << 63;
        return a > 0 && b > 0 && a <= kLargest && b <= kLargest && std::bit_ceil(a) == std::bit_ceil(b);
    }
    // Opens a gap at index; the slot at index is left without a live element.
    void ShiftUp(uint64_t index)
    {
        if constexpr (ClsRelocatable<T>::value)
            memmove(static_cast<void*>(items + index + 1), static_cast<const void*>(items + index),
                    (count - index) * sizeof(T));
        else
            for (uint64_t i = count; i > index; --i)
            {
                new (items + i) T(std::move(items[i - 1]));
                items[i - 1].~T();
            }
    }
};

template <class T> struct ClsRelocatable<ClsArray<T>> : std::true_type
{
};

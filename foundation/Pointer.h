#pragma once

#include "foundation/Relocatable.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

template <class T> class ClsWeakPointer;
template <class T> class ClsPointer;

// A reference count that an object carries inside itself, as its member
// `sharedCount` (reachable by ClsPointer): FromObject then allocates no count
// of its own, which saves a heap block per object where objects come by the
// million (records). A copy of the object starts with a count of its own.
class ClsSharedCount
{
public:
    ClsSharedCount() noexcept = default;
    ClsSharedCount(const ClsSharedCount&) noexcept {}
    ClsSharedCount& operator=(const ClsSharedCount&) noexcept { return *this; }

private:
    template <class> friend class ClsPointer;
    std::atomic<int32_t> value{0};
};

// Shared owner of an object: {object, count}, the count allocated apart (or
// carried by the object, see ClsSharedCount) and shared by every pointer to
// the object. The count is atomic because shared objects (views, fonts, audio
// units) reach other threads; the pointer itself is used by one thread at a
// time. The last release deletes the object, and the count unless the object
// carried it. A pointer with an object but no count holds it without owning it.
//
// Reading through an empty pointer yields the calling thread's blank T, so a
// read sees a default object instead of failing.
template <class T> class ClsPointer
{
public:
    using Count = std::atomic<int32_t>;

    ClsPointer() noexcept = default;
    ClsPointer(const ClsPointer& other) noexcept : ClsPointer(other.object, other.count) {}
    template <class U> ClsPointer(const ClsPointer<U>& other) noexcept : ClsPointer(other.object, other.count)
    {
        static_assert(std::has_virtual_destructor_v<T>, "the last release deletes through T");
    }
    ClsPointer(ClsPointer&& other) noexcept
        : object(std::exchange(other.object, nullptr)), count(std::exchange(other.count, nullptr))
    {
    }
    ~ClsPointer() { Release(); }

    // Takes the new reference before dropping the old one: p = p and
    // p = p->next on the last reference to p stay valid.
    ClsPointer& operator=(const ClsPointer& other) noexcept
    {
        ClsPointer kept(other);
        Swap(kept);
        return *this;
    }
    ClsPointer& operator=(ClsPointer&& other) noexcept
    {
        ClsPointer taken(std::move(other));
        Swap(taken);
        return *this;
    }

    // Takes ownership of a new object (null gives an empty pointer).
    static ClsPointer FromObject(T* object)
    {
        if constexpr (requires { object->sharedCount; })
        {
            if (!object) return ClsPointer();
            object->sharedCount.value.store(1, std::memory_order_relaxed);
            return ClsPointer(object, Carried(&object->sharedCount.value), false);
        }
        return ClsPointer(object, object ? new Count(1) : nullptr, false);
    }
    // Holds an object that something else owns; releasing it never deletes.
    static ClsPointer FromUnowned(T* object) { return ClsPointer(object, nullptr, false); }

    void Release() noexcept
    {
        T* released = std::exchange(object, nullptr);
        Count* shared = std::exchange(count, nullptr);
        if (shared && Counter(shared)->fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            delete released;
            if (!IsCarried(shared)) delete shared;
        }
    }
    void Swap(ClsPointer& other) noexcept
    {
        std::swap(object, other.object);
        std::swap(count, other.count);
    }

    // The object, or the calling thread's blank T for an empty pointer.
    T* Get() const { return object ? object : Blank(); }
    const T* GetConst() const { return object ? object : BlankConst(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // The object itself, null for an empty pointer.
    T* Object() const { return object; }
    bool IsEmpty() const { return object == nullptr; }
    // References held (0 for an empty or unowned pointer).
    int32_t References() const { return count ? Counter(count)->load(std::memory_order_relaxed) : 0; }
    template <class U> bool operator==(const ClsPointer<U>& other) const { return object == other.Object(); }
    // A counted copy as a derived class U, which the object must be.
    template <class U> ClsPointer<U> As() const { return ClsPointer<U>(static_cast<U*>(object), count); }

private:
    template <class> friend class ClsPointer;
    template <class> friend class ClsWeakPointer;

    // Counted copy of {object, count}.
    ClsPointer(T* shared, Count* references) noexcept : object(shared), count(references)
    {
        if (count) Counter(count)->fetch_add(1, std::memory_order_relaxed);
    }
    // Adopts {object, count} as they are.
    ClsPointer(T* shared, Count* references, bool) noexcept : object(shared), count(references) {}

    // A count that the object carries is marked in the lowest bit of the
    // count field (a count is 4-byte aligned), so that whatever the type the
    // pointer is converted to, the last release knows not to free it.
    static Count* Carried(Count* carried)
    {
        return reinterpret_cast<Count*>(reinterpret_cast<uintptr_t>(carried) | 1);
    }
    static bool IsCarried(Count* field) { return (reinterpret_cast<uintptr_t>(field) & 1) != 0; }
    static Count* Counter(Count* field)
    {
        return reinterpret_cast<Count*>(reinterpret_cast<uintptr_t>(field) & ~uintptr_t{1});
    }

    // One blank object per thread and type, made on first use and destroyed
    // when the thread ends. A type that cannot be default-constructed has
    // none: reading through an empty pointer to it gives null.
    static T* Blank()
    {
        if constexpr (std::is_default_constructible_v<T>)
        {
            thread_local T blank;
            return &blank;
        }
        return nullptr;
    }
    static const T* BlankConst()
    {
        if constexpr (std::is_default_constructible_v<T>)
        {
            thread_local const T blank{};
            return &blank;
        }
        return nullptr;
    }

    T* object = nullptr;
    Count* count = nullptr;
};

// {object, count} of a ClsPointer copied without a reference: the holder does
// not keep the object alive and must know it still lives when it locks it.
template <class T> class ClsWeakPointer
{
public:
    ClsWeakPointer() noexcept = default;
    template <class U>
    ClsWeakPointer(const ClsPointer<U>& other) noexcept : object(other.object), count(other.count)
    {
    }
    template <class U>
    ClsWeakPointer(const ClsWeakPointer<U>& other) noexcept : object(other.object), count(other.count)
    {
    }
    ~ClsWeakPointer() { Clear(); }

    // An object with no count, such as a view's pointer to itself before anything shares it.
    static ClsWeakPointer FromObject(T* object)
    {
        ClsWeakPointer weak;
        weak.object = object;
        return weak;
    }

    // A counted pointer to the object (an unowned one when there is no count).
    ClsPointer<T> Lock() const { return ClsPointer<T>(object, count); }
    void Clear() noexcept
    {
        object = nullptr;
        count = nullptr;
    }
    T* Object() const { return object; }
    T* operator->() const { return object; }
    bool IsEmpty() const { return object == nullptr; }
    template <class U> bool operator==(const ClsWeakPointer<U>& other) const
    {
        return object == other.Object();
    }

private:
    template <class> friend class ClsWeakPointer;

    T* object = nullptr;
    typename ClsPointer<T>::Count* count = nullptr;
};

template <class T> struct ClsRelocatable<ClsPointer<T>> : std::true_type
{
};
template <class T> struct ClsRelocatable<ClsWeakPointer<T>> : std::true_type
{
};

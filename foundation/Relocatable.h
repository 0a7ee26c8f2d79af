#pragma once

#include <type_traits>

// True for a type whose objects stay valid when their bytes are moved to
// another address (realloc, memmove) without running any constructor: it holds
// no pointer into itself and registers its address nowhere. ClsArray moves such
// elements as raw bytes and moves every other type element by element. Our own
// value types declare themselves with LUMIVOX_RELOCATABLE next to their class.
template <class T> struct ClsRelocatable : std::is_trivially_copyable<T>
{
};

#define LUMIVOX_RELOCATABLE(Type)                                                                            \
    template <> struct ClsRelocatable<Type> : std::true_type                                                 \
    {                                                                                                        \
    }

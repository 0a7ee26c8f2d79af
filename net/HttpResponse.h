#pragma once
#include "net/HttpRequest.h"

#include <cstdint>
#include <utility>

// The head of a server's answer, as parsed; the body travels beside it.
// Swapping with an empty record takes the response out of a connection.
class ClsHttpResponse
{
public:
    void Swap(ClsHttpResponse& other) noexcept { std::swap(*this, other); }

    ClsList<ClsHttpHeader> headers;
    ClsString version;
    int32_t status = 0;
    ClsString reason;
};

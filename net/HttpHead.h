#pragma once
#include "foundation/String.h"
#include "net/HttpRequest.h"
#include "net/HttpResponse.h"

#include <cstdint>

// A response head may not be longer than this, nor have more lines.
constexpr uint64_t kMaxHttpHeadBytes = 65536;
constexpr int32_t kMaxHttpHeadLines = 100;

// Writes the request line, a Host line when the URL names a host and no Host
// header is set, the headers in order and the blank line. Texts from outside
// reach the head (a content host, a file's URL, a typed e-mail address), so
// a field that would end a line early or split the request line is refused:
// false, and text unspecified, for CR, LF or NUL anywhere, and for spaces or
// control characters in the method, scheme, host, port, path or query names.
[[nodiscard]] bool WriteHttpRequest(const ClsHttpRequest& request, ClsString& text);

// Parses a response head without its blank line into response. An empty
// text is success and leaves the response as it is. On failure the headers
// read so far stay and error says what was missing.
[[nodiscard]] bool ParseHttpResponse(const ClsString& text, ClsHttpResponse& response, ClsString& error);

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

// The framing of a response body as its head states it.
struct HttpFraming
{
    bool lengthStated = false;
    uint64_t length = 0;
    bool chunked = false;
    bool close = false;
    bool keepAlive = false;
};

// Reads the framing from a response head's text as the server wrote it (the
// parsed values are percent-decoded; framing never is: "%32" is no length).
// False for a length that is not plain digits, lengths that disagree, and a
// transfer coding other than chunked alone, which would hand a coded body
// over as if it were plain.
[[nodiscard]] bool ReadHttpFraming(const ClsString& text, HttpFraming& framing);

/*
 * Fetches /stats from the local test server over a one-off HTTP connection and keeps the body
 * text. Counts are then read from that text by a plain search for each quoted name, with no JSON
 * parse.
 */
#include "ServerStats.h"

#include "net/SocketHttp.h"

#include <cstdlib>

bool ClsServerStats::Fetch(bool tls, bool reset)
{
    ClsSocketHttp connection;
    if (!connection.Open(tls, false) || !connection.Connect(ClsString::FromText("localhost"), false))
        return false;
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.path = ClsString::FromText(reset ? "/stats?reset=1" : "/stats");
    uint8_t* body = nullptr;
    uint64_t length = 0;
    ClsHttpResponse response;
    if (!connection.SendRequest(request, nullptr, 0) ||
        !connection.ReceiveResponse(&response, &body, &length))
        return false;
    // The body is kept even when the status is not 200, and Fetch then returns false.
    json.assign(reinterpret_cast<const char*>(body), length);
    free(body);
    return response.status == 200;
}

int64_t ClsServerStats::Number(const std::string& quotedName) const
{
    // The name must be followed by a colon and exactly one space. For example, "\"open\": 3" gives
    // 3, and any other spacing gives 0.
    const size_t at = json.find(quotedName + ": ");
    return at == std::string::npos ? 0 : std::strtoll(json.c_str() + at + quotedName.size() + 2, nullptr, 10);
}

#pragma once
#include <cstdint>
#include <string>

// What the local test server counted (its /stats answer), fetched over a
// connection of its own that the counts leave out.
class ClsServerStats
{
public:
    // False when the server could not be asked; reset makes it forget its
    // counts once they are read.
    [[nodiscard]] bool Fetch(bool tls, bool reset);

    int64_t Hits(const std::string& key) const { return Number("\"" + key + "\""); }
    int64_t Connections() const { return Number("\"connections\""); }
    int64_t MaxOpen() const { return Number("\"max_open\""); }
    // Connections the server still holds; one is let go once the server has
    // ended it, or has seen its client end it.
    int64_t Open() const { return Number("\"open\""); }

private:
    // The number after "name": in the server's JSON; 0 when absent.
    int64_t Number(const std::string& quotedName) const;

    std::string json;
};

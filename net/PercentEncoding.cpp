/*
 * Converts bytes to and from percent-encoded text. Each direction sizes one buffer from the input
 * length and returns at once when that buffer cannot be had.
 */
#include "net/PercentEncoding.h"

#include <cstring>

namespace
{

bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           (byte != 0 && std::strchr("-_.!~*'()", byte) != nullptr);
}

} // namespace

int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

ClsString PercentEncode(const ClsString& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    ClsString encoded;
    const char* bytes = text.CStr();
    const uint64_t length = text.Length();
    // Each byte takes three characters at most, as a space becomes "%20".
    char* out = encoded.GetBuffer(length * 3);
    if (out == nullptr) return encoded;
    for (uint64_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (IsUnreserved(byte))
        {
            *out++ = static_cast<char>(byte);
            continue;
        }
        *out++ = '%';
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 15];
    }
    *out = 0;
    return encoded;
}

ClsString PercentDecode(const ClsString& text)
{
    ClsString decoded;
    const char* bytes = text.CStr();
    const uint64_t length = text.Length();
    // Decoding never lengthens text, so the input length is enough: "%2F" becomes one byte.
    char* out = decoded.GetBuffer(length);
    if (out == nullptr) return decoded;
    for (uint64_t i = 0; i < length; ++i)
    {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
        if (bytes[i] == '%' && i + 2 < length && HexValue(bytes[i + 1]) >= 0 && HexValue(bytes[i + 2]) >= 0)
        {
            *out++ = static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            i += 2;
            continue;
        }
        *out++ = bytes[i];
    }
    *out = 0;
    return decoded;
}

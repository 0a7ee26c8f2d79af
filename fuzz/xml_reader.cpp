// Feeds arbitrary bytes to the XML reader, once as they come and once placed
// at the end of a block that ends with the terminating NUL, so that any read
// past the end of the text is caught.
#include "foundation/XmlReader.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void ParseOnce(const ClsString& text)
{
    ClsXml root(ClsXml::Document, ClsString());
    ClsString error;
    ClsXmlReader reader;
    bool ok = reader.Parse(text, &root, error);
    if (ok && !error.IsEmpty()) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsString text = ClsString::FromBytes(data, size);
    ParseOnce(text);
    std::string padded(std::bit_ceil(text.Length() + 1) - 1 - text.Length(), ' ');
    padded += text.CStr();
    ParseOnce(ClsString::FromText(padded.c_str()));
    return 0;
}

// The backgrounds catalogue comes from the content server as a property list:
// any bytes parse or fail cleanly, and whatever tree the XML reader accepts
// reads into a variant without a crash or a read past its nodes.
#include "foundation/Variant.h"
#include "foundation/XmlReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsXml root(ClsXml::Document, ClsString());
    ClsString error;
    ClsXmlReader reader;
    if (!reader.Parse(ClsString::FromBytes(data, size), &root, error)) return 0;
    for (const ClsXml* node = root.FirstChild(); node != nullptr; node = node->NextSibling())
    {
        ClsVariant value;
        (void)node->ReadPlist(value);
        (void)value.ToString();
    }
    return 0;
}

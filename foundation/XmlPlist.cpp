// Property lists: the backgrounds catalogue arrives from the content server
// in this form. The tree comes from the XML reader, which already limits its
// depth; the walk keeps its own limit so that a tree built any other way
// cannot overflow the stack either.
#include "foundation/Log.h"
#include "foundation/Variant.h"
#include "foundation/Xml.h"
#include "foundation/XmlReader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
bool Named(const ClsXml* node, const char* name)
{
    return strcmp(node->GetText().CStr(), name) == 0;
}

bool IsBlank(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    return *text == '\0';
}

// Comments, processing instructions and whitespace between elements say
// nothing about the values.
bool Ignorable(const ClsXml* node)
{
    const int32_t kind = node->GetKind();
    if (kind == ClsXml::Comment || kind == ClsXml::ProcessingInstruction) return true;
    return kind == ClsXml::Text && IsBlank(node->GetText().CStr());
}

const ClsXml* SkipIgnorable(const ClsXml* node)
{
    while (node != nullptr && Ignorable(node))
        node = node->NextSibling();
    return node;
}

const ClsXml* FirstElement(const ClsXml* node)
{
    const ClsXml* child = node->FirstChild();
    while (child != nullptr && child->GetKind() != ClsXml::Element)
        child = child->NextSibling();
    return child;
}

char EntityByte(const ClsString& name)
{
    static const struct
    {
        const char* name;
        char byte;
    } entities[] = {{"quot", '"'}, {"amp", '&'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
    for (const auto& entity : entities)
        if (strcmp(name.CStr(), entity.name) == 0) return entity.byte;
    return '\0';
}

// A character reference as the reader keeps it ("#38", "#x26"); 0 for one
// that names no character XML allows.
uint32_t ReferencedCodePoint(const char* text)
{
    if (text[0] != '#') return 0;
    const bool hex = text[1] == 'x';
    const char* digits = text + (hex ? 2 : 1);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(digits, &end, hex ? 16 : 10);
    if (end == digits || *end != '\0' || errno == ERANGE || value == 0 || value > 0x10FFFF) return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return static_cast<uint32_t>(value);
}

// The text an element holds: its text and CDATA sections joined, references
// resolved, comments and processing instructions left out. False when it
// holds an element.
bool ReadText(const ClsXml* node, ClsString& out)
{
    out = ClsString::FromText("");
    for (const ClsXml* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
    {
        const int32_t kind = child->GetKind();
        if (kind == ClsXml::Text || kind == ClsXml::CData)
            out.Append(child->GetText());
        else if (kind == ClsXml::Comment || kind == ClsXml::ProcessingInstruction)
            continue; // neither is part of the text
        else if (kind != ClsXml::Reference)
            return false;
        else if (const char byte[2] = {EntityByte(child->GetText()), '\0'}; byte[0] != '\0')
            out.AppendText(byte);
        else if (const uint32_t codePoint = ReferencedCodePoint(child->GetText().CStr()); codePoint != 0)
            out.AppendCodePoint(codePoint);
        else
            ClsLog::Printf("Unhandled entity reference: %s\n", child->GetText().CStr());
    }
    return true;
}

// A number's text; an element that holds nothing but blanks reads as 0.
bool ReadNumberText(const ClsXml* node, ClsString& text)
{
    if (!ReadText(node, text)) return false;
    if (IsBlank(text.CStr())) text = ClsString::FromText("0");
    return true;
}

// Integers keep their full range: one that does not fit the variant's 32-bit
// integer becomes a real instead of a truncated number.
bool ReadInteger(const ClsXml* node, ClsVariant& out)
{
    ClsString text;
    if (!ReadNumberText(node, text)) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(text.CStr(), &end, 10);
    if (end == text.CStr()) return false;
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        out.SetReal(strtod(text.CStr(), nullptr));
    else
        out.SetInt(static_cast<int32_t>(value));
    return true;
}

bool ReadReal(const ClsXml* node, ClsVariant& out)
{
    ClsString text;
    if (!ReadNumberText(node, text)) return false;
    char* end = nullptr;
    const double value = strtod(text.CStr(), &end);
    if (end == text.CStr()) return false;
    out.SetReal(value);
    return true;
}

// The kinds a property list may hold that the catalogue never uses: their
// values are left out, not the whole list.
bool Skipped(const ClsXml* node)
{
    return node->GetKind() == ClsXml::Element && (Named(node, "date") || Named(node, "data"));
}
} // namespace

bool ClsXml::ReadPlist(ClsVariant& out) const
{
    return ReadPlistAt(out, 0);
}

bool ClsXml::ReadPlistAt(ClsVariant& out, int32_t depth) const
{
    if (kind != Element) return true;
    if (depth > ClsXmlReader::maxDepth)
    {
        ClsLog::Printf("Property list nested too deeply\n");
        return false;
    }
    if (Named(this, "plist"))
    {
        const ClsXml* inner = FirstElement(this);
        return inner == nullptr || inner->ReadPlistAt(out, depth + 1);
    }
    if (Named(this, "string")) return ReadPlistString(out);
    if (Named(this, "integer")) return ReadInteger(this, out);
    if (Named(this, "real")) return ReadReal(this, out);
    if (Named(this, "true") || Named(this, "false"))
    {
        out.SetBool(Named(this, "true"));
        return true;
    }
    if (Skipped(this)) return true;
    if (Named(this, "dict")) return ReadPlistDictionary(out, depth);
    if (Named(this, "array")) return ReadPlistArray(out, depth);
    ClsLog::Printf("Unhandled type: %s", text.CStr());
    return false;
}

bool ClsXml::ReadPlistString(ClsVariant& out) const
{
    ClsString value;
    if (!ReadText(this, value)) return false;
    out.SetString(value);
    return true;
}

bool ClsXml::ReadPlistDictionary(ClsVariant& out, int32_t depth) const
{
    for (const ClsXml* key = SkipIgnorable(firstChild); key != nullptr;)
    {
        if (key->kind != Element || !Named(key, "key") || key->firstChild == nullptr) return false;
        const ClsXml* valueNode = SkipIgnorable(key->nextSibling);
        if (valueNode == nullptr) return false;
        const ClsXml* keyNode = key;
        key = SkipIgnorable(valueNode->nextSibling);
        if (Skipped(valueNode)) continue;
        // A key is read as a string is: its references count.
        ClsVariant name;
        ClsVariant value;
        if (!keyNode->ReadPlistString(name) || !valueNode->ReadPlistAt(value, depth + 1)) return false;
        out.SetEntry(name, value);
    }
    return true;
}

bool ClsXml::ReadPlistArray(ClsVariant& out, int32_t depth) const
{
    for (const ClsXml* child = firstChild; child != nullptr; child = child->nextSibling)
    {
        if (Skipped(child) || Ignorable(child)) continue;
        ClsVariant value;
        if (!child->ReadPlistAt(value, depth + 1)) return false;
        out.Append(value);
    }
    return true;
}

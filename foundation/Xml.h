#pragma once

#include "foundation/String.h"

#include <cstdint>

class ClsVariant;

// A node of a parsed XML document. A node owns its children and destroys them
// with itself. An element's children are its attributes, in document order,
// then its content; an attribute's children are the text and reference pieces
// of its value.
class ClsXml
{
public:
    enum Kind : int32_t
    {
        Element = 0,
        Attribute = 1,
        Text = 2,
        CData = 3,
        Reference = 4, // the entity name, or a character reference's digits alone
        ProcessingInstruction = 6,
        Comment = 7,
        Document = 8,
    };

    ClsXml(int32_t kind, const ClsString& text);
    virtual ~ClsXml();
    ClsXml(const ClsXml&) = delete;
    ClsXml& operator=(const ClsXml&) = delete;

    int32_t GetKind() const { return kind; }
    const ClsString& GetText() const { return text; }
    ClsXml* FirstChild() const { return firstChild; }
    ClsXml* LastChild() const { return lastChild; }
    ClsXml* NextSibling() const { return nextSibling; }
    ClsXml* PreviousSibling() const { return previousSibling; }
    ClsXml* Parent() const { return parent; }

    // Takes ownership of child and appends it as the last child.
    void AppendChild(ClsXml* child);
    // Turns this node into an empty document.
    void MakeEmptyDocument();

    // Reads the property list rooted at this node into out. False at an
    // element of another kind, an unreadable number or a malformed
    // dictionary; what was read before the failure stays in out.
    [[nodiscard]] bool ReadPlist(ClsVariant& out) const;

private:
    void DestroyChildren();
    [[nodiscard]] bool ReadPlistAt(ClsVariant& out, int32_t depth) const;
    [[nodiscard]] bool ReadPlistString(ClsVariant& out) const;
    [[nodiscard]] bool ReadPlistDictionary(ClsVariant& out, int32_t depth) const;
    [[nodiscard]] bool ReadPlistArray(ClsVariant& out, int32_t depth) const;

    int32_t kind;
    ClsString text;
    ClsXml* firstChild = nullptr;
    ClsXml* lastChild = nullptr;
    ClsXml* nextSibling = nullptr;
    ClsXml* previousSibling = nullptr;
    ClsXml* parent = nullptr;
};

#include "foundation/Xml.h"

ClsXml::ClsXml(int32_t kind, const ClsString& text) : kind(kind), text(text) {}

ClsXml::~ClsXml()
{
    DestroyChildren();
}

// Iterative, so that a tree of any depth is destroyed without recursion: each
// child's own children are spliced into the chain in its place before it is
// deleted childless.
void ClsXml::DestroyChildren()
{
    ClsXml* child = firstChild;
    firstChild = nullptr;
    lastChild = nullptr;
    while (child != nullptr)
    {
        ClsXml* next = child->nextSibling;
        if (child->firstChild != nullptr)
        {
            child->lastChild->nextSibling = next;
            next = child->firstChild;
            child->firstChild = nullptr;
            child->lastChild = nullptr;
        }
        delete child;
        child = next;
    }
}

void ClsXml::AppendChild(ClsXml* child)
{
    child->parent = this;
    child->previousSibling = lastChild;
    child->nextSibling = nullptr;
    if (lastChild != nullptr)
        lastChild->nextSibling = child;
    else
        firstChild = child;
    lastChild = child;
}

void ClsXml::MakeEmptyDocument()
{
    DestroyChildren();
    kind = Document;
    text = ClsString();
}

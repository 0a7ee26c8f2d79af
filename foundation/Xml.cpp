#include "foundation/Xml.h"

ClsXml::ClsXml(int32_t kind, const ClsString& text) : kind(kind), text(text) {}

ClsXml::~ClsXml()
{
    DestroyChildren();
}

void ClsXml::DestroyChildren()
{
    ClsXml* child = firstChild;
    while (child != nullptr)
    {
        ClsXml* next = child->nextSibling;
        delete child;
        child = next;
    }
    firstChild = nullptr;
    lastChild = nullptr;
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

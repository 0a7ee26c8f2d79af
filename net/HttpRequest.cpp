/*
 * Fills a request's header list and query in place. SetHeader edits the first header with a
 * matching name or falls back to AddHeaderAttribute, which falls back to AddHeader. FindHeader
 * looks a value up ignoring letter case, and ChangesServerData classifies the method.
 */
#include "net/HttpRequest.h"

#include <utility>

namespace
{

ClsHttpParameter Parameter(const ClsString& name, const ClsString& value)
{
    ClsHttpParameter parameter;
    parameter.name = name;
    parameter.value = value;
    return parameter;
}

} // namespace

void ClsHttpRequest::AddHeader(const ClsString& name, const ClsString& value)
{
    ClsHttpHeader header;
    header.name = name;
    header.value = value;
    headers.Append(std::move(header));
}

void ClsHttpRequest::AddHeaderAttribute(const ClsString& name, const ClsString& attribute,
                                        const ClsString& value)
{
    // No attribute means a plain value header, so nothing is stored in attributes.
    if (attribute.IsEmpty())
    {
        AddHeader(name, value);
        return;
    }
    ClsHttpHeader header;
    header.name = name;
    header.attributes.Append(Parameter(attribute, value));
    headers.Append(std::move(header));
}

void ClsHttpRequest::SetHeader(const ClsString& name, const ClsString& attribute, const ClsString& value)
{
    ClsListNode<ClsHttpHeader>* node = headers.head;
    // Matches by NotEquals, while FindHeader compares ignoring letter case, so a "cookie" header
    // is not the one SetCookie finds.
    while (node && node->value.name.NotEquals(name))
        node = node->next;
    if (node == nullptr)
    {
        AddHeaderAttribute(name, attribute, value);
        return;
    }
    ClsHttpHeader& header = node->value;
    if (attribute.IsEmpty())
    {
        header.value = value;
        // Attributes are dropped so the header holds only the new value.
        header.attributes.Clear();
        return;
    }
    // The value is emptied because a non-empty value would hide the attributes when the head is
    // written. SetCookie("A","1") then SetCookie("B","2") gives "A=1; B=2"; SetCookie("A","3")
    // after that replaces A's value.
    header.value = ClsString();
    for (ClsListNode<ClsHttpParameter>* item = header.attributes.head; item; item = item->next)
        if (item->value.name.Equals(attribute))
        {
            item->value.value = value;
            return;
        }
    header.attributes.Append(Parameter(attribute, value));
}

void ClsHttpRequest::AddQueryParameter(const ClsString& name, const ClsString& value)
{
    // Duplicates are kept, and each is written in order.
    url.query.Append(Parameter(name, value));
}

bool ClsHttpRequest::FindHeader(const ClsString& name, ClsString& value) const
{
    for (const ClsListNode<ClsHttpHeader>* node = headers.head; node; node = node->next)
        if (node->value.name.Compare(name, true) == 0)
        {
            value = node->value.value;
            return true;
        }
    return false;
}

bool ClsHttpRequest::ChangesServerData() const
{
    return !method.EqualsText("GET") && !method.EqualsText("HEAD");
}

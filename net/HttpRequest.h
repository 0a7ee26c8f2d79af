#pragma once
#include "data/HttpParameter.h"
#include "foundation/List.h"
#include "foundation/String.h"

#include <utility>

// One header line. A header with an empty value is written from its
// attributes: the name=value items of a cookie, or of a parsed value split
// at "," and ";".
class ClsHttpHeader
{
public:
    ClsString name;
    ClsString value;
    ClsList<ClsHttpParameter> attributes;
};

// The target of a request. Scheme and host stay empty for a request to the
// connected server itself; query values are held plain and encoded only when
// the head is written; the fragment is never written.
class ClsUrl
{
public:
    ClsString scheme;
    ClsString host;
    ClsString port;
    ClsString path;
    ClsList<ClsHttpParameter> query;
    ClsString fragment;
};

// What a requester asks of a web server; the body travels beside it. Copies
// are deep.
class ClsHttpRequest
{
public:
    void Swap(ClsHttpRequest& other) noexcept { std::swap(*this, other); }

    // Appends, even when a header of that name exists.
    void AddHeader(const ClsString& name, const ClsString& value);
    // With an attribute: a header holding only (attribute, value); without
    // one, AddHeader.
    void AddHeaderAttribute(const ClsString& name, const ClsString& attribute, const ClsString& value);
    // Changes the first header whose name matches with letter case (appending
    // one when none does): without an attribute its value, dropping its
    // attributes; with one that attribute, emptying its value.
    void SetHeader(const ClsString& name, const ClsString& attribute, const ClsString& value);
    void SetCookie(const ClsString& name, const ClsString& value)
    {
        SetHeader(ClsString::FromText("Cookie"), name, value);
    }
    void AddQueryParameter(const ClsString& name, const ClsString& value);
    // The value of the first header whose name matches ignoring letter case.
    [[nodiscard]] bool FindHeader(const ClsString& name, ClsString& value) const;
    // Anything but GET and HEAD may change data on the server: once any of
    // its bytes may have reached it, it is never sent again.
    [[nodiscard]] bool ChangesServerData() const;

    ClsList<ClsHttpHeader> headers;
    ClsString method;
    ClsUrl url;
    ClsString version;
};

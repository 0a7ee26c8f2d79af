#pragma once

#include "foundation/String.h"

// One name/value pair of an HTTP message: a header attribute or a query
// parameter. Record collections take a request's query parameters as a list
// of these and turn them into a where text.
class ClsHttpParameter
{
public:
    ClsString name;
    ClsString value;
};

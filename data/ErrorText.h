#pragma once

#include "foundation/String.h"

#include <memory>

// The error text that every record and record collection carries: almost
// always empty, so it holds one pointer and makes its string only when an
// error is written. Reads as a ClsString ("" when there is none).
class ClsErrorText
{
public:
    ClsErrorText() noexcept = default;
    ClsErrorText(const ClsErrorText& other) { *this = other.Text(); }
    ClsErrorText(ClsErrorText&& other) noexcept = default;
    ClsErrorText& operator=(const ClsErrorText& other) { return *this = other.Text(); }
    ClsErrorText& operator=(ClsErrorText&& other) noexcept = default;
    ~ClsErrorText() = default;

    ClsErrorText& operator=(const ClsString& value)
    {
        if (value.IsEmpty())
            text.reset();
        else if (text.get() != &value)
            text = std::make_unique<ClsString>(value);
        return *this;
    }

    const ClsString& Text() const
    {
        // One per thread: a string's reads write its caches.
        thread_local const ClsString none;
        return text ? *text : none;
    }
    operator const ClsString&() const { return Text(); }
    const char* CStr() const { return Text().CStr(); }
    bool IsEmpty() const { return Text().IsEmpty(); }
    bool EqualsText(const char* other) const { return Text().EqualsText(other); }

private:
    std::unique_ptr<ClsString> text;
};

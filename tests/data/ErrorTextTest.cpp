/*
 * Checks that an error text reads as the string last assigned to it, whether that is new text, its
 * own text or empty text, and that it can be read through a plain string reference. It also checks
 * that copy construction, copy assignment, assignment of a fresh empty one and moving leave each
 * object with its own text.
 */
#include "data/ErrorText.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

TEST(ErrorTextTest, ReadsAsTheStringLastWritten)
{
    ClsErrorText error;
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_STREQ(error.CStr(), "");
    error = ClsString::FromText("Not Found");
    EXPECT_STREQ(error.CStr(), "Not Found");
    EXPECT_TRUE(error.EqualsText("Not Found"));
    const ClsString& text = error;
    EXPECT_TRUE(text.EqualsText("Not Found"));
    error = error.Text();
    EXPECT_STREQ(error.CStr(), "Not Found") << "assigning its own text keeps it";
    error = ClsString::FromText("");
    EXPECT_TRUE(error.IsEmpty());
}

TEST(ErrorTextTest, CopiesAreIndependent)
{
    ClsErrorText first;
    first = ClsString::FromText("Bad Request");
    ClsErrorText second(first);
    first = ClsString::FromText("Not Found");
    EXPECT_STREQ(second.CStr(), "Bad Request");
    second = first;
    EXPECT_STREQ(second.CStr(), "Not Found");
    // Assigning a default-built one empties second, while first keeps its text.
    second = ClsErrorText();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_STREQ(first.CStr(), "Not Found");
    ClsErrorText moved(std::move(first));
    EXPECT_STREQ(moved.CStr(), "Not Found");
}

} // namespace

/*
 * Tests ParseHttpResponse on response heads given without their closing blank line. The status
 * line comes first, then CRLF-separated name: value headers whose values are percent-decoded and
 * split into attributes. These are kept in linked lists walked through head and next. The limits
 * on head lines and bytes are checked at their exact edge.
 */
#include "net/HttpHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Attribute
{
    std::string name;
    std::string value;
};

std::vector<Attribute> Attributes(const ClsHttpHeader& header)
{
    std::vector<Attribute> items;
    for (auto* node = header.attributes.head; node; node = node->next)
        items.push_back({node->value.name.CStr(), node->value.value.CStr()});
    return items;
}

bool Parse(const std::string& text, ClsHttpResponse& response)
{
    ClsString error;
    // The error text is dropped; FromBytes keeps the given length instead of stopping at a NUL.
    return ParseHttpResponse(ClsString::FromBytes(text.data(), text.size()), response, error);
}

} // namespace

TEST(HttpHeadTest, ParsesStatusLineAndDecodedHeaders)
{
    ClsHttpResponse response;
    ASSERT_TRUE(Parse("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-Note: a%20b", response));
    EXPECT_STREQ(response.version.CStr(), "HTTP/1.1");
    EXPECT_EQ(response.status, 200);
    EXPECT_STREQ(response.reason.CStr(), "OK");
    ASSERT_EQ(response.headers.count, 2u);
    EXPECT_STREQ(response.headers.head->value.name.CStr(), "Content-Length");
    EXPECT_STREQ(response.headers.head->value.value.CStr(), "12");
    EXPECT_STREQ(response.headers.tail->value.value.CStr(), "a b");
}

TEST(HttpHeadTest, SplitsValuesIntoAttributes)
{
    ClsHttpResponse response;
    ASSERT_TRUE(Parse("HTTP/1.1 404 Not Found\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n"
                      "Connection: keep-alive\r\n"
                      "Set-Cookie: a=b=c , d ;x\r\n"
                      "Empty:",
                      response));
    EXPECT_STREQ(response.reason.CStr(), "Not Found");
    auto* node = response.headers.head;
    EXPECT_STREQ(node->value.value.CStr(), "text/html; charset=utf-8");
    auto items = Attributes(node->value);
    ASSERT_EQ(items.size(), 2u);
    // A part with no '=' gets an empty name.
    EXPECT_EQ(items[0].name, "");
    EXPECT_EQ(items[0].value, "text/html");
    EXPECT_EQ(items[1].name, "charset");
    EXPECT_EQ(items[1].value, "utf-8");
    node = node->next;
    items = Attributes(node->value);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value, "keep-alive");
    node = node->next;
    items = Attributes(node->value);
    // For "a=b=c , d ;x", commas and semicolons end attributes, and leading spaces are dropped
    // while trailing ones stay. The first attribute is expected under the name b with the value "c
    // ".
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "b");
    EXPECT_EQ(items[0].value, "c ");
    EXPECT_EQ(items[1].value, "d ");
    EXPECT_EQ(items[2].value, "x");
    EXPECT_TRUE(response.headers.tail->value.value.IsEmpty());
}

TEST(HttpHeadTest, StatusLineForms)
{
    // The status must be exactly three digits followed by a space or a line end. On failure,
    // status and reason keep their defaults of 0 and empty. A bare status line with no reason
    // fails, while the same line followed by a header passes with an empty reason.
    struct Case
    {
        const char* head;
        bool ok;
        int status;
        const char* reason;
    } cases[] = {
        {"HTTP/1.1 204 No Content", true, 204, "No Content"},
        {"HTTP/1.1 200\r\nA: b", true, 200, ""},
        {"HTTP/1.0  301   Moved", true, 301, "Moved"},
        {"HTTP/1.1 200", false, 0, ""},
        {"HTTP/1.1 X00 OK", false, 0, ""},
        {"HTTP/1.1 20 OK", false, 0, ""},
        {"HTTP/1.1 2000 OK", false, 0, ""},
        {"HTTP/1.1 99999999999999999999 OK", false, 0, ""},
        {"HTTP/1.1 200x OK", false, 0, ""},
        {"HTTP/1.1", false, 0, ""},
    };
    for (const Case& c : cases)
    {
        ClsHttpResponse response;
        EXPECT_EQ(Parse(c.head, response), c.ok) << c.head;
        EXPECT_EQ(response.status, c.status) << c.head;
        EXPECT_STREQ(response.reason.CStr(), c.reason) << c.head;
    }
}

TEST(HttpHeadTest, MalformedHeadersFailAndKeepWhatWasRead)
{
    const char* heads[] = {
        "HTTP/1.1 200 OK\r\nA: 1\r\nNo colon here", "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Length : 5",
        "HTTP/1.1 200 OK\r\nA: 1\r\n: empty name",  "HTTP/1.1 200 OK\r\nA: 1\r\nB: lone\nLF",
        "HTTP/1.1 200 OK\r\nA: 1\r\nB: lone\rCR",
    };
    for (const char* head : heads)
    {
        ClsHttpResponse response;
        EXPECT_FALSE(Parse(head, response)) << head;
        // Each head fails on the line after A: 1, and the header read before the bad line stays in
        // the response.
        EXPECT_EQ(response.headers.count, 1u) << head;
    }
    ClsHttpResponse response;
    ClsString error;
    EXPECT_FALSE(ParseHttpResponse(ClsString::FromText("HTTP/1.1 200 OK\r\nbad"), response, error));
    EXPECT_STREQ(error.CStr(), "Error on line 2, Could not find ':'");
}

TEST(HttpHeadTest, HeadLimits)
{
    std::string lines = "HTTP/1.1 200 OK";
    // The status line counts toward kMaxHttpHeadLines: one status line plus kMaxHttpHeadLines - 1
    // headers pass, and one more line fails.
    for (int i = 1; i < kMaxHttpHeadLines; ++i)
        lines += "\r\nA: " + std::to_string(i);
    ClsHttpResponse response;
    EXPECT_TRUE(Parse(lines, response));
    EXPECT_FALSE(Parse(lines + "\r\nB: one too many", response));

    std::string large = "HTTP/1.1 200 OK\r\nA: ";
    // Padding to exactly kMaxHttpHeadBytes passes; one extra byte fails.
    large += std::string(kMaxHttpHeadBytes - large.size(), 'x');
    EXPECT_TRUE(Parse(large, response));
    EXPECT_FALSE(Parse(large + "x", response));
}

TEST(HttpHeadTest, AnEmptyHeadLeavesTheResponseAlone)
{
    ClsHttpResponse response;
    response.status = 7;
    EXPECT_TRUE(Parse("", response));
    EXPECT_EQ(response.status, 7);
}

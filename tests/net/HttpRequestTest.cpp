/*
 * Tests how ClsHttpRequest builds headers, cookies and query parameters. It also tests how
 * WriteHttpRequest turns a request into a head ending in an empty line, refusing fields that would
 * change the head's structure, and it tests PercentEncode and PercentDecode. Head expects the
 * write to succeed and returns the text; Get makes a minimal HTTP/1.1 GET for a path.
 */
#include "net/HttpRequest.h"
#include "net/HttpHead.h"
#include "net/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

ClsString S(const char* text)
{
    return ClsString::FromText(text);
}

std::string Head(const ClsHttpRequest& request)
{
    ClsString text;
    EXPECT_TRUE(WriteHttpRequest(request, text));
    return text.CStr();
}

ClsHttpRequest Get(const char* path)
{
    ClsHttpRequest request;
    request.method = S("GET");
    request.url.path = S(path);
    request.version = S("HTTP/1.1");
    return request;
}

} // namespace

TEST(HttpRequestTest, SetHeaderComparesNamesWithCaseAndFindHeaderWithout)
{
    ClsHttpRequest request = Get("/");
    // SetCookie matches its Cookie header by exact case, so it does not reuse the lowercase header
    // and adds a second one. FindHeader ignores case and returns the first match.
    request.AddHeader(S("cookie"), S("a=1"));
    request.SetCookie(S("SESSIONID"), S("x"));
    ASSERT_EQ(request.headers.count, 2u);
    ClsString value;
    ASSERT_TRUE(request.FindHeader(S("COOKIE"), value));
    EXPECT_STREQ(value.CStr(), "a=1");
    EXPECT_FALSE(request.FindHeader(S("Host"), value));
}

TEST(HttpRequestTest, CookiesShareOneHeaderAndAResetReplacesTheValue)
{
    ClsHttpRequest request = Get("/songs/");
    request.SetCookie(S("SESSIONID"), S("a"));
    // Setting the same cookie name again replaces its value instead of adding an attribute.
    request.SetCookie(S("SESSIONID"), S("b"));
    ASSERT_EQ(request.headers.count, 1u);
    EXPECT_EQ(request.headers.head->value.attributes.count, 1u);
    request.SetCookie(S("x"), S("1"));
    EXPECT_EQ(Head(request), "GET /songs/ HTTP/1.1\r\nCookie: SESSIONID=b; x=1\r\n\r\n");
}

TEST(HttpRequestTest, SetHeaderSwitchesBetweenValueAndAttributes)
{
    ClsHttpRequest request = Get("/");
    request.AddHeaderAttribute(S("X"), S("a"), S("1"));
    // An empty attribute name sets a plain value and drops the attributes; a named one clears the
    // value and makes a single attribute.
    request.SetHeader(S("X"), ClsString(), S("plain"));
    EXPECT_EQ(request.headers.head->value.attributes.count, 0u);
    EXPECT_STREQ(request.headers.head->value.value.CStr(), "plain");
    request.SetHeader(S("X"), S("b"), S("2"));
    EXPECT_TRUE(request.headers.head->value.value.IsEmpty());
    EXPECT_EQ(Head(request), "GET / HTTP/1.1\r\nX: b=2\r\n\r\n");
}

TEST(HttpRequestTest, CopiesAreDeepAndSwapExchanges)
{
    ClsHttpRequest request = Get("/a");
    request.AddHeader(S("A"), S("1"));
    // The copy owns its own header nodes, so editing it leaves the original's value alone.
    ClsHttpRequest copy = request;
    copy.headers.head->value.value = S("2");
    EXPECT_STREQ(request.headers.head->value.value.CStr(), "1");
    ClsHttpRequest empty;
    // Swap moves the copy's contents into empty and leaves copy with the empty request's zero
    // headers.
    empty.Swap(copy);
    EXPECT_EQ(copy.headers.count, 0u);
    EXPECT_STREQ(empty.url.path.CStr(), "/a");
}

TEST(HttpRequestTest, RequestLinesForEachForm)
{
    // Without a host, the path alone is written. With scheme and host, the full URL goes out along
    // with a Host header. CONNECT with host and port writes host:port in both places. An empty
    // path leaves two spaces, and the fragment never appears.
    struct Case
    {
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
        const char* method;
        const char* expected;
    } cases[] = {
        {"", "", "", "/songs/", "GET", "GET /songs/ HTTP/1.1\r\n\r\n"},
        {"http", "example.org", "", "/a.json", "GET",
         "GET http://example.org/a.json HTTP/1.1\r\nHost: example.org\r\n\r\n"},
        {"", "api.example.org", "443", "", "CONNECT",
         "CONNECT api.example.org:443 HTTP/1.1\r\nHost: api.example.org:443\r\n\r\n"},
        {"", "", "", "", "GET", "GET  HTTP/1.1\r\n\r\n"},
    };
    for (const Case& c : cases)
    {
        ClsHttpRequest request = Get(c.path);
        request.method = S(c.method);
        request.url.scheme = S(c.scheme);
        request.url.host = S(c.host);
        request.url.port = S(c.port);
        request.url.fragment = S("never-written");
        EXPECT_EQ(Head(request), c.expected) << c.expected;
    }
}

TEST(HttpRequestTest, AnExistingHostHeaderIsNotRepeated)
{
    ClsHttpRequest request = Get("/");
    request.url.host = S("a.example");
    // The existing header is matched without case, so no second Host is written and its value wins
    // over url.host.
    request.AddHeader(S("host"), S("b.example"));
    EXPECT_EQ(Head(request), "GET / HTTP/1.1\r\nhost: b.example\r\n\r\n");
}

TEST(HttpRequestTest, QueryValuesAreEncodedAndNamesAreNot)
{
    ClsHttpRequest request = Get("/emailFile");
    request.AddQueryParameter(S("contentType"), S("application/zip"));
    request.AddQueryParameter(S("q"), S("a b&c"));
    request.AddQueryParameter(S("empty"), ClsString());
    // Names go out as given, values are percent-encoded, and an empty value still writes name=.
    EXPECT_EQ(Head(request),
              "GET /emailFile?contentType=application%2Fzip&q=a%20b%26c&empty= HTTP/1.1\r\n\r\n");
}

TEST(HttpRequestTest, FieldsThatWouldBreakTheHeadAreRefused)
{
    // Each case plants one character that could end a line or split a field, and WriteHttpRequest
    // must then return false instead of writing it.
    struct Case
    {
        const char* what;
        void (*spoil)(ClsHttpRequest&);
    } cases[] = {
        {"CR LF in a header value",
         [](ClsHttpRequest& r) { r.AddHeader(S("email"), S("a@b\r\nX-Evil: 1")); }},
        {"LF in a cookie", [](ClsHttpRequest& r) { r.SetCookie(S("SESSIONID"), S("a\nb")); }},
        {"CR in a header name", [](ClsHttpRequest& r) { r.AddHeader(S("A\rB"), S("1")); }},
        {"colon in a header name", [](ClsHttpRequest& r) { r.AddHeader(S("A:B"), S("1")); }},
        {"NUL in a header value",
         [](ClsHttpRequest& r) { r.AddHeader(S("A"), ClsString::FromBytes("x\0y", 3)); }},
        {"space in the host", [](ClsHttpRequest& r) { r.url.host = S("evil.example /x"); }},
        {"LF in the host", [](ClsHttpRequest& r) { r.url.host = S("a\nHost: b"); }},
        {"space in the path", [](ClsHttpRequest& r) { r.url.path = S("/a HTTP/1.0\r\n"); }},
        {"tab in the path", [](ClsHttpRequest& r) { r.url.path = S("/a\tb"); }},
        {"space in the method", [](ClsHttpRequest& r) { r.method = S("GET /x"); }},
        {"CR in a query name", [](ClsHttpRequest& r) { r.AddQueryParameter(S("a\r"), S("1")); }},
        {"DEL in the port", [](ClsHttpRequest& r) { r.url.port = S("44\x7f"); }},
        {"semicolon in a cookie", [](ClsHttpRequest& r) { r.SetCookie(S("SESSIONID"), S("t; admin=1")); }},
        {"comma in a cookie", [](ClsHttpRequest& r) { r.SetCookie(S("SESSIONID"), S("t,admin=1")); }},
        {"space in a cookie", [](ClsHttpRequest& r) { r.SetCookie(S("SESSIONID"), S("t admin")); }},
        {"quote in a cookie", [](ClsHttpRequest& r) { r.SetCookie(S("SESSIONID"), S("t\"")); }},
        {"equals in a cookie's name", [](ClsHttpRequest& r) { r.SetCookie(S("a=b"), S("t")); }},
    };
    for (const Case& c : cases)
    {
        ClsHttpRequest request = Get("/");
        c.spoil(request);
        ClsString text;
        EXPECT_FALSE(WriteHttpRequest(request, text)) << c.what;
    }
    // CR and LF in a query value are allowed because they get encoded. A tab inside a header value
    // is kept, and = / + - are accepted in a cookie value.
    ClsHttpRequest fine = Get("/a");
    fine.AddQueryParameter(S("q"), S("line\r\nbreak"));
    fine.AddHeader(S("X"), S("tab\tinside"));
    fine.SetCookie(S("SESSIONID"), S("dG9rZW4=/+-"));
    EXPECT_EQ(Head(fine),
              "GET /a?q=line%0D%0Abreak HTTP/1.1\r\nX: tab\tinside\r\nCookie: SESSIONID=dG9rZW4=/+-\r\n\r\n");
}

TEST(PercentEncodingTest, EncodesAndDecodesByteByByte)
{
    // Every byte outside the unreserved set shown in the second case, including + and %, becomes %
    // followed by two uppercase hex digits.
    struct Case
    {
        const char* plain;
        const char* encoded;
    } encodes[] = {
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"a b/c?d=e&f+g%", "a%20b%2Fc%3Fd%3De%26f%2Bg%25"},
        {"", ""},
    };
    for (const Case& c : encodes)
    {
        EXPECT_STREQ(PercentEncode(S(c.plain)).CStr(), c.encoded);
        EXPECT_STREQ(PercentDecode(S(c.encoded)).CStr(), c.plain);
    }
    // Decoding turns only complete escapes into bytes and accepts lower-case hex. It leaves
    // invalid or cut-off escapes as they are and does not read + as a space.
    struct Decode
    {
        const char* text;
        const char* decoded;
    } decodes[] = {{"%41%zz%4", "A%zz%4"}, {"a+b", "a+b"}, {"%", "%"}, {"%4a%4A", "JJ"}, {"x%2", "x%2"}};
    for (const Decode& c : decodes)
        EXPECT_STREQ(PercentDecode(S(c.text)).CStr(), c.decoded) << c.text;
}

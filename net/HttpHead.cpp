/*
 * Builds and reads HTTP heads as text, with three independent entry points. WriteHttpRequest first
 * checks every field with CanWrite and only then appends the request line, a possible Host line,
 * the headers and the blank line. ParseHttpResponse walks the response head line by line with
 * ClsHeadReader: the status line first, then one header per line, each value both decoded whole
 * and split into attributes. ReadHttpFraming scans the raw text again without decoding and
 * collects the length, chunked, and connection flags.
 */
#include "net/HttpHead.h"

#include "net/PercentEncoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{

using Node = ClsListNode<ClsHttpParameter>;

std::string_view View(const ClsString& text)
{
    return {text.CStr(), text.Length()};
}

bool HasLineBreak(const ClsString& text)
{
    // A three-byte view is needed because a plain "\r\n\0" literal would end at its NUL and never
    // test for it.
    return View(text).find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A field of the request line: no blank or control byte may split it.
bool IsLineToken(const ClsString& text)
{
    for (const char byte : View(text))
        if (static_cast<unsigned char>(byte) <= ' ' || byte == 0x7F) return false;
    return true;
}

bool IsHeaderName(const ClsString& name)
{
    // A colon in the name would move the name/value split when the line is read back.
    return IsLineToken(name) && View(name).find(':') == std::string_view::npos;
}

// A cookie's value (a session token from a server) with ";", "," or a blank
// would end its cookie early and let the rest be read as another one.
bool IsCookieText(const ClsString& text, bool name)
{
    for (const char byte : View(text))
    {
        const auto code = static_cast<unsigned char>(byte);
        // Names also refuse "=", because the name=value pair is split at its first "=".
        if (code <= ' ' || code >= 0x7F || byte == '"' || byte == ',' || byte == ';' || byte == '\\' ||
            (name && byte == '='))
            return false;
    }
    return true;
}

bool IsCookieHeader(const ClsString& name)
{
    const std::string_view text = View(name);
    constexpr std::string_view kCookie = "cookie";
    if (text.size() != kCookie.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]) != kCookie[i]) return false;
    return true;
}

bool CanWriteHeader(const ClsHttpHeader& header)
{
    // Plain values only need to stay on one line; only the attributes of a Cookie header get the
    // stricter cookie check.
    if (!IsHeaderName(header.name) || HasLineBreak(header.value)) return false;
    const bool cookie = IsCookieHeader(header.name);
    for (const Node* node = header.attributes.head; node; node = node->next)
    {
        if (HasLineBreak(node->value.name) || HasLineBreak(node->value.value)) return false;
        if (cookie && (!IsCookieText(node->value.name, true) || !IsCookieText(node->value.value, false)))
            return false;
    }
    return true;
}

bool CanWrite(const ClsHttpRequest& request)
{
    const ClsUrl& url = request.url;
    // An empty field passes, because the loop has no bytes to refuse.
    if (!IsLineToken(request.method) || !IsLineToken(request.version) || !IsLineToken(url.scheme) ||
        !IsLineToken(url.host) || !IsLineToken(url.port) || !IsLineToken(url.path))
        return false;
    // Only query names are checked; values are percent-encoded when written, so no raw byte of
    // theirs reaches the line.
    for (const Node* node = url.query.head; node; node = node->next)
        if (!IsLineToken(node->value.name)) return false;
    for (const ClsListNode<ClsHttpHeader>* node = request.headers.head; node; node = node->next)
        if (!CanWriteHeader(node->value)) return false;
    return true;
}

void AppendTarget(const ClsUrl& url, ClsString& text)
{
    if (!url.scheme.IsEmpty() || !url.port.IsEmpty())
    {
        if (!url.scheme.IsEmpty())
        {
            text.Append(url.scheme);
            text.AppendText("://");
        }
        text.Append(url.host);
        if (!url.port.IsEmpty())
        {
            text.AppendText(":");
            text.Append(url.port);
        }
    }
    text.Append(url.path);
    const char* separator = "?";
    for (const Node* node = url.query.head; node; node = node->next)
    {
        text.AppendText(separator);
        text.Append(node->value.name);
        text.AppendText("=");
        text.Append(PercentEncode(node->value.value));
        separator = "&";
    }
}

void AppendHeader(const ClsHttpHeader& header, ClsString& text)
{
    text.Append(header.name);
    text.AppendText(": ");
    // A non-empty value wins and the attributes are then ignored. Otherwise attributes (SESSIONID,
    // abc) and (empty, x) give "SESSIONID=abc; x".
    if (!header.value.IsEmpty())
        text.Append(header.value);
    else
        for (const Node* node = header.attributes.head; node; node = node->next)
        {
            if (node != header.attributes.head) text.AppendText("; ");
            if (!node->value.name.IsEmpty())
            {
                text.Append(node->value.name);
                text.AppendText("=");
            }
            text.Append(node->value.value);
        }
    text.AppendText("\r\n");
}

} // namespace

bool WriteHttpRequest(const ClsHttpRequest& request, ClsString& text)
{
    // Checked before anything is written, so on refusal text is left as the caller passed it.
    if (!CanWrite(request)) return false;
    text = request.method;
    text.AppendText(" ");
    AppendTarget(request.url, text);
    text.AppendText(" ");
    text.Append(request.version);
    text.AppendText("\r\n");
    ClsString existing;
    // FindHeader ignores letter case, so a set "host" header also suppresses the generated line.
    if (!request.url.host.IsEmpty() && !request.FindHeader(ClsString::FromText("Host"), existing))
    {
        text.AppendText("Host: ");
        text.Append(request.url.host);
        if (!request.url.port.IsEmpty())
        {
            text.AppendText(":");
            text.Append(request.url.port);
        }
        text.AppendText("\r\n");
    }
    for (const ClsListNode<ClsHttpHeader>* node = request.headers.head; node; node = node->next)
        AppendHeader(node->value, text);
    text.AppendText("\r\n");
    return true;
}

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

ClsString Text(std::string_view text)
{
    return ClsString::FromBytes(text.data(), text.size());
}

// Walks a head line by line; a line ends at "\r\n" or at the end of the text.
class ClsHeadReader
{
public:
    // Holds a reference to the caller's error, which must outlive the reader.
    ClsHeadReader(std::string_view text, ClsString& error) : rest(text), error(error) {}

    bool AtEnd() const { return rest.empty(); }
    // The next line; false (with error set) past the line limit or for a line
    // holding a lone CR, LF or a NUL, which would let a server smuggle text
    // past a reader that splits lines differently.
    bool NextLine(std::string_view& line)
    {
        // The count rises before reading, so with a limit of 100 the 101st line fails.
        if (++lineNumber > kMaxHttpHeadLines) return Fail("Too many lines", "");
        const size_t end = rest.find("\r\n");
        line = rest.substr(0, end);
        // Without a further "\r\n" the rest is the last line, and the reader is then at its end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return Fail("Control character", "");
        return true;
    }
    bool Fail(const char* what, const char* token)
    {
        // lineNumber is the line just read, or 0 when no line has been read yet.
        error.Format("Error on line %d, %s '%s'", lineNumber, what, token);
        return false;
    }

private:
    std::string_view rest;
    ClsString& error;
    int32_t lineNumber = 0;
};

bool ParseStatusLine(ClsHeadReader& reader, ClsHttpResponse& response, ClsString& error)
{
    std::string_view line;
    if (!reader.NextLine(line)) return false;
    line = SkipBlanks(line);
    const size_t space = line.find(' ');
    // Only a space separates the version; a tab there is refused.
    if (space == std::string_view::npos) return reader.Fail("Could not find", " ");
    const std::string_view version = line.substr(0, space);
    line = SkipBlanks(line.substr(space + 1));
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    // Exactly three digits: "20" and "2000" are both refused.
    if (digits != 3) return reader.Fail("Expected a three-digit status", "");
    // A head holding only "HTTP/1.1 200" is refused. With a header line after it, the same status
    // line is read with an empty reason.
    if (digits == line.size() && reader.AtEnd())
    {
        error = ClsString::FromText("End of statement reached");
        return false;
    }
    // A status line may end right after the code: the reason is then empty.
    if (digits < line.size() && !IsBlank(line[digits])) return reader.Fail("Could not find", " ");
    response.version = Text(version);
    // The digit loop has guaranteed that all three bytes are digits.
    response.status = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    response.reason = Text(SkipBlanks(line.substr(digits)));
    return true;
}

// The items of a value split at "=", "," and ";": "a=1; b" gives (a, 1) and
// (empty, b). A later "=" before a separator renames the pending item.
void SplitAttributes(std::string_view value, ClsList<ClsHttpParameter>& attributes)
{
    // Names are kept raw and undecoded; trailing blanks stay, so "a = 1" names its item "a ".
    ClsString pending;
    while (true)
    {
        value = SkipBlanks(value);
        const size_t end = value.find_first_of("=,;");
        const std::string_view token = value.substr(0, end);
        // "x=y=z" first holds x, then renames the pending item to y and yields (y, z).
        if (end != std::string_view::npos && value[end] == '=')
        {
            pending = Text(token);
            value.remove_prefix(end + 1);
            continue;
        }
        const ClsString decoded = PercentDecode(Text(token));
        // Empty tokens are dropped, and the pending name goes with them: "a=;b" gives only (empty,
        // b).
        if (!decoded.IsEmpty())
        {
            ClsHttpParameter attribute;
            attribute.name.Swap(pending);
            attribute.value = decoded;
            attributes.Append(std::move(attribute));
        }
        pending = ClsString();
        if (end == std::string_view::npos) return;
        value.remove_prefix(end + 1);
    }
}

bool ParseHeaderLine(ClsHeadReader& reader, std::string_view line, ClsHttpResponse& response)
{
    line = SkipBlanks(line);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return reader.Fail("Could not find", ":");
    const std::string_view name = line.substr(0, colon);
    // "Name :" is refused: readers that trim the name and readers that do
    // not would disagree on which header it is.
    if (name.empty() || IsBlank(name.back())) return reader.Fail("Bad header name", "");
    ClsHttpHeader header;
    header.name = Text(name);
    const std::string_view value = line.substr(colon + 1);
    // The whole value keeps its trailing blanks and is decoded as one text.
    header.value = PercentDecode(Text(SkipBlanks(value)));
    // Split from the raw value, so an encoded "%3B" decodes inside its item instead of splitting
    // it.
    SplitAttributes(value, header.attributes);
    response.headers.Append(std::move(header));
    return true;
}

} // namespace

bool ParseHttpResponse(const ClsString& text, ClsHttpResponse& response, ClsString& error)
{
    const std::string_view head = View(text);
    // An empty head leaves response untouched.
    if (head.empty()) return true;
    ClsHeadReader reader(head, error);
    if (head.size() > kMaxHttpHeadBytes) return reader.Fail("Head too long", "");
    if (!ParseStatusLine(reader, response, error)) return false;
    std::string_view line;
    // Every remaining line must be a header; the first bad one stops the parse and keeps the
    // headers read so far.
    while (!reader.AtEnd())
        if (!reader.NextLine(line) || !ParseHeaderLine(reader, line, response)) return false;
    return true;
}

namespace
{

std::string_view Trimmed(std::string_view view)
{
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
        view.remove_suffix(1);
    return view;
}

bool SameText(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]) != lower[i]) return false;
    return true;
}

// Digits only, at most 18 of them: no sign, no blanks inside, no list.
bool ReadLength(std::string_view text, uint64_t& value)
{
    // At most 18 digits keeps the value below 10^18, well inside uint64_t, so the arithmetic
    // cannot overflow. "007" reads as 7.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + static_cast<uint64_t>(digit - '0');
    }
    return true;
}

} // namespace

bool ReadHttpFraming(const ClsString& text, HttpFraming& framing)
{
    framing = HttpFraming();
    bool otherCoding = false;
    std::string_view rest = View(text);
    // Past the status line; each header line then starts after a "\r\n".
    rest.remove_prefix(std::min(rest.size(), rest.find("\r\n")));
    while (!rest.empty())
    {
        rest.remove_prefix(std::min<size_t>(2, rest.size()));
        const std::string_view line = rest.substr(0, rest.find("\r\n"));
        rest.remove_prefix(line.size());
        const size_t colon = line.find(':');
        // A line without a colon is skipped here, not refused.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trimmed(line.substr(0, colon));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameText(name, "content-length"))
        {
            uint64_t stated = 0;
            // A repeated length with the same value is accepted; differing values return false at
            // once.
            if (!ReadLength(value, stated) || (framing.lengthStated && stated != framing.length))
                return false;
            framing.lengthStated = true;
            framing.length = stated;
        }
        else if (SameText(name, "connection"))
        {
            // Only a whole value counts: "keep-alive, Upgrade" sets neither flag.
            framing.close = framing.close || SameText(value, "close");
            framing.keepAlive = framing.keepAlive || SameText(value, "keep-alive");
        }
        else if (SameText(name, "transfer-encoding"))
        {
            // A second Transfer-Encoding header or any value other than "chunked" is refused, but
            // only after the loop ends.
            otherCoding = otherCoding || framing.chunked || !SameText(value, "chunked");
            framing.chunked = true;
        }
    }
    return !otherCoding;
}

// State of one parse:
// - `position` never passes the terminating NUL of `text`: every scan stops at
//   it (it belongs to no byte class) and literals are compared before they are
//   consumed.
// - `current` is the node whose content is being read; every AddNode is paired
//   with a CloseNode, so after a production returns `current` is what it was
//   before, also on failure.
// - Once `failed` is set every production returns false as soon as it starts;
//   the literal checks of the productions still running may replace the error
//   text, so the text names the outermost check that could not be met.
// - `depth` counts the open elements and content models; it never exceeds
//   maxDepth, which keeps the recursion off the end of the stack.
#include "foundation/XmlReader.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// NUL is not whitespace, so every skip stops at the end of the text.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only ASCII letters count, so a byte of a multi-byte UTF-8 sequence never starts or continues a
// name.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsNameStart(char c)
{
    return IsLetter(c) || c == '_' || c == ':';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

// A version number is read as the longest span of name characters, so "1.0" spans three bytes.
bool IsVersionChar(char c)
{
    return IsNameChar(c);
}

bool IsEncNameChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '-';
}

bool IsPubidChar(char c)
{
    // The NUL test comes first because strchr also finds the terminator of its own set; without
    // the test NUL would count as a pubid byte and the scan would run past the text.
    return c != '\0' && (IsLetter(c) || IsDigit(c) || std::strchr(" \r\n-()+,./:=?;!*#@$_%", c) != nullptr);
}

bool IsRepeat(char c)
{
    return c == '?' || c == '*' || c == '+';
}

// A script element's content is taken raw, whatever the case of its name.
bool IsScript(const ClsString& name)
{
    return name.CompareText("script", true) == 0;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// A result of 0 means no version number, which the caller reports.
uint64_t VersionNumLength(const char* at)
{
    uint64_t n = 0;
    while (IsVersionChar(at[n]))
        ++n;
    return n;
}

// The name must start with a letter: "UTF-8" measures 5, while "8bit" measures 0.
uint64_t EncNameLength(const char* at)
{
    if (!IsLetter(at[0])) return 0;
    uint64_t n = 1;
    while (IsEncNameChar(at[n]))
        ++n;
    return n;
}

// "UTF-8" as the tools write it: in either case, and with a hyphen, an
// underscore or nothing between the letters and the digit.
bool NamesUtf8(const char* name, int64_t length)
{
    const auto lower = [name](int64_t i) { return std::tolower(static_cast<unsigned char>(name[i])); };
    if (length < 4 || lower(0) != 'u' || lower(1) != 't' || lower(2) != 'f') return false;
    // The digit's index depends on the separator. For "UTF-8", name[3] is '-', so the digit sits
    // at 4 and the length must be 5. For "utf8" the digit is at 3 and the length is 4. "utf-16"
    // has length 6, not 5, so it fails.
    const int64_t digit = name[3] == '-' || name[3] == '_' ? 4 : 3;
    return length == digit + 1 && name[digit] == '8';
}

uint64_t YesNoLength(const char* at)
{
    // Only a prefix is matched; in "yesterday" the three bytes pass, and the closing-quote check
    // then reports the rest.
    if (std::strncmp(at, "yes", 3) == 0) return 3;
    return std::strncmp(at, "no", 2) == 0 ? 2 : 0;
}
} // namespace

bool ClsXmlReader::Parse(const ClsString& source, ClsXml* rootNode, ClsString& errorText)
{
    // The error is cleared first, so an empty input reports success with no text and never touches
    // the reader's state.
    errorText.AssignText(nullptr);
    if (source.IsEmpty())
    {
        rootNode->MakeEmptyDocument();
        return true;
    }
    text = source.CStr();
    // A UTF-8 byte-order mark says only how the bytes are encoded, which is
    // how they are read anyway; a declaration may not name another encoding.
    byteOrderMark = std::strncmp(text, "\xEF\xBB\xBF", 3) == 0;
    // The mark is skipped before the first byte is read, so positions count from after it.
    if (byteOrderMark) text += 3;
    root = rootNode;
    // The walk starts at the root, so comments and processing instructions outside the root
    // element become the root's children.
    current = rootNode;
    bool ok = ParseDocument();
    errorText.AssignText(error);
    return ok;
}

bool ClsXmlReader::ParseDocument()
{
    // The declaration is recognised only at the very start. Anywhere else "<?xml" reaches ParsePI,
    // which refuses it.
    if (Starts("<?xml") && !ParseXmlDecl()) return false;
    if (!ParseMisc()) return false;
    if (Starts("<!DOCTYPE") && !(ParseDocType() && ParseMisc())) return false;
    if (!StartsElement())
    {
        ErrorExpected("Document", "Element");
        return false;
    }
    // ParseElement returns true even when its content failed, so the final check of failed is what
    // reports such a failure.
    if (!ParseElement()) return false;
    bool tailRead = ParseMisc();
    // When an earlier failure stopped the reading short of the end, this check also fires and its
    // message replaces the earlier one, unless the nesting limit was hit.
    if (Byte() != '\0')
    {
        ErrorDetail("Unexpected character(s) at end-of-file", text + position);
        return false;
    }
    return tailRead && !failed;
}

// ---- Bytes, literals and errors --------------------------------------------

bool ClsXmlReader::Starts(const char* literal) const
{
    // A NUL in the text differs from every byte of a literal, so the comparison stops there and
    // never reads past the end.
    for (int64_t i = 0; literal[i] != '\0'; ++i)
        if (text[position + i] != literal[i]) return false;
    return true;
}

bool ClsXmlReader::SkipSpace()
{
    // The result says whether anything was skipped, which is how the callers test for whitespace
    // the grammar requires.
    int64_t start = position;
    for (; IsSpace(Byte()); ++position)
        if (Byte() == '\n') ++line;
    return position != start;
}

// Newlines skipped here do not advance the line count.
void ClsXmlReader::SkipSpaceUncounted()
{
    while (IsSpace(Byte()))
        ++position;
}

bool ClsXmlReader::Expect(const char* production, const char* literal)
{
    // Nothing is consumed unless the whole literal matches.
    if (!Starts(literal))
    {
        ErrorLiteral(production, literal);
        return false;
    }
    Skip(std::strlen(literal));
    return true;
}

uint64_t ClsXmlReader::SpanOf(bool (*inClass)(char)) const
{
    uint64_t n = 0;
    // No class accepts NUL, so the span always ends at or before the terminator.
    while (inClass(text[position + static_cast<int64_t>(n)]))
        ++n;
    return n;
}

ClsString ClsXmlReader::Take(uint64_t count)
{
    ClsString taken = ClsString::FromBytes(text + position, count);
    Skip(count);
    return taken;
}

bool ClsXmlReader::RequireSpace(const char* production)
{
    if (SkipSpace()) return true;
    ErrorExpected(production, "whitespace");
    return false;
}

bool ClsXmlReader::RequireName(const char* production, const char* word)
{
    // The name is checked and skipped but not kept.
    if (ReadToken(false)) return true;
    ErrorExpected(production, word);
    return false;
}

int64_t ClsXmlReader::AfterSpace(int64_t at) const
{
    // Looks ahead without moving position or counting lines.
    while (IsSpace(text[at]))
        ++at;
    return at;
}

bool ClsXmlReader::ReadName(ClsString& name)
{
    if (!IsNameStart(Byte())) return false;
    name = Take(SpanOf(IsNameChar));
    return true;
}

// The nesting error is final: no later check replaces it.
void ClsXmlReader::Fail(const char* format, ...)
{
    // failed is set even after the nesting error, so the limit still stops every production; only
    // the message is frozen.
    failed = true;
    if (tooDeep) return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the message to the buffer's size.
    std::vsnprintf(error, sizeof error, format, args);
    va_end(args);
}

void ClsXmlReader::ErrorExpected(const char* production, const char* word)
{
    // Only the single byte at the position is shown; at the end of the text the NUL makes it print
    // as ''.
    char got[2] = {Byte(), '\0'};
    Fail("Error on line %d parsing %s, expected %s got '%.980s'", line, production, word, got);
}

void ClsXmlReader::ErrorLiteral(const char* production, const char* literal)
{
    int got = 0;
    // Shows as many bytes as the literal has, but stops at the end of the text. For example, when
    // "?>" is expected and the text ends with "x", got reaches 1 and the message shows 'x'.
    while (literal[got] != '\0' && text[position + got] != '\0')
        ++got;
    Fail("Error on line %d parsing %s, expected '%s' got '%.*s'", line, production, literal,
         got < 980 ? got : 980, text + position);
}

void ClsXmlReader::ErrorDetail(const char* message, const char* detail)
{
    Fail("Error on line %d, %s '%s'", line, message, detail);
}

void ClsXmlReader::ErrorBare(const char* message)
{
    Fail("%s", message);
}

void ClsXmlReader::ErrorTooDeep()
{
    // Fail runs before tooDeep is set so that this message is written; once the flag is set, every
    // later message is ignored.
    Fail("Error on line %d, nested deeper than %d levels", line, maxDepth);
    tooDeep = true;
}

// ---- Nodes -------------------------------------------------------------------

bool ClsXmlReader::AddNode(int32_t kind, const ClsString& nodeText)
{
    // nothrow new turns an allocation failure into a parse error instead of an exception. The new
    // node becomes current, so each success must be matched by one CloseNode.
    ClsXml* node = new (std::nothrow) ClsXml(kind, nodeText);
    if (node == nullptr)
    {
        ErrorBare("Memory allocation error");
        return false;
    }
    current->AppendChild(node);
    current = node;
    return true;
}

void ClsXmlReader::CloseNode()
{
    // The root is never left. Arriving here means an AddNode/CloseNode pair did not match, and
    // current stays at the root.
    if (current == root)
    {
        ErrorBare("Xml error");
        return;
    }
    current = current->Parent();
}

bool ClsXmlReader::AddLeaf(int32_t kind, const ClsString& nodeText)
{
    // Opening and closing at once leaves current where it was.
    if (!AddNode(kind, nodeText)) return false;
    CloseNode();
    return true;
}

// The bytes up to the terminator become a leaf; the terminator is consumed.
bool ClsXmlReader::AddLeafUpTo(int32_t kind, const char* terminator)
{
    // strstr finds the first occurrence, so "<!-- a -- b -->" keeps " a " as the comment, and
    // ParseComment's check for '>' then fails at " b". Newlines inside such a leaf do not advance
    // the line count.
    const char* end = std::strstr(text + position, terminator);
    if (end == nullptr)
    {
        ErrorDetail("Could not find", terminator);
        return false;
    }
    if (!AddLeaf(kind, Take(static_cast<uint64_t>(end - (text + position))))) return false;
    Skip(std::strlen(terminator));
    return true;
}

// ---- Prolog --------------------------------------------------------------------

bool ClsXmlReader::ParseXmlDecl()
{
    if (failed) return false;
    // The caller has matched "<?xml", which is five bytes.
    Skip(5);
    if (!ParseVersionInfo())
    {
        ErrorExpected("XmlDecl", "VersionInfo");
        return false;
    }
    SkipSpace();
    // The optional parts are accepted only in this order, encoding before standalone, each
    // preceded by optional space.
    bool ok = !Starts("encoding") || ParseEncodingDecl();
    if (ok) SkipSpace();
    ok = ok && (!Starts("standalone") || ParseSDDecl());
    if (ok) SkipSpace();
    // The closing "?>" is checked even after a failure, so its message can replace an inner one.
    return Expect("XmlDecl", "?>") && ok;
}

bool ClsXmlReader::ParseVersionInfo()
{
    if (failed) return false;
    SkipSpace();
    if (!Expect("VersionInfo", "version")) return false;
    return ParseQuotedDeclValue("VersionInfo", "VersionNum", VersionNumLength);
}

bool ClsXmlReader::ParseEncodingDecl()
{
    if (failed) return false;
    // Skips the eight bytes of "encoding", which the caller has matched.
    Skip(8);
    if (!ParseQuotedDeclValue("EncodingDecl", "EncName", EncNameLength)) return false;
    // The name ends before the closing quote just passed; it holds no quote.
    const char* end = text + position - 1;
    const char* name = end;
    while (name[-1] != *end)
        --name;
    // Without a byte-order mark any well-formed encoding name is accepted.
    if (!byteOrderMark || NamesUtf8(name, end - name)) return true;
    Fail("Error on line %d, a UTF-8 byte-order mark contradicts the encoding '%.*s'", line, int(end - name), name);
    return false;
}

bool ClsXmlReader::ParseSDDecl()
{
    if (failed) return false;
    // Skips the ten bytes of "standalone".
    Skip(10);
    return ParseQuotedDeclValue("SDDecl", "yes or no", YesNoLength);
}

// Eq, then a quoted value whose length measure gives (0 when there is none).
bool ClsXmlReader::ParseQuotedDeclValue(const char* production, const char* word,
                                        uint64_t (*measure)(const char*))
{
    if (!ParseEq())
    {
        ErrorExpected(production, "Equals");
        return false;
    }
    // The opening quote, kept as a one-byte literal, is the only byte that may close the value.
    char quote[2] = {Byte(), '\0'};
    if (!IsQuote(quote[0]))
    {
        ErrorExpected(production, "\" or '");
        return false;
    }
    Skip(1);
    uint64_t n = measure(text + position);
    // The value must be measured from its first byte and end exactly at the matching quote.
    if (n == 0)
    {
        ErrorExpected(production, word);
        return false;
    }
    Skip(n);
    return Expect(production, quote);
}

bool ClsXmlReader::ParseEq()
{
    SkipSpace();
    if (Byte() != '=') return false;
    Skip(1);
    SkipSpace();
    return true;
}

bool ClsXmlReader::ParseMisc()
{
    // Repeats until the next thing is neither a comment nor a processing instruction, and leaves
    // that thing to the caller.
    for (;;)
    {
        if (failed) return false;
        SkipSpace();
        if (Starts("<!--"))
        {
            if (!ParseComment()) return false;
        }
        else if (Starts("<?"))
        {
            if (!ParsePI()) return false;
        }
        else
            return true;
    }
}

bool ClsXmlReader::ParseComment()
{
    if (failed) return false;
    Skip(4);
    // The comment text runs up to the first "--", which must be followed by '>'.
    return AddLeafUpTo(ClsXml::Comment, "--") && Expect("Comment", ">");
}

bool ClsXmlReader::ParsePI()
{
    if (failed) return false;
    Skip(2);
    ClsString target;
    if (!ReadName(target))
    {
        ErrorExpected("ProcessingInstruction", "PITarget");
        return false;
    }
    // The comparison is case-sensitive and on the prefix alone, so a target such as
    // "xml-stylesheet" is refused too.
    if (std::strncmp(target.CStr(), "xml", 3) == 0)
    {
        ErrorDetail("Cannot have processing instructions starting with 'xml'", target.CStr());
        return false;
    }
    // The node holds the target; the data after it becomes its Text child.
    if (!AddNode(ClsXml::ProcessingInstruction, target)) return false;
    bool ok = true;
    // Data must be set off by whitespace. With none, "?>" must follow the target directly, so
    // "<?pi?>" is accepted.
    if (IsSpace(Byte()))
    {
        SkipSpaceUncounted();
        ok = AddLeafUpTo(ClsXml::Text, "?>");
    }
    else
        ok = Expect("ProcessingInstruction", "?>");
    CloseNode();
    return ok;
}

bool ClsXmlReader::ParseDocType()
{
    if (failed) return false;
    Skip(9);
    if (!SkipSpace())
    {
        ErrorExpected("DocType", "whitepace");
        return false;
    }
    // The document type's name is read and dropped. Only comments and processing instructions in
    // the internal subset reach the tree, as children of the current node.
    ClsString name;
    if (!ReadName(name))
    {
        ErrorExpected("DocType", "name");
        return false;
    }
    SkipSpace();
    bool ok = !(Starts("SYSTEM") || Starts("PUBLIC")) || ParseExternalID(false);
    SkipSpace();
    if (Byte() == '[')
    {
        Skip(1);
        // The subset is read first, but its result comes second in the && so that the "]" and ">"
        // checks still run after an earlier failure.
        ok = ParseInternalSubset() && ok;
        if (!Expect("DocType", "]")) return false;
        SkipSpace();
    }
    return Expect("DocType", ">") && ok;
}

// ---- Markup declarations, read and dropped -------------------------------------

bool ClsXmlReader::ParseInternalSubset()
{
    for (;;)
    {
        // Returns true at anything that starts no declaration, such as ']', and leaves that byte
        // to the caller.
        if (failed) return false;
        SkipSpace();
        bool ok = true;
        if (Starts("<!ELEMENT"))
            ok = ParseElementDecl();
        else if (Starts("<!ATTLIST"))
            ok = ParseAttlistDecl();
        else if (Starts("<!ENTITY"))
            ok = ParseEntityDecl();
        else if (Starts("<!NOTATION"))
            ok = ParseNotationDecl();
        else if (Starts("<!--"))
            ok = ParseComment();
        else if (Starts("<?"))
            ok = ParsePI();
        else if (Byte() == '%')
            ok = ParsePEReference();
        else
            return true;
        if (!ok) return false;
    }
}

bool ClsXmlReader::ParsePEReference()
{
    if (failed) return false;
    // Skips the '%'. The reference is checked and dropped; it is never expanded.
    Skip(1);
    ClsString name;
    if (!ReadName(name))
    {
        ErrorExpected("PEReference", "Name");
        return false;
    }
    return Expect("PEReference", ";");
}

// Whitespace, then a Name; the errors name the production and the word.
bool ClsXmlReader::ParseSpacedName(const char* production, const char* nameWord)
{
    return RequireSpace(production) && RequireName(production, nameWord);
}

bool ClsXmlReader::ParseElementDecl()
{
    if (failed) return false;
    // Skips the nine bytes of "<!ELEMENT".
    Skip(9);
    if (!ParseSpacedName("ElementDecl", "Name")) return false;
    if (!RequireSpace("ElementDecl")) return false;
    bool ok = true;
    // When no content spec matches, nothing is consumed and the check for ">" reports the byte
    // found.
    if (Starts("EMPTY"))
        Skip(5);
    else if (Starts("ANY"))
        Skip(3);
    else if (Byte() == '(' && MixedAhead())
        ok = ParseMixed();
    else if (Byte() == '(' && (ok = ParseChoiceOrSeq()))
        SkipRepeat();
    SkipSpace();
    return Expect("ElementDecl", ">") && ok;
}

bool ClsXmlReader::MixedAhead() const
{
    // Looks past the '(' and any whitespace for "#PCDATA" without moving.
    return std::strncmp(text + AfterSpace(position + 1), "#PCDATA", 7) == 0;
}

void ClsXmlReader::SkipRepeat()
{
    if (IsRepeat(Byte())) Skip(1);
}

bool ClsXmlReader::ParseMixed()
{
    if (failed) return false;
    // Skips the '(', any whitespace and the seven bytes of "#PCDATA", which MixedAhead has
    // confirmed.
    Skip(1);
    SkipSpace();
    Skip(7);
    if (!ParseAlternatives("Mixed", "Name", false)) return false;
    // The trailing '*' is optional here.
    if (Byte() == '*') Skip(1);
    return true;
}

// (S? "|" S? token)* S? ")" after the first token of a list of alternatives.
bool ClsXmlReader::ParseAlternatives(const char* production, const char* word, bool nmtokens)
{
    // In "(#PCDATA | a | b)" the loop reads "a" and then "b", after which ")" must follow.
    for (;;)
    {
        SkipSpace();
        if (Byte() != '|') break;
        Skip(1);
        SkipSpace();
        if (!ReadToken(nmtokens))
        {
            ErrorExpected(production, word);
            return false;
        }
    }
    return Expect(production, ")");
}

bool ClsXmlReader::ReadToken(bool nmtoken)
{
    // An Nmtoken may begin with any name character, a Name only with a name start, so "1a" is a
    // token only when nmtoken is true.
    uint64_t n = nmtoken ? SpanOf(IsNameChar) : (IsNameStart(Byte()) ? SpanOf(IsNameChar) : 0);
    Skip(n);
    return n > 0;
}

bool ClsXmlReader::ParseChoiceOrSeq()
{
    if (failed) return false;
    // The limit is checked before depth grows, and groups share the count with elements, so nested
    // groups cannot recurse past maxDepth.
    if (depth == maxDepth)
    {
        ErrorTooDeep();
        return false;
    }
    ++depth;
    Skip(1);
    SkipSpace();
    bool ok = ParseContentParticle();
    SkipSpace();
    char separator = '\0';
    // The first separator fixes the group's kind. In "(a|b,c)" the loop stops at ',', and the
    // check for ")" reports it.
    while (ok && (Byte() == '|' || Byte() == ',') && (separator == '\0' || Byte() == separator))
    {
        separator = Byte();
        Skip(1);
        SkipSpace();
        ok = ParseContentParticle();
        SkipSpace();
    }
    // depth is restored before the closing check, so it balances on every path.
    --depth;
    return Expect("ChoiceOrSeq", ")") && ok;
}

bool ClsXmlReader::ParseContentParticle()
{
    if (failed) return false;
    bool ok = true;
    if (Byte() == '(')
        ok = ParseChoiceOrSeq();
    else if (!ReadToken(false))
    {
        ErrorExpected("ChoiceOrSeq", "Name");
        return false;
    }
    // A repeat mark follows only a particle that was read.
    if (ok) SkipRepeat();
    return ok;
}

bool ClsXmlReader::ParseAttlistDecl()
{
    if (failed) return false;
    Skip(9);
    if (!ParseSpacedName("AttlistDecl", "Name")) return false;
    bool ok = true;
    // Each definition must be set off by whitespace and start with a name start; anything else
    // ends the list.
    while (ok && SkipSpace() && IsNameStart(Byte()))
        ok = ParseAttDef();
    SkipSpace();
    return Expect("AttlistDecl", ">") && ok;
}

bool ClsXmlReader::ParseAttDef()
{
    if (failed) return false;
    (void)ReadToken(false); // the caller saw a name start: the name cannot be empty
    if (!RequireSpace("AttDef")) return false;
    if (!ParseAttType()) return false;
    if (!RequireSpace("AttDef")) return false;
    if (Byte() != '#' && !IsQuote(Byte()))
    {
        ErrorExpected("AttDef", "DefaultDecl");
        return false;
    }
    return ParseDefaultDecl();
}

bool ClsXmlReader::ParseAttType()
{
    // Longer keywords first, so that the longest one that matches is taken.
    static const char* const keywords[] = {"CDATA",    "IDREFS", "IDREF",    "ID",
                                           "ENTITIES", "ENTITY", "NMTOKENS", "NMTOKEN"};
    // Matching is by prefix; tried first, "ID" would take the start of "IDREFS" and leave "REFS"
    // where whitespace is required.
    for (const char* keyword : keywords)
        if (Starts(keyword))
        {
            Skip(std::strlen(keyword));
            return true;
        }
    // "NOTATION" is tried after the keyword list, and an enumeration is recognised by its '('.
    if (Starts("NOTATION")) return ParseNotationType();
    if (Byte() == '(') return ParseEnumeration();
    ErrorExpected("AttDef", "AttType");
    return false;
}

bool ClsXmlReader::ParseNotationType()
{
    if (failed) return false;
    Skip(8);
    // NOTATION without a following '(' is accepted as it stands. With one, whitespace must come
    // before it.
    if (text[AfterSpace(position)] != '(') return true;
    if (!RequireSpace("NotationType")) return false;
    Skip(1);
    SkipSpace();
    if (!RequireName("NotationType", "Name")) return false;
    return ParseAlternatives("NotationType", "Name", false);
}

bool ClsXmlReader::ParseEnumeration()
{
    if (failed) return false;
    Skip(1);
    SkipSpace();
    if (!ReadToken(true))
    {
        ErrorExpected("Enumeration", "Nmtoken");
        return false;
    }
    return ParseAlternatives("Enumeration", "Nmtoken", true);
}

bool ClsXmlReader::ParseDefaultDecl()
{
    if (failed) return false;
    if (Starts("#REQUIRED") || Starts("#IMPLIED"))
    {
        // "#REQUIRED" is nine bytes and "#IMPLIED" eight, so Starts is asked again to choose the
        // length.
        Skip(Starts("#REQUIRED") ? 9 : 8);
        return true;
    }
    if (Starts("#FIXED"))
    {
        Skip(6);
        if (!RequireSpace("DefaultDecl")) return false;
    }
    if (!IsQuote(Byte()))
    {
        ErrorExpected("DefaultDecl", "AttValue");
        return false;
    }
    // The default value is checked and dropped.
    return ParseAttValue(false);
}

bool ClsXmlReader::ParseEntityDecl()
{
    if (failed) return false;
    Skip(8);
    if (!RequireSpace("EntityDecl")) return false;
    // A parameter entity's '%' must be followed by whitespace and a name; a general entity's name
    // follows directly.
    if (Byte() == '%')
    {
        Skip(1);
        if (!ParseSpacedName("EntityDecl", "Name")) return false;
    }
    else if (!ReadToken(false))
    {
        ErrorExpected("EntityDecl", "Name");
        return false;
    }
    if (!RequireSpace("EntityDecl")) return false;
    bool ok = true;
    if (IsQuote(Byte()))
        ok = ParseAttValue(false);
    else if (Starts("SYSTEM") || Starts("PUBLIC"))
        ok = ParseExternalID(false);
    else
    {
        ErrorExpected("EntityDecl", "PEDef");
        return false;
    }
    SkipSpace();
    return Expect("EntityDecl", ">") && ok;
}

bool ClsXmlReader::ParseNotationDecl()
{
    if (failed) return false;
    Skip(10);
    if (!ParseSpacedName("NotationDecl", "name")) return false;
    if (!RequireSpace("NotationDecl")) return false;
    if (!(Starts("SYSTEM") || Starts("PUBLIC")))
    {
        ErrorExpected("NotationDecl", "ExternalID or PublicID");
        return false;
    }
    // A notation may name a public identifier alone.
    bool ok = ParseExternalID(true);
    SkipSpace();
    return Expect("NotationDecl", ">") && ok;
}

// "SYSTEM" S SystemLiteral, or "PUBLIC" S PubidLiteral S SystemLiteral; where a
// public identifier alone is allowed, the system literal may be left out.
bool ClsXmlReader::ParseExternalID(bool publicIdAllowed)
{
    if (failed) return false;
    bool isPublic = Starts("PUBLIC");
    // "SYSTEM" and "PUBLIC" are both six bytes, so one skip serves both.
    Skip(6);
    if (!SkipSpace())
    {
        ErrorExpected(publicIdAllowed && isPublic ? "PublicID" : "ExternalID", "whitespace");
        return false;
    }
    if (isPublic)
    {
        if (!ParsePubidLiteral(publicIdAllowed ? "PublicID" : "ExternalID")) return false;
        // Looks ahead without moving; when no quote follows, the public identifier stands alone.
        if (publicIdAllowed && !IsQuote(text[AfterSpace(position)])) return true;
        if (!RequireSpace("ExternalID")) return false;
    }
    return ParseSystemLiteral();
}

bool ClsXmlReader::ParseSystemLiteral()
{
    char quote[2] = {Byte(), '\0'};
    if (!IsQuote(quote[0]))
    {
        ErrorExpected("ExternalID", "SystemLiteral");
        return false;
    }
    Skip(1);
    // Any bytes up to the matching quote are accepted; reaching the end leaves the closing check
    // to report it.
    while (Byte() != '\0' && Byte() != quote[0])
        Skip(1);
    return Expect("SystemLiteral", quote);
}

bool ClsXmlReader::ParsePubidLiteral(const char* production)
{
    char quote[2] = {Byte(), '\0'};
    if (!IsQuote(quote[0]))
    {
        ErrorExpected(production, "PubidLiteral");
        return false;
    }
    Skip(1);
    // The other quote may appear inside, as in "a'b" within double quotes. Any byte outside the
    // pubid class stops the scan and is reported by the closing check.
    while (IsPubidChar(Byte()) || (IsQuote(Byte()) && Byte() != quote[0]))
        Skip(1);
    return Expect("PubidLiteral", quote);
}

// ---- Elements and references ---------------------------------------------------

bool ClsXmlReader::StartsElement() const
{
    // A '<' followed by a name start tells a start tag from "<!", "<?" and "</".
    return Byte() == '<' && IsNameStart(text[position + 1]);
}

bool ClsXmlReader::ParseElement()
{
    if (failed) return false;
    // The limit is checked before the tag is read, so a too-deep element adds no node.
    if (depth == maxDepth)
    {
        ErrorTooDeep();
        return false;
    }
    ClsString name;
    bool isEmpty = false;
    if (!ParseStartTag(name, isEmpty)) return false;
    if (!isEmpty)
    {
        // depth counts the element only while its content is read.
        ++depth;
        // A failure inside the content stays in the reader's state for the caller.
        (void)(IsScript(name) ? ParseScript() : ParseContent(name));
        --depth;
    }
    // Closes the node that ParseStartTag opened and left open.
    CloseNode();
    return true;
}

// Leaves the element open when it returns true, closed when it returns false.
bool ClsXmlReader::ParseStartTag(ClsString& name, bool& isEmpty)
{
    // Skips the '<' that StartsElement saw.
    Skip(1);
    if (!ReadName(name))
    {
        ErrorExpected("StartTag", "Name");
        return false;
    }
    // The node is opened before the attributes so that they become its children, ahead of any
    // content.
    if (!AddNode(ClsXml::Element, name)) return false;
    bool attributesRead = true;
    // Each attribute must be set off by whitespace from what precedes it.
    while (attributesRead && SkipSpace() && IsNameStart(Byte()))
        attributesRead = ParseAttribute();
    SkipSpace();
    isEmpty = Starts("/>");
    bool closed = isEmpty || Byte() == '>';
    if (closed)
        Skip(isEmpty ? 2 : 1);
    else
        ErrorExpected("StartTag", "> or />");
    // When the tag closed but an attribute failed, this message replaces the attribute's own,
    // naming the element's production.
    if (closed && !attributesRead) ErrorExpected("Element", IsScript(name) ? "Script" : "Content");
    if (!failed) return true;
    // On failure the element is closed here, because ParseElement does not reach its own
    // CloseNode.
    CloseNode();
    return false;
}

bool ClsXmlReader::ParseAttribute()
{
    if (failed) return false;
    ClsString name;
    (void)ReadName(name); // the caller saw a name start: the name cannot be empty
    // The attribute's node is added only once "=" is found, so a failure before that leaves no
    // node.
    if (!ParseEq())
    {
        ErrorExpected("Attribute", "equals");
        return false;
    }
    if (!AddNode(ClsXml::Attribute, name)) return false;
    bool ok = true;
    if (IsQuote(Byte()))
        ok = ParseAttValue(true);
    else
    {
        ErrorExpected("Attribute", "Value");
        ok = false;
    }
    // Closed on the failing path as well, so current returns to the element.
    CloseNode();
    return ok;
}

// A quoted value in runs of bytes and references, kept as children of the
// current node or, inside the document type declaration, dropped.
bool ClsXmlReader::ParseAttValue(bool keep)
{
    if (failed) return false;
    char quote[2] = {Byte(), '\0'};
    Skip(1);
    for (;;)
    {
        uint64_t n = 0;
        // A run stops at NUL, the quote, '&' or '<'. The value 'a&amp;b' yields a Text "a", a
        // Reference "amp" and a Text "b".
        for (char c = Byte(); c != '\0' && c != quote[0] && c != '&' && c != '<'; c = text[position + n])
            ++n;
        if (n > 0 && keep && !AddLeaf(ClsXml::Text, ClsString::FromBytes(text + position, n))) return false;
        Skip(n);
        // After a run, only '&' continues the value; the quote ends it, and NUL or '<' fall
        // through to the error below.
        if (Byte() != '&') break;
        if (!ParseReference(keep)) return false;
    }
    if (Byte() == quote[0])
    {
        Skip(1);
        return true;
    }
    // A kept value reports the attribute's production; a dropped one inside the document type
    // reports the missing quote.
    if (keep)
        ErrorExpected("Attribute", "Value");
    else
        ErrorLiteral("AttValue", quote);
    return false;
}

bool ClsXmlReader::ParseScript()
{
    if (failed) return false;
    // The content up to the first "</SCRIPT>" becomes one text leaf, and the terminator is
    // consumed with it. Markup and references inside are not parsed, and ParseEndTag never sees
    // this element's end tag.
    return AddLeafUpTo(ClsXml::Text, "</SCRIPT>");
}

bool ClsXmlReader::ParseContent(const ClsString& name)
{
    ParseTextRun();
    // Text runs alternate with markup until "</" or the end of the text, which the end-tag check
    // then handles.
    while (!failed)
    {
        bool ok = true;
        if (Byte() == '&')
            ok = ParseReference(true);
        else if (Starts("<![CDATA["))
            ok = ParseCDSect();
        else if (Starts("<?"))
            ok = ParsePI();
        else if (Starts("<!--"))
            ok = ParseComment();
        else if (Byte() == '<' && text[position + 1] != '/')
            ok = ParseElement();
        else
            break;
        if (!ok) return false;
        ParseTextRun();
    }
    return ParseEndTag(name);
}

bool ClsXmlReader::ParseCDSect()
{
    if (failed) return false;
    // Skips the nine bytes of "<![CDATA[".
    Skip(9);
    return AddLeafUpTo(ClsXml::CData, "]]>");
}

// Text up to the next markup. A run of whitespace alone is layout between
// elements and is dropped, unless it stands beside a reference ("a &amp; b")
// or is all that an element holds ("<string> </string>"): there it is text.
void ClsXmlReader::ParseTextRun()
{
    if (failed) return;
    uint64_t n = 0;
    bool blank = true;
    for (char c = Byte(); c != '\0' && c != '&' && c != '<'; c = text[position + static_cast<int64_t>(n)])
    {
        // Lines are counted here, since Take and Skip do not count them.
        line += c == '\n';
        blank = blank && IsSpace(c);
        ++n;
    }
    // In "<a>\n  <b/>" the run "\n  " is blank and is followed by a start tag, so it is dropped.
    // In "<string> </string>" the blank run is kept as text.
    if (n > 0 && (!blank || BlankRunIsText(position + static_cast<int64_t>(n))) &&
        !AddLeaf(ClsXml::Text, ClsString::FromBytes(text + position, n)))
        return;
    Skip(n);
}

bool ClsXmlReader::BlankRunIsText(int64_t end) const
{
    // The last child of the current node shows what the run follows; attributes come before
    // content, so they count as nothing held.
    const ClsXml* before = current->LastChild();
    if (text[end] == '&' || (before != nullptr && before->GetKind() == ClsXml::Reference)) return true;
    const bool holdsNothing = before == nullptr || before->GetKind() == ClsXml::Attribute;
    return holdsNothing && text[end] == '<' && text[end + 1] == '/';
}

// An end tag of another element, or the end of the input, closes the element
// without being consumed.
bool ClsXmlReader::ParseEndTag(const ClsString& name)
{
    if (failed) return false;
    // Running out of text inside an element is recorded in endedInside, and the element is closed
    // without an error.
    if (Byte() == '\0') endedInside = true;
    uint64_t length = name.Length();
    // The name must match and be followed by a byte that cannot continue a name. With name "a" and
    // text "</ab>", the next byte is 'b', so the tag is left for an enclosing element named "ab".
    if (!Starts("</") || std::strncmp(text + position + 2, name.CStr(), length) != 0 ||
        IsNameChar(text[position + 2 + static_cast<int64_t>(length)]))
        return true;
    Skip(2 + length);
    SkipSpace();
    return Expect("EndTag", ">");
}

bool ClsXmlReader::ParseReference(bool keep)
{
    // "&#" starts a character reference; any other '&' starts an entity reference.
    return Starts("&#") ? ParseCharRef(keep) : ParseEntityRef(keep);
}

bool ClsXmlReader::ParseCharRef(bool keep)
{
    if (failed) return false;
    // Only a lower-case "x" marks hexadecimal.
    bool hex = Starts("&#x");
    Skip(hex ? 3 : 2);
    uint64_t n = SpanOf(hex ? IsHexDigit : IsDigit);
    if (n == 0)
    {
        ErrorExpected("CharRef", hex ? "hexidecimal number" : "Number");
        return false;
    }
    // Kept with its "#" or "#x", which no entity name can begin with, so that
    // a reader tells a character from an entity and hexadecimal from decimal.
    ClsString digits = ClsString::FromText(hex ? "#x" : "#");
    digits.Append(Take(n));
    // The digits are not range-checked here: "&#x26;" is kept as "#x26" and left for the tree's
    // reader to interpret. With keep false the reference is checked and dropped.
    if (keep && !AddLeaf(ClsXml::Reference, digits)) return false;
    return Expect("CharRef", ";");
}

bool ClsXmlReader::ParseEntityRef(bool keep)
{
    if (failed) return false;
    Skip(1);
    ClsString name;
    if (!ReadName(name))
    {
        ErrorExpected("EntityRef", "Name");
        return false;
    }
    // The name is kept without '&' and ';', so "&amp;" becomes "amp". It is not checked against
    // any declaration.
    if (keep && !AddLeaf(ClsXml::Reference, name)) return false;
    return Expect("EntityRef", ";");
}

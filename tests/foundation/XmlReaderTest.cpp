/*
 * Tests ClsXmlReader::Parse, which fills a Document node with a tree of element, attribute, text,
 * CDATA, reference, instruction and comment nodes, or returns false with a one-line message naming
 * the line. Dump flattens a subtree into one string and Check runs a table of inputs against
 * expected success, tree and message, so each case is one row. The cases cover tree shape and
 * whitespace, elements left open, the byte-order mark and declared encoding, exact error wording,
 * the document type declaration, the nesting limit, reads at the very end of the buffer, and
 * parent and sibling links.
 */
#include "foundation/XmlReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace
{
// A compact picture of a subtree: kind letter, ':' and text, children in braces.
std::string Dump(const ClsXml* node)
{
    // GetKind indexes this string, so its order must follow the kind values; the expected trees
    // show E element, A attribute, T text, C CDATA, R reference, P processing instruction, M
    // comment and D document.
    static const char letters[] = "EATCR?PMD";
    std::string out;
    out += letters[node->GetKind()];
    out += ':';
    out += node->GetText().CStr();
    // Braces appear only when there are children, so a leaf prints as kind and text alone and an
    // empty document as "D:".
    if (node->FirstChild() != nullptr)
    {
        out += '{';
        for (const ClsXml* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
        {
            out += Dump(child);
            // Commas go only between siblings, never after the last.
            if (child->NextSibling() != nullptr) out += ',';
        }
        out += '}';
    }
    return out;
}

// One parse's result: whether Parse succeeded, the tree as Dump prints it, and the message Parse
// left.
struct Parsed
{
    bool ok;
    std::string tree;
    std::string error;
};

Parsed ParseText(const std::string& input)
{
    ClsXml root(ClsXml::Document, ClsString());
    // The message starts non-empty so a row expecting "" proves Parse clears it on success.
    ClsString error = ClsString::FromText("stale");
    ClsXmlReader reader;
    // FromBytes takes the explicit size, so a byte-order mark and every other byte pass through
    // and the text ends exactly at input.size().
    bool ok = reader.Parse(ClsString::FromBytes(input.data(), input.size()), &root, error);
    return {ok, Dump(&root), error.CStr()};
}

// A null tree means the shape is not compared; an empty error means the parse succeeded.
struct Case
{
    const char* input;
    bool ok;
    const char* tree;
    const char* error;
};

// Each mismatch names its input; the message is always compared, the tree only when the row gives
// one.
void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        Parsed parsed = ParseText(c.input);
        EXPECT_EQ(parsed.ok, c.ok) << c.input;
        EXPECT_EQ(parsed.error, c.error) << c.input;
        if (c.tree != nullptr)
        {
            EXPECT_EQ(parsed.tree, c.tree) << c.input;
        }
    }
}
} // namespace

// Attributes become A children holding T and R nodes; a reference becomes an R node named without
// & and ;, splitting the text around it; CDATA keeps its raw text; an instruction's data, after
// the spaces following the target, becomes a T child; the XML declaration leaves no node while
// comments and instructions around the root become document children. A script element's content
// is raw text up to an end tag matched regardless of case, and the element keeps the case it was
// opened with.
TEST(XmlReaderTest, BuildsTheNodeTree)
{
    Check({
        {"<a x='1' y=\"2\">t</a>", true, "D:{E:a{A:x{T:1},A:y{T:2},T:t}}", ""},
        {"<a>  </a>", true, "D:{E:a{T:  }}", ""},
        {"<a> <b/> </a>", true, "D:{E:a{E:b}}", ""},
        {"<a> t </a>", true, "D:{E:a{T: t }}", ""},
        {"<a>x &amp; y</a>", true, "D:{E:a{T:x ,R:amp,T: y}}", ""},
        {"<a>&#65;&#x41;</a>", true, "D:{E:a{R:#65,R:#x41}}", ""},
        {"<a x=\"1&lt;2&#51;\"/>", true, "D:{E:a{A:x{T:1,R:lt,T:2,R:#51}}}", ""},
        {"<a><![CDATA[x<y&z]]><?p  some data?><?q?><!-- c --></a>", true,
         "D:{E:a{C:x<y&z,P:p{T:some data},P:q,M: c }}", ""},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes' ?>\n<!-- top -->\n<r/>\n<?tail?>\n", true,
         "D:{M: top ,E:r,P:tail}", ""},
        {"<script>if (a<b && c) x();</SCRIPT>", true, "D:{E:script{T:if (a<b && c) x();}}", ""},
        {"<ScRiPt></SCRIPT>", true, "D:{E:ScRiPt{T:}}", ""},
        {"<a>caf\xc3\xa9</a>", true, "D:{E:a{T:caf\xc3\xa9}}", ""},
    });
}

// A missing end tag is closed at the parent's end tag or at the end of input and Parse still
// succeeds; b keeps its text x.
TEST(XmlReaderTest, ClosesElementsWhoseEndTagIsMissing)
{
    Check({
        {"<a><b></a>", true, "D:{E:a{E:b}}", ""},
        {"<a>", true, "D:{E:a}", ""},
        {"<a><b>x</a>", true, "D:{E:a{E:b{T:x}}}", ""},
        {"<a>&#x41;", true, "D:{E:a{R:#x41}}", ""},
    });
}

// The mark is skipped before the declaration or the root and leaves no node.
TEST(XmlReaderTest, ReadsPastAByteOrderMark)
{
    Check({
        {"\xef\xbb\xbf<a/>", true, "D:{E:a}", ""},
        {"\xef\xbb\xbf<?xml version='1.0'?><a>x</a>", true, "D:{E:a{T:x}}", ""},
    });
}

// A UTF-8 byte-order mark and a declared encoding must agree.
TEST(XmlReaderTest, RefusesAByteOrderMarkThatContradictsTheEncoding)
{
    Check({
        {"\xef\xbb\xbf<?xml version='1.0' encoding='iso-8859-1'?><a/>", false, "D:",
         "Error on line 1, a UTF-8 byte-order mark contradicts the encoding 'iso-8859-1'"},
        {"\xef\xbb\xbf<?xml version='1.0' encoding=\"UTF-16\"?><a/>", false, "D:",
         "Error on line 1, a UTF-8 byte-order mark contradicts the encoding 'UTF-16'"},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='UTF-8'?><a/>", true, "D:{E:a}", ""},
        {"\xef\xbb\xbf<?xml version='1.0' encoding=\"utf-8\"?><a/>", true, "D:{E:a}", ""},
        {"\xef\xbb\xbf<?xml version='1.0' encoding=\"UTF8\"?><a/>", true, "D:{E:a}", ""},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='utf_8'?><a/>", true, "D:{E:a}", ""},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='UTF-88'?><a/>", false, "D:",
         "Error on line 1, a UTF-8 byte-order mark contradicts the encoding 'UTF-88'"},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='UTF--8'?><a/>", false, "D:",
         "Error on line 1, a UTF-8 byte-order mark contradicts the encoding 'UTF--8'"},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='UTF'?><a/>", false, "D:",
         "Error on line 1, a UTF-8 byte-order mark contradicts the encoding 'UTF'"},
        {"<?xml version='1.0' encoding='iso-8859-1'?><a/>", true, "D:{E:a}", ""},
    });
}

// Whitespace between elements is layout; beside a reference, or as all that
// an element holds, it is the text itself.
TEST(XmlReaderTest, KeepsWhitespaceThatIsText)
{
    // A newline or a space beside a child element leaves no text node, while a tab that is all the
    // element holds is kept even next to an attribute.
    Check({
        {"<a>Sea &amp; &#x2600;</a>", true, "D:{E:a{T:Sea ,R:amp,T: ,R:#x2600}}", ""},
        {"<a>&amp; </a>", true, "D:{E:a{R:amp,T: }}", ""},
        {"<a> &lt;</a>", true, "D:{E:a{T: ,R:lt}}", ""},
        {"<a> </a>", true, "D:{E:a{T: }}", ""},
        {"<a x='1'>\t</a>", true, "D:{E:a{A:x{T:1},T:\t}}", ""},
        {"<a>\n <b/>\n </a>", true, "D:{E:a{E:b}}", ""},
        {"<a><b/> </a>", true, "D:{E:a{E:b}}", ""},
    });
}

// Parse succeeds in every row; EndedInsideAnElement is false when the outermost element was
// closed, even by an outer end tag that also closes b, and true when the text stops with an
// element still open, as after a reference.
TEST(XmlReaderTest, TellsWhenTheInputEndedInsideAnElement)
{
    const struct
    {
        const char* input;
        bool cut;
    } cases[] = {
        {"<a><b>x</b></a>", false},
        {"<a><b>x</a>", false},
        {"<a><b/></a>\n", false},
        {"<a><b>x</b>", true},
        {"<a><b>x", true},
        {"<a><b>", true},
        {"<a>&amp;", true},
    };
    for (const auto& c : cases)
    {
        ClsXml root(ClsXml::Document, ClsString());
        ClsString error;
        ClsXmlReader reader;
        ASSERT_TRUE(reader.Parse(ClsString::FromText(c.input), &root, error)) << c.input;
        EXPECT_EQ(reader.EndedInsideAnElement(), c.cut) << c.input;
    }
}

// A second reader parses empty text into a root that is an element holding a's tree: the root
// becomes an empty Document and the message stays empty, so Parse replaces whatever the root held.
TEST(XmlReaderTest, EmptyTextMakesAnEmptyDocument)
{
    ClsXml root(ClsXml::Element, ClsString::FromText("old"));
    ClsXmlReader first;
    ClsString error;
    ASSERT_TRUE(first.Parse(ClsString::FromText("<a/>"), &root, error));
    ClsXmlReader second;
    EXPECT_TRUE(second.Parse(ClsString(), &root, error));
    EXPECT_EQ(Dump(&root), "D:");
    EXPECT_TRUE(error.IsEmpty());
}

TEST(XmlReaderTest, ReportsErrorsInTheirOwnWords)
{
    Check({
        {"<a></ab>", false, "D:{E:a}", "Error on line 1, Unexpected character(s) at end-of-file '</ab>'"},
        {"<a/><b/>", false, "D:{E:a}", "Error on line 1, Unexpected character(s) at end-of-file '<b/>'"},
        {"<a x=1/>", false, nullptr, "Error on line 1 parsing StartTag, expected > or /> got '1'"},
        {"<a>&#x;</a>", false, nullptr, "Error on line 1, Unexpected character(s) at end-of-file ';</a>'"},
        {"<a>&b", false, "D:{E:a{R:b}}", "Error on line 1 parsing EntityRef, expected ';' got ''"},
        {"<!DOCTYPEa>", false, "D:", "Error on line 1 parsing DocType, expected whitepace got 'a'"},
        {" <?xml version='1.0'?><a/>", false,
         "D:", "Error on line 1, Cannot have processing instructions starting with 'xml' 'xml'"},
        {"<a><!-- x -- y --></a>", false, nullptr,
         "Error on line 1, Unexpected character(s) at end-of-file ' y --></a>'"},
        {"hello", false, "D:", "Error on line 1 parsing Document, expected Element got 'h'"},
        {"<!-- only -->", false, "D:{M: only }", "Error on line 1 parsing Document, expected Element got ''"},
        {"<?xml-stylesheet href='s'?><a/>", false,
         "D:", "Error on line 1 parsing XmlDecl, expected VersionInfo got '-'"},
        {"\n\n<a x=1/>", false, nullptr, "Error on line 3 parsing StartTag, expected > or /> got '1'"},
        {"<a x>t</a>", false, nullptr, "Error on line 1 parsing Element, expected Content got 't'"},
        {"<script x>t</SCRIPT>", false, nullptr, "Error on line 1 parsing Element, expected Script got 't'"},
        {"<a x='1</a>", false, nullptr, "Error on line 1 parsing StartTag, expected > or /> got '<'"},
        {"<!-- open", false, nullptr, "Error on line 1, Could not find '--'"},
        {"<!-- -- --><a/>", false, "D:{M: }", "Error on line 1 parsing Comment, expected '>' got ' '"},
        {"<?p data", false, nullptr, "Error on line 1, Could not find '?>'"},
        {"<?p", false, nullptr, "Error on line 1 parsing ProcessingInstruction, expected '?>' got ''"},
        {"<a>\n\n&#x", false, nullptr, "Error on line 3 parsing CharRef, expected hexidecimal number got ''"},
        {"<a>&#", false, nullptr, "Error on line 1 parsing CharRef, expected Number got ''"},
        {"<a>&", false, nullptr, "Error on line 1 parsing EntityRef, expected Name got ''"},
        {"<a></a ", false, nullptr, "Error on line 1 parsing EndTag, expected '>' got ''"},
        {"<a><", false, nullptr, "Error on line 1 parsing StartTag, expected Name got ''"},
        {"<script>x</script>", false, nullptr,
         "Error on line 1, Unexpected character(s) at end-of-file 'x</script>'"},
    });
}

// A malformed declaration is reported against XmlDecl as a whole, quoting the characters where
// reading stopped, such as 8' for a bad encoding name or ma for an unknown standalone value; only
// a missing quote after encoding= is reported by EncodingDecl.
TEST(XmlReaderTest, ReportsTheOuterCheckOfTheXmlDeclaration)
{
    Check({
        {"<?xml version=1.0?><a/>", false,
         "D:", "Error on line 1 parsing XmlDecl, expected VersionInfo got '1'"},
        {"<?xml version='1.0' encoding='8'?><a/>", false,
         "D:", "Error on line 1 parsing XmlDecl, expected '?>' got '8''"},
        {"<?xml version='1.0' encoding=?><a/>", false,
         "D:", "Error on line 1 parsing EncodingDecl, expected \" or ' got '?'"},
        {"<?xml version='1.0' standalone='maybe'?><a/>", false,
         "D:", "Error on line 1 parsing XmlDecl, expected '?>' got 'ma'"},
        {"<?xml version='1.0' x?><a/>", false,
         "D:", "Error on line 1 parsing XmlDecl, expected '?>' got 'x?'"},
    });
}

// The whole internal subset, with element, attribute-list, entity and notation declarations and a
// parameter entity reference, is read and makes no node; only the comment and instruction inside
// it become document children, ahead of the root. A malformed declaration fails as DocType,
// expecting ']' or the closing '>', and leaves an empty document.
TEST(XmlReaderTest, ReadsAndDropsTheDocumentTypeDeclaration)
{
    const char* doctype =
        "<!DOCTYPE r PUBLIC \"-//X//Y 1.0//EN\" 'r.dtd' [\n"
        "  <!ELEMENT r (a|(b,c?)+)*>\n"
        "  <!ELEMENT a (#PCDATA|b)*>\n"
        "  <!ELEMENT b EMPTY>\n"
        "  <!ATTLIST r x CDATA #IMPLIED y (p|q) \"p\" z NOTATION (n) #REQUIRED w IDREFS #FIXED 'i'>\n"
        "  <!ENTITY e \"v&amp;w&#33;\">\n"
        "  <!ENTITY % pe SYSTEM \"pe.ent\">\n"
        "  <!NOTATION n PUBLIC 'n'>\n"
        "  <!-- inside --><?pi d?>%pe;\n"
        "]>\n<r/>";
    Check({
        {doctype, true, "D:{M: inside ,P:pi{T:d},E:r}", ""},
        {"<!DOCTYPE r [<!ELEMENT r>]><r/>", false,
         "D:", "Error on line 1 parsing DocType, expected ']' got '>'"},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]<r/>", false,
         "D:", "Error on line 1 parsing DocType, expected '>' got '<'"},
        {"<!DOCTYPE r [<!ENTITY e 'v]><r/>", false,
         "D:", "Error on line 1 parsing DocType, expected ']' got '<'"},
        {"<!DOCTYPE r [<!ATTLIST r x BAD>]><r/>", false,
         "D:", "Error on line 1 parsing DocType, expected ']' got 'B'"},
        {"<!DOCTYPE r SYSTEM 'r.dtd' [ <!ELEMENT r EMPTY> ] ><r/>", true, "D:{E:r}", ""},
    });
}

// One hundred thousand nested elements, or as many parentheses in an element's content model, both
// stop with the same depth message, so either kind of nesting is bounded.
TEST(XmlReaderTest, HostileNestingIsACleanError)
{
    struct Case
    {
        std::string open, close, prefix, suffix;
    };
    for (const Case& c :
         {Case{"<a>", "</a>", "", ""}, Case{"(", ")", "<!DOCTYPE r [<!ELEMENT r ", ">]><r/>"}})
    {
        std::string deep = c.prefix;
        for (int i = 0; i < 100000; ++i)
            deep += c.open;
        Parsed parsed = ParseText(deep);
        EXPECT_FALSE(parsed.ok) << c.open;
        EXPECT_EQ(parsed.error, "Error on line 1, nested deeper than 256 levels") << c.open;
    }
}

// Exactly maxDepth open elements with text at the bottom parse successfully, each closed at the
// end of input, so depth maxDepth itself is accepted.
TEST(XmlReaderTest, NestingUpToTheLimitIsRead)
{
    std::string deep;
    for (int i = 0; i < ClsXmlReader::maxDepth; ++i)
        deep += "<a>";
    Parsed parsed = ParseText(deep + "x");
    EXPECT_TRUE(parsed.ok) << parsed.error;
    EXPECT_NE(parsed.tree.find("T:x"), std::string::npos);
}

// Every prefix of each document is parsed from a block whose last byte is the
// terminating NUL (spaces in front fill the block to its power-of-two size),
// so that a read past the end of the text trips the address sanitizer.
TEST(XmlReaderTest, EveryPrefixIsReadWithinTheText)
{
    const std::vector<std::string> corpus = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist SYSTEM \"p.dtd\" [<!ELEMENT r (a|b)*>"
        "<!ATTLIST r x CDATA #FIXED 'v'><!ENTITY e PUBLIC 'p' 's'><!NOTATION n SYSTEM 's'>]>\n"
        "<plist version=\"1.0\"><dict><key>a</key><string>x &amp; y&#x41;</string></dict></plist>",
        "<a x='1' y=\"&lt;\"><![CDATA[c]]><?pi data?><!-- c --><script>s</SCRIPT><b/>t</a>",
    };
    for (const std::string& document : corpus)
    {
        // n runs from 0, the empty text, to the whole document, so every cut point, inside names,
        // references and declarations too, is parsed.
        for (size_t n = 0; n <= document.size(); ++n)
        {
            // The padded text is bit_ceil(n + 1) - 1 bytes long: for n = 5, bit_ceil(6) = 8 gives
            // 2 spaces plus 5 characters, and the NUL is the eighth byte.
            std::string padded(std::bit_ceil(n + 1) - 1 - n, ' ');
            padded += document.substr(0, n);
            // What lies past the text must not change what is read of it.
            const Parsed parsed = ParseText(padded);
            const Parsed again = ParseText(padded);
            EXPECT_EQ(parsed.ok, again.ok) << n;
            EXPECT_EQ(parsed.tree, again.tree) << n;
            EXPECT_EQ(parsed.error, again.error) << n;
        }
        // Leading spaces would turn the XML declaration into a refused instruction, so the whole
        // document is checked for success without padding.
        const Parsed whole = ParseText(document);
        EXPECT_TRUE(whole.ok) << whole.error;
    }
}

// Parse links every node to its parent and to both siblings, and each parent to its first and last
// child; a lone child is both first and last.
TEST(XmlReaderTest, NodesAreLinkedBothWays)
{
    ClsXml root(ClsXml::Document, ClsString());
    ClsString error;
    ClsXmlReader reader;
    ASSERT_TRUE(reader.Parse(ClsString::FromText("<a><b/><c/></a>"), &root, error));
    ClsXml* a = root.FirstChild();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(root.LastChild(), a);
    EXPECT_EQ(a->Parent(), &root);
    ClsXml* b = a->FirstChild();
    ClsXml* c = a->LastChild();
    ASSERT_NE(b, c);
    EXPECT_EQ(b->NextSibling(), c);
    EXPECT_EQ(c->PreviousSibling(), b);
    EXPECT_EQ(b->PreviousSibling(), nullptr);
    EXPECT_EQ(c->NextSibling(), nullptr);
    EXPECT_EQ(c->Parent(), a);
}

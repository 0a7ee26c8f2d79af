#pragma once

#include "foundation/String.h"
#include "foundation/Xml.h"

#include <cstdint>

// A recursive-descent reader of XML 1.0 into a ClsXml tree, one operation per
// production, each named after the production its error messages name. It
// keeps entity and character references as reference nodes, reads a document
// type declaration without keeping it (only its comments and processing
// instructions), closes elements implicitly where their end tag is missing,
// and takes the content of a script element raw. It works on bytes: UTF-8 text
// arrives in the tree unchanged. A reader serves one parse.
class ClsXmlReader
{
public:
    // Appends the nodes of the document in text to root, normally a fresh
    // document node; an empty text makes root an empty document. On false
    // error holds the reason (empty when no root element starts where one must).
    [[nodiscard]] bool Parse(const ClsString& text, ClsXml* root, ClsString& error);
    // After a parse: the input ended while an element was still open, so the
    // tree holds only what came before the cut. Such a document parses, as a
    // browser would show it, but a caller that needs it whole refuses it.
    bool EndedInsideAnElement() const { return endedInside; }

    // Elements and content models nest at most this deep.
    static constexpr int32_t maxDepth = 256;

private:
    [[nodiscard]] bool ParseDocument();

    // Bytes and literals; nothing here reads past the terminating NUL.
    char Byte() const { return text[position]; }
    bool Starts(const char* literal) const;
    void Skip(uint64_t count) { position += static_cast<int64_t>(count); }
    // Skipping counts the lines; false when there was no whitespace.
    bool SkipSpace();
    void SkipSpaceUncounted();
    [[nodiscard]] bool Expect(const char* production, const char* literal);
    uint64_t SpanOf(bool (*inClass)(char)) const;
    ClsString Take(uint64_t count);
    [[nodiscard]] bool ReadName(ClsString& name);
    [[nodiscard]] bool ReadToken(bool nmtoken);
    // Whitespace, or a Name, that must be there; the error names the production.
    [[nodiscard]] bool RequireSpace(const char* production);
    [[nodiscard]] bool RequireName(const char* production, const char* word);
    // The offset of the first byte at or after `at` that is not whitespace.
    int64_t AfterSpace(int64_t at) const;

    // Errors: each one replaces the text of any earlier one.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ErrorExpected(const char* production, const char* word);
    void ErrorLiteral(const char* production, const char* literal);
    void ErrorDetail(const char* message, const char* detail);
    void ErrorBare(const char* message);
    void ErrorTooDeep();

    [[nodiscard]] bool AddNode(int32_t kind, const ClsString& nodeText);
    void CloseNode();
    [[nodiscard]] bool AddLeaf(int32_t kind, const ClsString& nodeText);
    [[nodiscard]] bool AddLeafUpTo(int32_t kind, const char* terminator);

    // Prolog.
    [[nodiscard]] bool ParseXmlDecl();
    [[nodiscard]] bool ParseVersionInfo();
    [[nodiscard]] bool ParseEncodingDecl();
    [[nodiscard]] bool ParseSDDecl();
    [[nodiscard]] bool ParseQuotedDeclValue(const char* production, const char* word,
                                            uint64_t (*measure)(const char*));
    [[nodiscard]] bool ParseEq();
    [[nodiscard]] bool ParseMisc();
    [[nodiscard]] bool ParseComment();
    [[nodiscard]] bool ParsePI();
    [[nodiscard]] bool ParseDocType();

    // Markup declarations of the internal subset, read and dropped.
    [[nodiscard]] bool ParseInternalSubset();
    [[nodiscard]] bool ParsePEReference();
    [[nodiscard]] bool ParseSpacedName(const char* production, const char* nameWord);
    [[nodiscard]] bool ParseElementDecl();
    bool MixedAhead() const;
    void SkipRepeat();
    [[nodiscard]] bool ParseMixed();
    [[nodiscard]] bool ParseAlternatives(const char* production, const char* word, bool nmtokens);
    [[nodiscard]] bool ParseChoiceOrSeq();
    [[nodiscard]] bool ParseContentParticle();
    [[nodiscard]] bool ParseAttlistDecl();
    [[nodiscard]] bool ParseAttDef();
    [[nodiscard]] bool ParseAttType();
    [[nodiscard]] bool ParseNotationType();
    [[nodiscard]] bool ParseEnumeration();
    [[nodiscard]] bool ParseDefaultDecl();
    [[nodiscard]] bool ParseEntityDecl();
    [[nodiscard]] bool ParseNotationDecl();
    [[nodiscard]] bool ParseExternalID(bool publicIdAllowed);
    [[nodiscard]] bool ParseSystemLiteral();
    [[nodiscard]] bool ParsePubidLiteral(const char* production);

    // Elements and references.
    bool StartsElement() const;
    // False when no element could be started; a failure inside its content is
    // left in the reader's state.
    [[nodiscard]] bool ParseElement();
    [[nodiscard]] bool ParseStartTag(ClsString& name, bool& isEmpty);
    [[nodiscard]] bool ParseAttribute();
    [[nodiscard]] bool ParseAttValue(bool keep);
    [[nodiscard]] bool ParseScript();
    [[nodiscard]] bool ParseContent(const ClsString& name);
    [[nodiscard]] bool ParseCDSect();
    void ParseTextRun();
    // Whether a run of whitespace that ends at `end` is kept as text.
    bool BlankRunIsText(int64_t end) const;
    [[nodiscard]] bool ParseEndTag(const ClsString& name);
    [[nodiscard]] bool ParseReference(bool keep);
    [[nodiscard]] bool ParseCharRef(bool keep);
    [[nodiscard]] bool ParseEntityRef(bool keep);

    const char* text = "";
    int64_t position = 0;
    ClsXml* root = nullptr;
    ClsXml* current = nullptr;
    bool failed = false;
    char error[1024] = {};
    int32_t line = 1;
    int32_t depth = 0;
    bool tooDeep = false;
    bool endedInside = false;
    bool byteOrderMark = false;
};

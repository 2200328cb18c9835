/*
 * Checks that kv::measurePlainXmlDepth refuses text outside a plain XML form and that the depth it
 * gives for accepted text matches the tree JUCE's parser builds. Hand-written tables fix the
 * expected depth, or -1 for a refusal, and a seeded random run compares the two on odd mixtures of
 * fragments. The comparison rests on depthOf, which walks the parsed tree and so counts
 * independently of the measurement. The last test turns to parseStoredXml and
 * parseStoredXmlFromBinary, which give null for the text, file or blob they refuse.
 */
#include <gtest/gtest.h>

#include "parameters/StoredXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Counts element levels with the element itself as 1, and skips text nodes because they add no
// level. With Q inside P inside R, the calls return 1 for Q, 2 for P and 3 for R.
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, depthOf (*child));
    return deepest + 1;
}

// An element passed as inner adds one level, so nested (n, x) is then n + 1 deep. The table uses
// this to go one past the limit with an empty tag as the innermost element.
juce::String nested (int levels, const juce::String& inner = {})
{
    return juce::String::repeatedString ("<e>", levels) + inner + juce::String::repeatedString ("</e>", levels);
}
} // namespace

TEST (StoredXml, MeasuresPlainDocumentsAndRefusesEverythingElse)
{
    // A depth of -1 means the text must be refused; a positive depth must come out of both the
    // measurement and the parsed tree.
    struct Case { const char* name; juce::String text; int depth; };
    const Case cases[] = {
        { "written form", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<R a=\"1\">\r\n  <P><Q id=\"x\" value=\"1.0\"/></P>\r\n</R>\r\n", 3 },
        { "empty root", "<R/>", 1 },
        { "comments and instructions before", " <!-- c --><?pi x?>\n<R></R>", 1 },
        { "markup in attribute values", "<R a=\"/>\" b='</R>' c=\"<x>\"><e/></R>", 2 },
        { "markup in comments and CDATA", "<R><!-- </R><x> --><![CDATA[</R><a><b>]]><e/></R>", 2 },
        { "references", "<R n=\"&amp;&lt;&#9;&#x2665;&nbsp;\">&gt;&#60;&quot;<e/></R>", 2 },
        { "text and end tag with space", "<R>t<e>u</e >v</R>", 2 },
        { "anything after the document", "<R/><<<&", 1 },
        { "at the limit", nested (kv::maxStoredXmlDepth), kv::maxStoredXmlDepth },
        { "non-ASCII text", juce::String (juce::CharPointer_UTF8 ("<R n=\"Caf\xc3\xa9 \xe2\x99\xa5\">\xf0\x9f\x8e\xb9</R>")), 1 },

        { "one too deep", nested (kv::maxStoredXmlDepth + 1), -1 },
        { "one too deep, innermost empty", nested (kv::maxStoredXmlDepth, "<x/>"), -1 },
        { "document type", "<!DOCTYPE R [<!ENTITY a \"<e><e></e></e>\">]><R>&a;</R>", -1 },
        { "other declaration in content", "<R><!ELEMENT x></R>", -1 },
        { "instruction in content", "<R><?pi?>text</R>", -1 },
        { "unterminated", "<R><e>", -1 },
        { "unterminated comment", "<R><!-- </R>", -1 },
        { "unterminated CDATA", "<R><![CDATA[ </R>", -1 },
        { "unterminated value", "<R a=\"1/>", -1 },
        { "unquoted value", "<R a=1/>", -1 },
        { "attribute without value", "<R a/>", -1 },
        { "space after '<'", "< R/>", -1 },
        { "comment inside a tag", "<R <!-- x --> a=\"1\"/>", -1 },
        { "bare ampersand", "<R>a & b</R>", -1 },
        { "reference without ';'", "<R>&amp b</R>", -1 },
        { "hex reference hiding an end tag", "<R><e>&#x</e><e></e></e></R>", -1 },
        { "named reference hiding an end tag", "<R><e>&x</e>;</e></R>", -1 },
        { "character zero", "<R>&#0;</R>", -1 },
        { "beyond U+10FFFF", "<R>&#x110000;</R>", -1 },
        { "thirteen digits", "<R>&#0000000000065;</R>", -1 },
        { "end tag with attributes", "<R></R x=\">\">", -1 },
        { "no element", "  text", -1 },
        { "empty", "", -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kv::measurePlainXmlDepth (c.text), c.depth) << c.name;
        // The parser is consulted for accepted texts alone; the table says nothing about what it
        // would make of the refused ones.
        if (c.depth > 0)
        {
            const auto parsed = juce::parseXML (c.text);
            // Fatal, because the next line dereferences the result.
            ASSERT_NE (parsed, nullptr) << c.name;
            EXPECT_EQ (depthOf (*parsed), c.depth) << c.name;
        }
    }
}

TEST (StoredXml, RefusesTextThatIsNotWellFormedUtf8)
{
    // The parser steps over a multi-byte character by its first byte, so a stray lead byte would
    // hide the '<' of an end tag from it.
    const char* texts[] = {
        "<R><e>\xe0</e><e>x</e></e></R>",  // lead byte without continuation
        "<R>\x80</R>",                     // continuation without lead
        "<R>\xc0\xbc/R></R>",              // overlong '<'
        "<R>\xed\xa0\x80</R>",             // surrogate
        "<R>\xf5\x80\x80\x80</R>",         // beyond U+10FFFF
        "<R n=\"Caf\xe9\"/>",              // Latin-1
    };
    // The bytes go in through fromUTF8 with their length, because juce::String's plain const char*
    // constructor is meant for ASCII.
    for (auto* text : texts)
        EXPECT_EQ (kv::measurePlainXmlDepth (juce::String::fromUTF8 (text, (int) std::strlen (text))), -1) << text;
}

// Documents made of fragments that the parser reads in tricky ways: every one the check accepts
// must parse, to the nesting depth the check measured.
TEST (StoredXml, AcceptedDocumentsParseToTheMeasuredDepth)
{
    const char* fragments[] = {
        "<e>", "</e>", "<e/>", "<e a=\"1\">", "<e a='/>'>", "<e a=\"</e>\">", " ", "t", ";", "&amp;", "&x;",
        "&#x41;", "&#65;", "&", "&#x", "<!-- </e> -->", "<!--", "-->", "<![CDATA[</e>]]>", "<![CDATA[", "]]>",
        "<?p?>", "<", ">", "/>", "\"", "'", "=", "<e", "\xc3\xa9", "\xe0", "</e >", "< e>", "<!x>",
    };
    // The fixed seed gives the same documents on each run, so a failure can be repeated.
    juce::Random random (2027);
    int accepted = 0;
    for (int round = 0; round < 40000; ++round)
    {
        juce::String body;
        // Gives 0 to 13 fragments; with 0 the document is an empty R of depth 1.
        const int count = random.nextInt (14);
        for (int i = 0; i < count; ++i)
        {
            const char* f = fragments[random.nextInt ((int) std::size (fragments))];
            body += juce::String::fromUTF8 (f, (int) std::strlen (f));
        }
        const auto text = "<R>" + body + "</R>";
        const int depth = kv::measurePlainXmlDepth (text, 4);
        // The property runs one way: a refusal is not checked against the parser, so being too
        // strict does not fail here.
        if (depth < 0)
            continue;

        ++accepted;
        const auto parsed = juce::parseXML (text);
        ASSERT_NE (parsed, nullptr) << text;
        ASSERT_EQ (depthOf (*parsed), depth) << text;
    }
    // Without this floor the loop would also pass if the check refused everything. It asks for
    // more than one accepted document in twenty.
    EXPECT_GT (accepted, 2000);
}

TEST (StoredXml, RefusesHugeAndDeepTextAndParsesTheRest)
{
    const auto deep = nested (100000);
    EXPECT_EQ (kv::measurePlainXmlDepth (deep), -1);
    EXPECT_EQ (kv::parseStoredXml (deep), nullptr);

    // Builds a document of exactly the given number of bytes: entries while another still fits,
    // then spaces, then the 4-byte end tag. For 50 bytes, the 3-byte start tag and one 33-byte
    // entry make 36, ten spaces make 46, and the end tag makes 50.
    auto flat = [] (int bytes) {
        const juce::String entry ("<PARAM id=\"osc1_on\" value=\"1.0\"/>");
        juce::MemoryOutputStream text;
        text << "<R>";
        while ((int) text.getDataSize() + entry.length() + 4 <= bytes)
            text << entry;
        while ((int) text.getDataSize() + 4 < bytes)
            text << " ";
        text << "</R>"; // exactly the given size
        return text.toString();
    };
    // One byte over the limit. Text after the root is otherwise accepted, and the same document
    // without the extra space parses below, so size alone decides.
    const auto huge = flat (kv::maxStoredXmlBytes) + " ";
    EXPECT_EQ (kv::parseStoredXml (huge), nullptr);
    EXPECT_NE (kv::parseStoredXml (flat (kv::maxStoredXmlBytes)), nullptr);

    // Files: an oversized one is not read; the binary form applies the framework's length rule.
    const auto file = juce::File::createTempFile (".xml");
    // The text holds no line feed, so replaceWithText's line-end conversion cannot change its size
    // on disk.
    file.replaceWithText (huge);
    EXPECT_EQ (kv::parseStoredXml (file), nullptr);
    file.replaceWithText ("<R><e/></R>");
    EXPECT_NE (kv::parseStoredXml (file), nullptr);
    file.deleteFile();
    EXPECT_EQ (kv::parseStoredXml (file), nullptr);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("R"), blob);
    EXPECT_NE (kv::parseStoredXmlFromBinary (blob.getData(), (int) blob.getSize()), nullptr);
    // JUCE's binary form starts with a 4-byte marker and a 4-byte length, so 8 bytes are a header
    // without any text.
    EXPECT_EQ (kv::parseStoredXmlFromBinary (blob.getData(), 8), nullptr);
    // A positive size must not lead to a read through a null pointer.
    EXPECT_EQ (kv::parseStoredXmlFromBinary (nullptr, 100), nullptr);
}

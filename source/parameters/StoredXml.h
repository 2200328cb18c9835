#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside the program: the host's saved state and preset files.
//
// The framework's XML parser recurses once per nesting level, so a document of a few hundred
// kilobytes nested deeply enough overflows the stack of whatever thread parses it, and a large one
// takes long to parse on the host's thread. Such text is refused here before the parser sees it.
namespace kv
{
// Far above anything the program writes (a state or preset is about 25 KB and three levels deep:
// root, PARAMS or MODULATION, PARAM or ROUTE), and far below what is slow to parse or deep enough
// to strain a host thread's stack.
constexpr int maxStoredXmlBytes = 1024 * 1024;
constexpr int maxStoredXmlDepth = 16;

// The deepest element nesting of the document in the text (the document element alone is 1),
// or -1 when the text is not a plain XML document or nests deeper than maxDepth. Plain: well-formed
// UTF-8; an optional declaration, comments and processing instructions, then one element whose
// tags have nothing but attributes with quoted values, and whose content holds text, CDATA
// sections, comments and the predefined, numeric or simple named character references. A
// document type declaration is refused (its entities could expand into elements the text does
// not show), and so is a processing instruction inside the element. Reads the text once, without
// recursion; what follows the document element is not looked at (the framework's parser stops
// there too).
int measurePlainXmlDepth (const juce::String& text, int maxDepth = maxStoredXmlDepth);

// The document element of text that is at most maxStoredXmlBytes of UTF-8 and plain XML nested at
// most maxStoredXmlDepth deep; null otherwise (or when it does not parse).
std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text);

// The same for a file, which is not read at all when it is larger than the limit. The text is
// read as the framework's file parser reads it (UTF-8, or UTF-16 with a byte order mark).
std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::File& file);

// The same for the framework's binary form of a processor state (juce::AudioProcessor's
// copyXmlToBinary): more than 8 bytes, the magic number, a positive length; the text is the
// smaller of that length and the rest of the block.
std::unique_ptr<juce::XmlElement> parseStoredXmlFromBinary (const void* data, int sizeInBytes);
} // namespace kv

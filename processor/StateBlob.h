// Bounded reader for the host state blob, JUCE's binary XML form, which arrives from outside.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** Reads the XML of a state blob ("VC2!", 32-bit little-endian text length, UTF-8 XML, a zero
    byte) without trusting the sizes in it. JUCE's own reader trusts the stored length and hands
    its recursive parser anything, so a corrupt project could read past the data, overflow the
    stack with deep nesting or expand entities without end; this one refuses such blobs instead.
*/
namespace StateBlob
{
    /** The largest XML text accepted; a real state is a few kilobytes. */
    constexpr std::size_t maxTextBytes = 8 * 1024 * 1024;

    /** Deepest element nesting accepted; a saved state nests four deep. */
    constexpr int maxElementDepth = 32;

    /** Most elements and attributes accepted; a saved state has about 170 and 340. Every name
        goes through JUCE's global string pool, which slows down badly with many distinct names.
    */
    constexpr int maxElements = 4096;
    constexpr int maxAttributes = 8192;

    /** The blob's XML, or nullptr when the blob is not one that can be read safely: shorter than
        nine bytes, a wrong magic, a stored length of 0 or above 2^31 - 1, no zero byte within
        sizeInBytes, text that is not strict UTF-8, or XML outside the plain element-and-attribute
        form that states are written in (no DTD, comments, CDATA or unknown entities, nesting no
        deeper than maxElementDepth, no more than maxElements and maxAttributes).
    */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    /** True when the text is one root element in the plain form that readXml hands to JUCE's
        parser, so that the parser sees exactly the nesting counted here.
    */
    bool hasPlainXmlShape (const char* text, std::size_t numBytes) noexcept;
}

#pragma once
// Nesting depth of an XML document, measured by a streaming pass that builds no tree: readers
// that recurse once per level (the DOM, property trees) are given only documents that cannot
// exhaust the stack.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace Quarvel::Halvestra::Tarnquist::Application {

// Deepest nesting that any document the application reads has a use for.
constexpr int kMaxXmlDepth = 256;

// False when elements nest deeper than `limit`. A document that is not well-formed is left to
// the reader's own parser to refuse.
template <typename Text>
bool XmlWithinDepth(const Text& document, int limit = kMaxXmlDepth)
{
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limit) return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application

#pragma once
// Nesting depth of an XML document, measured by a streaming pass that builds no tree: readers
// that recurse once per level (the DOM, property trees) are given only documents that cannot
// exhaust the stack.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace Quarvel::Halvestra::Tarnquist::Application {

// Deepest nesting that any document the application reads has a use for.
constexpr int kMaxXmlDepth = 256;

namespace XmlDepthDetail {

// Every element any reader finds starts with a '<': their count bounds its nesting.
inline bool MarkupWithin(const QString& text, int limit) { return text.count(QLatin1Char('<')) <= limit; }

// The bytes as they stand (UTF-8, one-byte and UTF-16 or -32 encodings all keep the byte of
// '<'), and as decoded by the encoding that the declaration names.
inline bool MarkupWithin(const QByteArray& bytes, int limit)
{
    if (bytes.count('<') > limit) return false;
    const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)"));
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(bytes.left(512)));
    QTextCodec* codec = match.hasMatch() ? QTextCodec::codecForName(match.captured(1).toLatin1()) : nullptr;
    return !codec || MarkupWithin(codec->toUnicode(bytes), limit);
}

} // namespace XmlDepthDetail

// False when elements nest deeper than `limit`. Where the streaming pass stops at an error, the
// readers may read on past it (an undeclared entity, say): such a document is measured by the
// number of its tags, every one of which could open a level.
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
    return !reader.hasError() || XmlDepthDetail::MarkupWithin(document, limit);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application

#pragma once
// Damaged pictures for the tests of picture checks.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace TestPictures {

// A 4 x 4 PNG whose text chunk after the header claims 0x7FFFFFF0 bytes: a reader taking the
// length at its word reserves 2 GB before finding the data shorter.
inline QByteArray PngClaimingAHugeChunk()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Signature (8) and header chunk (25), then the claim and the rest of the picture.
    bytes.insert(33, QByteArray("\x7F\xFF\xFF\xF0tEXtabc", 11));
    return bytes;
}

} // namespace TestPictures

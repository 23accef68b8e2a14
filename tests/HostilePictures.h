#pragma once
// Damaged pictures for the tests of picture checks.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <sys/resource.h>

namespace TestPictures {

// The picture as a PNG file's bytes.
inline QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small plain picture.
inline QImage PlainPicture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A 4 x 4 PNG whose text chunk after the header claims 0x7FFFFFF0 bytes: a reader taking the
// length at its word reserves 2 GB before finding the data shorter.
inline QByteArray PngClaimingAHugeChunk()
{
    QByteArray bytes = PngOf(PlainPicture());
    // Signature (8) and header chunk (25), then the claim and the rest of the picture.
    bytes.insert(33, QByteArray("\x7F\xFF\xFF\xF0tEXtabc", 11));
    return bytes;
}

// Writes that picture to the path; the bytes written.
inline QByteArray WritePngClaimingAHugeChunk(const QString& path)
{
    const QByteArray bytes = PngClaimingAHugeChunk();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QByteArray();
    return bytes;
}

// The CRC of a PNG chunk's name and data.
inline quint32 PngChunkCrc(const QByteArray& nameAndData)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : nameAndData) {
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A 4 x 4 PNG whose header, its CRC mended, declares width x height: a reader that believes it
// reserves width x height pixels before finding the data short.
inline QByteArray PngDeclaringSize(quint32 width, quint32 height)
{
    QByteArray bytes = PngOf(PlainPicture());
    // Signature (8), length (4), "IHDR", width and height at 16 and 20, the CRC at 29.
    for (int k = 0; k < 4; ++k) {
        bytes[16 + k] = static_cast<char>(width >> (24 - 8 * k));
        bytes[20 + k] = static_cast<char>(height >> (24 - 8 * k));
    }
    const quint32 crc = PngChunkCrc(bytes.mid(12, 17));
    for (int k = 0; k < 4; ++k)
        bytes[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
    return bytes;
}

// A 64 x 48 PNG whose chunks are whole but whose image data is damaged (its CRC no longer
// matching): its header reads, its picture does not decode.
inline QByteArray PngWithDamagedData()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    QByteArray bytes = PngOf(image);
    const int data = bytes.indexOf("IDAT");
    if (data < 0)
        return QByteArray();
    for (int k = 8; k < 24; ++k)
        bytes[data + k] = static_cast<char>(bytes[data + k] ^ 0x5A);
    return bytes;
}

// The kilobytes by which the process's peak resident size grew while `work` ran. A reader that
// reserves what such a picture claims grows it by far more than PeakAllowanceKb.
const long PeakAllowanceKb = 64 * 1024;
template <class Work>
long PeakGrowthKb(Work&& work)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    work();
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss - before;
}

} // namespace TestPictures

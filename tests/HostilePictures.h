#pragma once
// Damaged pictures for the tests of picture checks.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <sys/resource.h>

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

// Writes that picture to the path; the bytes written.
inline QByteArray WritePngClaimingAHugeChunk(const QString& path)
{
    const QByteArray bytes = PngClaimingAHugeChunk();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QByteArray();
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

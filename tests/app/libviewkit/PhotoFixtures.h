#pragma once
// Generated photo files and waits for the photo items' pool loads.

#include "app/libviewkit/graphicsphotoitem.h"

#include <QCoreApplication>
#include <QDir>
#include "tests/HostilePictures.h"

#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

namespace photofixtures {

inline QString WriteJpeg(const QDir& dir, const QString& name, const QColor& colour, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "JPEG", 95);
    return path;
}

// A JPEG start marker followed by bytes no decoder accepts.
inline QString WriteCorrupt(const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    for (int i = 0; i < 600; ++i)
        bytes.append(char((i * 37) & 0xFF));
    file.write(bytes);
    return path;
}

// A small valid JPEG whose frame header claims another size.
inline QString WriteClaimingJpeg(const QDir& dir, const QString& name, quint16 width, quint16 height)
{
    const QString path = WriteJpeg(dir, name, Qt::gray, QSize(16, 16));
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    QByteArray bytes = file.readAll();
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof >= 0 && sof + 9 <= bytes.size()) {
        bytes[sof + 5] = char(height >> 8);
        bytes[sof + 6] = char(height & 0xFF);
        bytes[sof + 7] = char(width >> 8);
        bytes[sof + 8] = char(width & 0xFF);
    }
    file.seek(0);
    file.write(bytes);
    return path;
}

// A small PNG whose text chunk claims 2 GB.
inline QString WriteHugeChunkPng(const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(TestPictures::PngClaimingAHugeChunk());
    return path;
}

// Lets every pool load end and its queued hand-over reach the items.
inline void SettleLoads()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The scene area drawn into a transparent picture of the same size.
inline QImage RenderScene(QGraphicsScene& scene, const QRectF& area)
{
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace photofixtures

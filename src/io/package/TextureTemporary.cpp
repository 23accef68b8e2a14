#include "io/package/TextureTemporary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace Zenthor { namespace IO {

namespace {
// ASCII letters and digits only, at most eight.
QString SafeExtension(const std::wstring& extension)
{
    QString out;
    for (const QChar c : QString::fromStdWString(extension))
        if (c.isLetterOrNumber() && c.unicode() < 128 && out.size() < 8)
            out += c;
    return out;
}
}

QString WriteTextureTemporary(const unsigned char* data, std::uint64_t size, const std::wstring& extension)
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("zvm-texture-XXXXXX.") + SafeExtension(extension)));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const bool written = file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    const QString name = file.fileName();
    file.close();
    if (!written) {
        QFile::remove(name);
        return QString();
    }
    return name;
}

}}

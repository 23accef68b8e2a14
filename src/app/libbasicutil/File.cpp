#include "app/libbasicutil/File.h"

#include "app/libbasicutil/Dir.h"

#include "objects/FileUtil.h"
#include "objects/Util.h"

#include <QFile>
#include <QFileInfo>

#include <string>

MW_UTILITIES_BEGIN

QString File::SetFileExt(const QString& path, const QString& extension)
{
    // File-system encoding both ways, so any path survives the 8-bit step.
    std::string native = QFile::encodeName(path).toStdString();
    Zenthor::Objects::FileUtil::ReplaceExtension(native, QFile::encodeName(extension).toStdString());
    return QFile::decodeName(QByteArray::fromStdString(native));
}

QString File::ReplaceFileSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    return Dir::CombinePaths(info.path(), info.completeBaseName(), suffix);
}

std::wstring File::WidePath(const QString& path)
{
    return Zenthor::Objects::Util::PathToWide(QFile::encodeName(path).toStdString());
}

qint64 File::GetTotalBytes(const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile())
            total += info.size();
    }
    return total;
}

MW_UTILITIES_END

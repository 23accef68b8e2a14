#include "app/libcreatespace/applicationfolder.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace Quarvel::Veskaro::Create {

namespace {
QMutex& folderMutex()
{
    static QMutex mutex;
    return mutex;
}
QString& folderOverride()
{
    static QString path;
    return path;
}
} // namespace

QString ApplicationFolder()
{
    {
        QMutexLocker lock(&folderMutex());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    return QCoreApplication::applicationDirPath();
}

#ifdef MW_TEST_AIDS
void SetApplicationFolder(const QString& path)
{
    QMutexLocker lock(&folderMutex());
    folderOverride() = path;
}
#endif

} // namespace Quarvel::Veskaro::Create

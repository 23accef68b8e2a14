#include "app/libbasicutil/TemporaryDir.h"

#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/UniqueFolder.h"

#include <QUuid>

MW_UTILITIES_BEGIN

class TemporaryDirPrivate {
public:
    virtual ~TemporaryDirPrivate() = default;

    bool autoRemove = true;
    // The folder this object created; clean-up deletes only that one, wherever the object moved.
    QString createdPath;
};

TemporaryDir::TemporaryDir(const QString& parentPath, const QString& name)
    : QDir(), d(new TemporaryDirPrivate)
{
    Create(parentPath, name);
}

TemporaryDir::TemporaryDir() : QDir(), d(new TemporaryDirPrivate)
{
    Create(QDir::tempPath(), QUuid::createUuid().toString());
}

TemporaryDir::~TemporaryDir()
{
    CleanUp();
    delete d;
}

void TemporaryDir::Create(const QString& parentPath, const QString& name)
{
    const QString parent = QDir(parentPath).absolutePath();
    const QString created = Internal::MakeUniqueFolder(parent, name, 0700);
    if (created.isEmpty()) {
        setPath(QString());
        return;
    }
    d->createdPath = QDir(parent).absoluteFilePath(created);
    setPath(d->createdPath);
}

void TemporaryDir::AutoRemove(bool autoRemove) { d->autoRemove = autoRemove; }

bool TemporaryDir::AutoRemove() const { return d->autoRemove; }

void TemporaryDir::CleanUp()
{
    if (d->autoRemove && !d->createdPath.isEmpty())
        Dir::DeleteFolder(d->createdPath);
}

QStringList TemporaryDir::Files(const QStringList& nameFilters, bool absolutePaths) const
{
    if (d->createdPath.isEmpty())
        return QStringList();
    const QStringList names = entryList(nameFilters, QDir::Files, QDir::Unsorted);
    if (!absolutePaths)
        return names;
    QStringList paths;
    for (const QString& name : names)
        paths << Dir::CombinePaths(absolutePath(), name);
    return paths;
}

MW_UTILITIES_END

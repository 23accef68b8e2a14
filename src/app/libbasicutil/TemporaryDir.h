// A folder created under a free name that deletes itself, with its content, when the object goes.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QDir>
#include <QString>
#include <QStringList>

MW_UTILITIES_BEGIN

class TemporaryDirPrivate;

class TemporaryDir : public QDir {
public:
    // A folder named after name (or name-1, name-2, ...) in the parent folder.
    TemporaryDir(const QString& parentPath, const QString& name);
    // A folder named after a new random identifier in the system's temporary folder.
    TemporaryDir();
    virtual ~TemporaryDir();

    virtual void AutoRemove(bool autoRemove);
    virtual bool AutoRemove() const;

    // Deletes the folder this object created, when auto-remove is on.
    void CleanUp();
    // Plain, non-hidden files matching the name filters, as names or as absolute paths.
    QStringList Files(const QStringList& nameFilters, bool absolutePaths) const;

private:
    TemporaryDir(const TemporaryDir&) = delete;
    TemporaryDir& operator=(const TemporaryDir&) = delete;
    void Create(const QString& parentPath, const QString& name);

    TemporaryDirPrivate* d;
};

MW_UTILITIES_END

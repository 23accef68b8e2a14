#include "app/libbasicutil/TemporaryDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

void TouchFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
}

mode_t PermissionsOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

} // namespace

TEST(TemporaryDir, LivesAsLongAsTheObject)
{
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("work")));
    QString path;
    {
        TemporaryDir dir(parent.path(), QStringLiteral("work"));
        path = dir.absolutePath();
        EXPECT_EQ(path, parent.path() + QStringLiteral("/work-1"));
        EXPECT_TRUE(dir.exists());
        EXPECT_EQ(PermissionsOf(path), mode_t(0700));
        EXPECT_TRUE(dir.AutoRemove());
        ASSERT_TRUE(dir.mkdir(QStringLiteral("sub")));
        TouchFile(dir.filePath(QStringLiteral("sub/f.png")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(parent.path() + QStringLiteral("/work")));

    {
        TemporaryDir kept(parent.path(), QStringLiteral("kept"));
        kept.AutoRemove(false);
        path = kept.absolutePath();
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(TemporaryDir, DefaultIsARandomFolderInTheTemporaryFolder)
{
    TemporaryDir a, b;
    EXPECT_EQ(QFileInfo(a.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_NE(a.absolutePath(), b.absolutePath());
    EXPECT_TRUE(a.dirName().startsWith(QLatin1Char('{')) && a.dirName().endsWith(QLatin1Char('}')));
    EXPECT_EQ(a.dirName().size(), 38);
}

TEST(TemporaryDir, CleanUpEarlyAndFailedCreation)
{
    QTemporaryDir parent;
    TemporaryDir dir(parent.path(), QStringLiteral("t"));
    const QString path = dir.absolutePath();
    dir.CleanUp();
    EXPECT_FALSE(QFileInfo::exists(path));
    dir.CleanUp();

    // A folder that cannot be created leaves the object without one; its clean-up removes nothing,
    // in particular not the current folder an empty path stands for.
    const QString before = QDir::currentPath();
    QDir::setCurrent(parent.path());
    TouchFile(parent.path() + QStringLiteral("/precious"));
    {
        TemporaryDir failed(parent.path() + QStringLiteral("/missing"), QStringLiteral("t"));
        EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/missing")));
        EXPECT_TRUE(failed.Files({QStringLiteral("*")}, false).isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(parent.path() + QStringLiteral("/precious")));
    QDir::setCurrent(before);
}

TEST(TemporaryDir, CleanUpDeletesOnlyTheFolderItMade)
{
    QTemporaryDir parent;
    TouchFile(parent.path() + QStringLiteral("/sibling"));
    {
        TemporaryDir dir(parent.path(), QStringLiteral("t"));
        ASSERT_TRUE(dir.cdUp());
    }
    EXPECT_TRUE(QFileInfo::exists(parent.path() + QStringLiteral("/sibling")));
    EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/t")));
}

TEST(TemporaryDir, FilesByFilter)
{
    TemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.jpg", ".hidden.png"})
        TouchFile(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("d.png")));
    QStringList names = dir.Files({QStringLiteral("*.png")}, false);
    names.sort();
    EXPECT_EQ(names, QStringList({"a.png", "b.png"}));
    QStringList paths = dir.Files({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, true);
    paths.sort();
    EXPECT_EQ(paths, QStringList({dir.filePath("a.png"), dir.filePath("b.png"), dir.filePath("c.jpg")}));
    // Clean-up leaves hidden entries alone, and with them the folder.
    EXPECT_TRUE(QFile::remove(dir.filePath(QStringLiteral(".hidden.png"))));
}

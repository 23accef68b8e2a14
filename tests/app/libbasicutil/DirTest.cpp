#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/QFilePathValidator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

void Touch(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

struct Sandbox {
    QString At(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }
    QTemporaryDir root;
};

class DirOnDisk : public ::testing::Test, public Sandbox {
protected:
    void MakeTree(const QStringList& folders, const QStringList& files)
    {
        for (const QString& f : folders)
            ASSERT_TRUE(QDir().mkpath(At(f)));
        for (const QString& f : files)
            Touch(At(f));
    }
};

} // namespace

TEST(DirPaths, Joining)
{
    struct Case {
        QStringList parts;
        const char* expected;
    };
    const Case lists[] = {
        {{}, ""},
        {{"", "a", "b"}, "a/b"},
        {{"a", "", "b"}, "a/b"},
        {{"a", "b", ""}, "a/b"},
        {{"/x/", "./y", "../z"}, "/x/z"},
        {{"a//b", "c"}, "a/b/c"},
    };
    for (const Case& c : lists)
        EXPECT_EQ(Dir::CombinePaths(c.parts), QLatin1String(c.expected)) << c.parts.join('|').toStdString();

    const std::tuple<const char*, const char*, const char*> pairs[] = {
        {"/x/y", "/abs/z", "/abs/z"}, {"/x", "../y", "/y"}, {"/x/", "n.txt", "/x/n.txt"}, {"rel", "a/./b", "rel/a/b"}};
    for (const auto& c : pairs)
        EXPECT_EQ(Dir::CombinePaths(QString(std::get<0>(c)), QString(std::get<1>(c))), QLatin1String(std::get<2>(c)));

    EXPECT_EQ(Dir::CombinePaths(QStringLiteral("/x"), QStringLiteral("model"), QStringLiteral("obj")),
              QStringLiteral("/x/model.obj"));
    EXPECT_EQ(Dir::CombinePaths(QStringLiteral("/x"), QStringLiteral("model"), QStringLiteral(".obj")),
              QStringLiteral("/x/model.obj"));
}

TEST(DirPaths, CacheNames)
{
    EXPECT_EQ(Dir::GetProjectDefaultCacheDir(QStringLiteral("/p/job/")), QStringLiteral("/p/job/cache"));
    EXPECT_EQ(Dir::GetCacheImageScaledToHeightDirName(512), QStringLiteral("h512"));
    EXPECT_EQ(Dir::GetCacheImageScaledToWidthDirName(256), QStringLiteral("w256"));
}

TEST_F(DirOnDisk, UniqueFolderTakesTheFirstFreeName)
{
    MakeTree({"job", "job-1", "other"}, {"job-3"});
    QDir parent(root.path());
    const QString created = Dir::CreateFolderWithUniqueName(parent, QStringLiteral("job"));
    EXPECT_EQ(created, At("job-2"));
    EXPECT_EQ(parent.absolutePath(), At("job-2"));
    // A file under a candidate name counts as taken too.
    EXPECT_EQ(Dir::CreateFolderWithUniqueName(root.path(), QStringLiteral("job")), At("job-4"));
    EXPECT_EQ(Dir::CreateFolderWithUniqueName(root.path(), QStringLiteral("fresh")), At("fresh"));

    QDir missing(At("missing"));
    EXPECT_TRUE(Dir::CreateFolderWithUniqueName(missing, QStringLiteral("job")).isEmpty());
    EXPECT_EQ(missing.absolutePath(), At("missing"));
}

TEST_F(DirOnDisk, DeletingATree)
{
    MakeTree({"t/a/b", "t/c"}, {"t/f1", "t/a/f2", "t/a/b/f3"});
    EXPECT_TRUE(Dir::DeleteAllFilesInFolder(QDir(At("t")), false));
    EXPECT_TRUE(QDir(At("t")).exists());
    EXPECT_TRUE(QDir(At("t")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    MakeTree({"u/a"}, {"u/a/f"});
    EXPECT_TRUE(Dir::DeleteFolder(At("u")));
    EXPECT_FALSE(QFileInfo::exists(At("u")));

    EXPECT_FALSE(Dir::DeleteAllFilesInFolder(QDir(At("nothing")), true));
    EXPECT_FALSE(Dir::DeleteFolder(At("nothing")));
}

TEST_F(DirOnDisk, HiddenEntriesAreLeftAndTheFolderStays)
{
    MakeTree({"h/sub"}, {"h/.hidden", "h/sub/visible"});
    EXPECT_FALSE(Dir::DeleteFolder(At("h")));
    EXPECT_TRUE(QFileInfo::exists(At("h/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(At("h/sub")));
}

TEST_F(DirOnDisk, LinksAreRemovedNeverFollowed)
{
    MakeTree({"outside/deep", "tree"}, {"outside/keep", "outside/deep/keep2"});
    ASSERT_TRUE(QFile::link(At("outside"), At("tree/to-folder")));
    ASSERT_TRUE(QFile::link(At("outside/keep"), At("tree/to-file")));
    // Also a link whose target has gone.
    ASSERT_TRUE(QFile::link(At("outside/gone"), At("tree/to-nothing")));
    EXPECT_TRUE(Dir::DeleteFolder(At("tree")));
    EXPECT_FALSE(QFileInfo::exists(At("tree")));
    EXPECT_TRUE(QFileInfo::exists(At("outside/keep")));
    EXPECT_TRUE(QFileInfo::exists(At("outside/deep/keep2")));

    // Nor is a link given as the folder to delete.
    ASSERT_TRUE(QFile::link(At("outside"), At("link-to-outside")));
    EXPECT_FALSE(Dir::DeleteFolder(At("link-to-outside")));
    EXPECT_FALSE(Dir::DeleteAllFilesInFolder(QDir(At("link-to-outside")), true));
    EXPECT_TRUE(QFileInfo::exists(At("outside/deep/keep2")));
}

TEST_F(DirOnDisk, ValidatorAcceptsFilesInExistingFolders)
{
    MakeTree({"exists"}, {});
    QFilePathValidator validator;
    int position = 0;
    QString good = At("exists/new-file.obj");
    QString bad = At("absent/new-file.obj");
    EXPECT_EQ(validator.validate(good, position), QValidator::Acceptable);
    EXPECT_EQ(validator.validate(bad, position), QValidator::Invalid);
    QString unchanged = bad;
    validator.fixup(unchanged);
    EXPECT_EQ(unchanged, bad);
}

namespace {

// Points the system's temporary folder at a folder of the test's own for one case.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const QString& path) : m_saved(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolderOverride()
    {
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

} // namespace

TEST_F(DirOnDisk, DefaultCacheFolderIsCreatedPrivateBelowTheTemporaryFolder)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.1"));
    TemporaryFolderOverride tmp(root.path());
    const QString cache = Dir::GetDefaultCacheDir();
    EXPECT_EQ(cache, At("Quarvel/Quarvel Veskaro/cache/4.2.1"));
    for (const char* level : {"Quarvel", "Quarvel/Quarvel Veskaro", "Quarvel/Quarvel Veskaro/cache",
                              "Quarvel/Quarvel Veskaro/cache/4.2.1"})
        EXPECT_EQ(ModeOf(At(level)), mode_t(0700)) << level;
    // A second call finds its own folders and keeps them.
    EXPECT_EQ(Dir::GetDefaultCacheDir(), cache);
}

// Folders of the fixed path that someone else prepared are refused; a private folder serves instead.
TEST_F(DirOnDisk, DefaultCacheFolderRefusesLinksForeignFoldersAndFiles)
{
    QCoreApplication::setApplicationVersion(QString());
    struct Case {
        const char* label;
        std::function<bool(Sandbox&)> prepare;
    };
    const bool root_user = ::geteuid() == 0;
    const Case cases[] = {
        {"link at the top", [](Sandbox& t) { return QDir().mkpath(t.At("elsewhere")) && QFile::link(t.At("elsewhere"), t.At("Quarvel")); }},
        {"link further down",
         [](Sandbox& t) {
             return QDir().mkpath(t.At("Quarvel/Quarvel Veskaro")) && QDir().mkpath(t.At("elsewhere")) &&
                    QFile::link(t.At("elsewhere"), t.At("Quarvel/Quarvel Veskaro/cache"));
         }},
        {"file in the way", [](Sandbox& t) { Touch(t.At("Quarvel")); return QDir().mkpath(t.At("elsewhere")); }},
        {"folder of another user",
         [root_user](Sandbox& t) {
             if (!root_user)
                 return false;
             return QDir().mkpath(t.At("Quarvel/Quarvel Veskaro")) && QDir().mkpath(t.At("elsewhere")) &&
                    ::chown(QFile::encodeName(t.At("Quarvel/Quarvel Veskaro")).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox fresh;
        if (!c.prepare(fresh)) {
            std::printf("skipped case: %s\n", c.label);
            continue;
        }
        TemporaryFolderOverride tmp(fresh.root.path());
        const QString cache = Dir::GetDefaultCacheDir();
        EXPECT_FALSE(cache.isEmpty());
        EXPECT_FALSE(cache.contains(QStringLiteral("Quarvel Veskaro")));
        EXPECT_TRUE(QFileInfo(cache).isDir());
        EXPECT_EQ(ModeOf(cache), mode_t(0700));
        EXPECT_TRUE(QDir(fresh.At("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

#include "app/libbasicutil/File.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

TEST(FileNames, ExtensionAndSuffix)
{
    const std::tuple<QString, QString, QString> extensions[] = {
        {"/a/b/model.obj", "zvm", "/a/b/model.zvm"},
        {"/a/b/model.obj", ".zvm", "/a/b/model.zvm"},
        {"/a/b/model", "zvm", "/a/b/model.zvm"},
        {"/a/b/scan.tar.gz", "zip", "/a/b/scan.tar.zip"},
        {"/a/b/model.obj", "", "/a/b/model"},
        {"/a.d/model", "obj", "/a.d/model.obj"},
        {QString::fromUtf8("/tmp/Büste 模型.obj"), "zvm", QString::fromUtf8("/tmp/Büste 模型.zvm")},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(File::SetFileExt(std::get<0>(c), std::get<1>(c)), std::get<2>(c)) << std::get<0>(c).toStdString();

    EXPECT_EQ(File::ReplaceFileSuffix(QStringLiteral("/j/scan.tar.gz"), QStringLiteral("zip")),
              QStringLiteral("/j/scan.tar.zip"));
    EXPECT_EQ(File::ReplaceFileSuffix(QStringLiteral("/j/model"), QStringLiteral(".obj")), QStringLiteral("/j/model.obj"));
}

TEST(FileNames, TotalBytes)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    for (const auto& f : {std::make_pair(a, 10), std::make_pair(b, 4096)}) {
        QFile file(f.first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.second, 'z'));
    }
    EXPECT_EQ(File::GetTotalBytes({}), 0);
    EXPECT_EQ(File::GetTotalBytes({a, b, dir.filePath(QStringLiteral("missing")), dir.path()}), 4106);
}

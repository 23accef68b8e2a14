// The transaction file local reconstruction writes is the one the mesh engine reads back.
#include "enginelink/ReconstructTransaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace LocalEngines;

namespace {

// As the application writes it: text in the system's encoding.
bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream(&file) << text;
    return true;
}

} // namespace

TEST(ReconstructTransaction, WhatIsWrittenReadsBackWithTheSameNamesAndQuality)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        QString project;
        int quality;
        QString output;
    };
    const Case cases[] = {
        {QStringLiteral("Vase"), 7, QStringLiteral("tex.obj")},
        {QStringLiteral("Say \"cheese\" & <smile>"), 8, QStringLiteral("tex.obj")},
        {QStringLiteral("l'été"), 9, QStringLiteral("mesh & more.obj")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project.toStdString());
        const QString path = folder.filePath(QStringLiteral("run.zvt"));
        ASSERT_TRUE(WriteText(path, TransactionDocument(c.project, c.quality, c.output)));
        Transaction read;
        QString reason;
        ASSERT_TRUE(ReadTransaction(path, read, &reason)) << reason.toStdString();
        EXPECT_EQ(read.project, c.project);
        EXPECT_EQ(read.input, c.project + QStringLiteral(".tki"));
        EXPECT_EQ(read.output, c.output);
        EXPECT_EQ(read.quality, c.quality);
        EXPECT_TRUE(reason.isEmpty());
    }
}

TEST(ReconstructTransaction, RefusesWhatIsNoTransactionOrLeadsOutOfItsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("run.zvt"));
    const QString deep = QStringLiteral("<a>").repeated(300) + QStringLiteral("</a>").repeated(300);
    struct Case
    {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"another root", QStringLiteral("<PROJECT project=\"Vase\"/>")},
        {"no XML", QStringLiteral("TRANSACTION")},
        {"project with a folder", TransactionDocument(QStringLiteral("a/b"), 7, QStringLiteral("tex.obj"))},
        {"project up a folder", TransactionDocument(QStringLiteral(".."), 7, QStringLiteral("tex.obj"))},
        {"output with a folder", TransactionDocument(QStringLiteral("Vase"), 7, QStringLiteral("..\\tex.obj"))},
        {"nested too deeply", TransactionDocument(QStringLiteral("Vase"), 7, QStringLiteral("tex.obj"))
                                  .replace(QStringLiteral("</TASK>"), deep + QStringLiteral("</TASK>"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteText(path, c.text));
        Transaction read;
        EXPECT_FALSE(ReadTransaction(path, read));
    }

    Transaction read;
    QString reason;
    EXPECT_FALSE(ReadTransaction(folder.filePath(QStringLiteral("missing.zvt")), read, &reason));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_FALSE(ReadTransaction(folder.path(), read, &reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("not a regular file"))) << reason.toStdString();
}

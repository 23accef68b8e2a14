// File names as bytes: every name decodes and encodes to the bytes it had, valid UTF-8 reads as
// text, and with the codec installed a directory lists a name that is not UTF-8, patterns match
// it and the file opens under it.
#include "filenamecodec.h"

#include "app/libbasicutil/File.h"
#include "objects/Util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDecoder>

#include <memory>

namespace Host = Quarvel::Halvestra::Tarnquist::Application::Host;
namespace Utilities = Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

Host::ByteNameCodec& Codec()
{
    // Qt keeps the codecs it is given until it ends.
    static auto* codec = new Host::ByteNameCodec;
    return *codec;
}

} // namespace

TEST(ByteNameCodec, EveryNameComesBackAsItsBytes)
{
    struct Name {
        QByteArray bytes;
        bool text; // valid UTF-8, read as that text
    } const names[] = {
        {"plain.obj", true},
        {"mod\xc3\xa9le.obj", true},          // UTF-8 é
        {"\xf0\x9f\x99\x82.stl", true},       // a four-byte character
        {"mod\xe9le.obj", false},              // Latin-1 é
        {"cut\xe2\x82", false},               // a sequence cut short at the end
        {"\xe2\x82mid", false},               // and inside
        {"over\xc0\xafl", false},             // an overlong form
        {"sur\xed\xa0\x80r", false},          // an encoded surrogate
        {"esc\xef\x9f\xa9" "e", false},        // the UTF-8 form of an escape character itself
        {"high\xf5\xff\x80", false},           // bytes no UTF-8 holds
    };
    for (const Name& entry : names) {
        const QByteArray& name = entry.bytes;
        SCOPED_TRACE(name.toHex().toStdString());
        const QString text = Codec().toUnicode(name);
        EXPECT_EQ(Codec().fromUnicode(text), name);
        // Valid UTF-8 reads as text; anything else as characters of its bytes, text of its own.
        EXPECT_EQ(text == QString::fromUtf8(name), entry.text);
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text);
        // In pieces, split anywhere, as a stream decodes it.
        for (int split = 1; split < name.size(); ++split) {
            std::unique_ptr<QTextDecoder> decoder(Codec().makeDecoder());
            QString pieces = decoder->toUnicode(name.left(split));
            pieces += decoder->toUnicode(name.mid(split));
            // A sequence cut short at the end waits for more, as a stream's decoder does.
            const QByteArray waiting = decoder->hasFailure() ? QByteArray() : name.right(name.size() - Codec().fromUnicode(pieces).size());
            EXPECT_EQ(Codec().fromUnicode(pieces) + waiting, name) << "split at " << split;
            EXPECT_TRUE(name.endsWith(waiting)) << "split at " << split;
        }
    }
    // The file layers' form of a byte (a lone surrogate) is written as that byte.
    const QString wide = QStringLiteral("mod") + QChar(0xDCE9) + QStringLiteral("le");
    EXPECT_EQ(Codec().fromUnicode(wide), QByteArray("mod\xe9le"));
}

TEST(ByteNameCodec, InstalledANameThatIsNotUtf8IsListedMatchedAndOpened)
{
    int argc = 1;
    char name[] = "veskaro_names_test";
    char* argv[] = {name, nullptr};
    const bool installed = Host::InstallByteNameCodec();
    QCoreApplication app(argc, argv);
    if (!installed) GTEST_SKIP() << "the locale's character set is neither UTF-8 nor ASCII";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/mod\xe9le.obj";
    {
        FILE* f = std::fopen(bytes.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("v 0 0 0\n", f);
        std::fclose(f);
    }
    const QStringList listed = QDir(dir.path()).entryList({QStringLiteral("*.obj")}, QDir::Files);
    ASSERT_EQ(listed.size(), 1);
    const QString path = QDir(dir.path()).filePath(listed.first());
    EXPECT_EQ(QFile::encodeName(path), bytes);
    // The file layers take it as its bytes.
    EXPECT_EQ(Zenthor::Objects::Util::PathFromWide(Utilities::File::WidePath(path)), bytes.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("v 0 0 0\n"));
    // The name is valid text: a pattern matches it (as a file dialog's filter does).
    EXPECT_TRUE(QRegularExpression(QRegularExpression::wildcardToRegularExpression(QStringLiteral("mod*.obj")))
                    .match(listed.first())
                    .hasMatch());
    EXPECT_TRUE(file.remove());
}

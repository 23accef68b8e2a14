#include "app/libviewkit/aboutbox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QList<QLabel*> Labels(const AboutBox& box)
{
    return box.ContentWidget()->findChildren<QLabel*>();
}

QLabel* TextLine(const AboutBox& box)
{
    for (QLabel* label : Labels(box))
        if (!label->text().isEmpty())
            return label;
    return nullptr;
}

} // namespace

TEST(AboutBox, VersionBoxShowsLogoVersionAndNotices)
{
    AboutBox box(QStringLiteral("1.0"));
    ASSERT_NE(box.ContentWidget(), nullptr);
    QLabel* line = TextLine(box);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Product Version: 1.0"));
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    ASSERT_EQ(Labels(box).size(), 2);
    QLabel* logo = Labels(box).first();
    const QPixmap picture = logo->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(logo->size(), picture.size());
    EXPECT_EQ(box.ContentWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    auto* text = box.ContentWidget()->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(text->isUndoRedoEnabled());
    EXPECT_GE(text->width(), 600);
    EXPECT_GE(text->height(), 300);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Third-party components")));

    ASSERT_EQ(box.Buttons().size(), 1);
    EXPECT_EQ(box.Buttons()[0]->text(), QStringLiteral("Close"));
    // The dialog is sized around the content at construction.
    EXPECT_GE(box.width(), box.ContentWidget()->width() + 30);
}

TEST(AboutBox, TextLineFileAndLogoChoices)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<b>bold</b> notes");
    file.close();

    AboutBox noLogo(QStringLiteral("Built today"), path, false);
    ASSERT_EQ(Labels(noLogo).size(), 1);
    EXPECT_EQ(Labels(noLogo)[0]->text(), QStringLiteral("Built today"));
    EXPECT_TRUE(Labels(noLogo)[0]->alignment() & Qt::AlignLeft);
    EXPECT_EQ(noLogo.ContentWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // Rich text is recognised.
    EXPECT_EQ(noLogo.ContentWidget()->findChild<QTextEdit*>()->toPlainText(), QStringLiteral("bold notes"));

    // No text, no version: no line between logo and text box; a missing file leaves it empty.
    AboutBox bare(QString(), dir.filePath(QStringLiteral("missing.txt")), true);
    EXPECT_EQ(TextLine(bare), nullptr);
    EXPECT_EQ(Labels(bare).size(), 1);
    EXPECT_TRUE(bare.ContentWidget()->findChild<QTextEdit*>()->toPlainText().isEmpty());

    AboutBox buttons(QStringLiteral("x"), QString(), DialogButtonsCancelOk, {{QString(), QStringLiteral("Later")}});
    ASSERT_EQ(buttons.Buttons().size(), 2);
    EXPECT_EQ(buttons.Buttons()[0]->text(), QStringLiteral("Later"));
}

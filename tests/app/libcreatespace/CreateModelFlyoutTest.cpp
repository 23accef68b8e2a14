// The create-model dialog: name rules, keys of the name field, quality pair, Advanced panel and
// the choice between cloud and local processing.
#include "EngineFixture.h"
#include "WorkflowFixture.h"

#include "app/libcreatespace/createmodelextendeddialog.h"
#include "app/libcreatespace/createmodelflyout.h"
#include "app/libcreatespace/workspaceplugincreate.h"

#include <QComboBox>
#include <QImage>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace WorkflowTest;

namespace {

template <class T>
T* Child(QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class CreateModelFlyoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineFixture::EnsureApplication();
        state = std::make_unique<MainState>(workspace, nullptr);
    }
#ifdef MW_TEST_AIDS
    void TearDown() override { Quarvel::Veskaro::Create::SetApplicationFolder(QString()); }
#endif

    // Runs the dialog, lets the test act once it is shown, and gives back the exec() result.
    int Run(CreateModelFlyout& dialog, const std::function<void()>& act)
    {
        QTimer::singleShot(0, [&] {
            act();
            if (dialog.isVisible()) dialog.reject();
        });
        return dialog.exec();
    }

    WorkspacePluginCreate workspace;
    std::unique_ptr<MainState> state;
};

} // namespace

TEST_F(CreateModelFlyoutTest, NamesAreCheckedOnAcceptance)
{
    struct Case
    {
        QString name;
        bool accepted;
        QString errorTitle;
    };
    const QString tooLong = QString(256, QChar('a'));
    const QList<Case> cases{{"scan_01-a", true, ""},
                            {tooLong, true, ""},
                            {"My Vase", false, "Model name is not valid."},
                            {QString::fromUtf8("Caf\xc3\xa9"), false, "Model name is not valid."},
                            {QString::fromUtf8("\xe6\xa8\xa1\xe5\x9e\x8b"), false, "Model name is not valid."},
                            {"", false, "I cannot imagine a model without a name!"}};
    for (const Case& c : cases) {
        Dialogs dialogs;
        CreateModelFlyout dialog(*state, nullptr);
        const int result = Run(dialog, [&] {
            Child<QLineEdit>(dialog, "modelname_lineedit")->setText(c.name);
            Child<QPushButton>(dialog, "create_model_button")->click();
        });
        EXPECT_EQ(result == QDialog::Accepted, c.accepted) << c.name.toStdString();
        if (c.accepted) {
            EXPECT_EQ(dialog.ModelName(), c.name);
            EXPECT_TRUE(Child<QLineEdit>(dialog, "modelname_lineedit")->text().isEmpty());
            EXPECT_TRUE(dialogs.titles.isEmpty());
        } else {
            ASSERT_EQ(dialogs.titles.size(), 1) << c.name.toStdString();
            EXPECT_EQ(dialogs.titles.first(), c.errorTitle);
            EXPECT_TRUE(dialog.ModelName().isEmpty());
            EXPECT_EQ(Child<QLineEdit>(dialog, "modelname_lineedit")->text(), c.name);
        }
    }
}

TEST_F(CreateModelFlyoutTest, RefusedNameShowsTheRuleAndKeepsTheLastAcceptedName)
{
    Dialogs dialogs;
    CreateModelFlyout dialog(*state, nullptr);
    ASSERT_EQ(Run(dialog, [&] {
                  Child<QLineEdit>(dialog, "modelname_lineedit")->setText("Vase");
                  Child<QPushButton>(dialog, "create_model_button")->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(Run(dialog, [&] {
                  Child<QLineEdit>(dialog, "modelname_lineedit")->setText("a b");
                  Child<QPushButton>(dialog, "create_model_button")->click();
              }),
              QDialog::Rejected);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first(), CreateModelFlyout::AllowedCharacters());
    EXPECT_TRUE(dialogs.messages.first().contains("underscore"));
    EXPECT_EQ(dialog.ModelName(), "Vase");
}

TEST_F(CreateModelFlyoutTest, NameFieldTakesOnlyTheAllowedKeys)
{
    CreateModelFlyout dialog(*state, nullptr);
    dialog.show();
    QLineEdit* field = Child<QLineEdit>(dialog, "modelname_lineedit");
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text; // what the keyboard would produce
        QString typed;
    };
    const QList<Case> cases{{Qt::Key_1, Qt::ShiftModifier, "!", ""},   {Qt::Key_1, Qt::KeypadModifier, "1", "1"},
                            {Qt::Key_A, Qt::ShiftModifier, "A", "A"},  {Qt::Key_A, Qt::NoModifier, "a", "a"},
                            {Qt::Key_Minus, Qt::NoModifier, "-", "-"}, {Qt::Key_Underscore, Qt::ShiftModifier, "_", "_"},
                            {Qt::Key_Space, Qt::NoModifier, " ", ""},  {Qt::Key_A, Qt::ControlModifier, "a", ""},
                            {Qt::Key_7, Qt::AltModifier, "7", ""},     {Qt::Key_Period, Qt::NoModifier, ".", ""}};
    for (const Case& c : cases) {
        field->clear();
        QTest::sendKeyEvent(QTest::Click, field, c.key, c.text, c.modifiers);
        EXPECT_EQ(field->text(), c.typed) << int(c.key) << " " << int(c.modifiers);
    }
    // Return in the field beeps and leaves the dialog open.
    field->setText("Vase");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(field->text(), "Vase");
    dialog.reject();
}

TEST_F(CreateModelFlyoutTest, ReturnOnTheDialogValidatesTheName)
{
    Dialogs dialogs;
    CreateModelFlyout dialog(*state, nullptr);
    const int result = Run(dialog, [&] {
        EXPECT_FALSE(Child<QLineEdit>(dialog, "modelname_lineedit")->hasFocus());
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(dialogs.titles.size(), 1);
    EXPECT_EQ(dialogs.titles.first(), "I cannot imagine a model without a name!");
}

TEST_F(CreateModelFlyoutTest, QualityOptionsAndAdvancedPanel)
{
    CreateModelFlyout dialog(*state, nullptr);
    using Q = MeshCreationTask::CreationParameters;
    Q::EMeshQuality quality = Q::EMeshQuality_Standard;
    bool crop = false, texture = true;
    dialog.GetSettings(quality, crop, texture);
    EXPECT_EQ(quality, Q::EMeshQuality_Best);
    EXPECT_TRUE(crop);
    EXPECT_FALSE(texture);

    Child<QPushButton>(dialog, "draft_button")->click();
    Child<QPushButton>(dialog, "draft_button")->click();
    EXPECT_TRUE(Child<QPushButton>(dialog, "draft_button")->isChecked());
    EXPECT_FALSE(Child<QPushButton>(dialog, "best_button")->isChecked());
    dialog.GetSettings(quality, crop, texture);
    EXPECT_EQ(quality, Q::EMeshQuality_Draft);
    Child<QPushButton>(dialog, "best_button")->click();
    dialog.GetSettings(quality, crop, texture);
    EXPECT_EQ(quality, Q::EMeshQuality_Best);
    EXPECT_FALSE(Child<QPushButton>(dialog, "draft_button")->isChecked());

    auto* extended = Child<CreateModelExtendedDialog>(dialog, "extendedWidget");
    Child<QComboBox>(*extended, "smartCropComboBox")->setCurrentIndex(1);
    Child<QComboBox>(*extended, "smartTextureComboBox")->setCurrentIndex(0);
    dialog.GetSettings(quality, crop, texture);
    EXPECT_FALSE(crop);
    EXPECT_TRUE(texture);

    dialog.show();
    const int collapsed = dialog.height();
    EXPECT_EQ(extended->height(), 0);
    Child<QPushButton>(dialog, "advanced_button")->click();
    EXPECT_GT(extended->height(), 0);
    EXPECT_GT(dialog.height(), collapsed);
    Child<QPushButton>(dialog, "advanced_button")->click();
    EXPECT_EQ(extended->height(), 0);
    Child<QPushButton>(dialog, "advanced_button")->click();
    Child<QPushButton>(dialog, "advanced_button")->click();
    EXPECT_EQ(dialog.height(), collapsed);
    dialog.reject();
}

// The chosen quality stands out in colour from the other one and from a disabled button, which
// are grey: most of the chosen button's pixels are tinted.
TEST_F(CreateModelFlyoutTest, TheChosenQualityLooksChosenNotDisabled)
{
    CreateModelFlyout dialog(*state, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto tinted = [](QWidget* button) {
        const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                count += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 30;
            }
        return double(count) / (picture.width() * picture.height());
    };
    auto* draft = Child<QPushButton>(dialog, "draft_button");
    auto* best = Child<QPushButton>(dialog, "best_button");
    ASSERT_TRUE(best->isChecked());
    EXPECT_GT(tinted(best), 0.5) << "the chosen button looks grey";
    EXPECT_LT(tinted(draft), 0.25);
    draft->click();
    EXPECT_GT(tinted(draft), 0.5);
    EXPECT_LT(tinted(best), 0.25);
    draft->setEnabled(false);
    best->setEnabled(false);
    EXPECT_LT(tinted(best), 0.25) << "a disabled button is grey";
    dialog.reject();
}

#ifdef MW_TEST_AIDS
TEST_F(CreateModelFlyoutTest, ProcessingButtonsFollowTheLocalEngines)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    Quarvel::Veskaro::Create::SetApplicationFolder(app.path());
    {
        CreateModelFlyout dialog(*state, nullptr);
        dialog.show();
        EXPECT_FALSE(Child<QFrame>(dialog, "local_reconstruct_frame")->isVisible());
        EXPECT_EQ(Child<QPushButton>(dialog, "create_model_button")->text(), "Start");
        dialog.reject();
    }
    for (const QString& path : {QString("plintra/PlintraBatch.exe"), QString("plintra/Mesh-bin/zvEngine.exe"),
                                QString("ZvmConverter.exe")})
        ASSERT_TRUE(EngineFixture::InstallFake(app.filePath(path), QJsonObject()));
    CreateModelFlyout dialog(*state, nullptr);
    EXPECT_EQ(Child<QPushButton>(dialog, "create_model_button")->text(), "Cloud");
    ASSERT_EQ(Run(dialog, [&] {
                  EXPECT_TRUE(Child<QFrame>(dialog, "local_reconstruct_frame")->isVisible());
                  Child<QLineEdit>(dialog, "modelname_lineedit")->setText("Vase");
                  Child<QPushButton>(dialog, "local_reconstruct_button")->click();
              }),
              QDialog::Accepted);
    EXPECT_TRUE(dialog.IsLocalReconstruct());
    ASSERT_EQ(Run(dialog, [&] {
                  Child<QLineEdit>(dialog, "modelname_lineedit")->setText("Vase2");
                  Child<QPushButton>(dialog, "create_model_button")->click();
              }),
              QDialog::Accepted);
    EXPECT_FALSE(dialog.IsLocalReconstruct());
}
#endif // MW_TEST_AIDS

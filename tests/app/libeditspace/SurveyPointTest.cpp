// Survey points on the workspace's canvas: the point dialog, labels of clicked points, edits,
// deletion and the refusal of a label another point holds, alignment and moved markers.
#include "ToolCommandsFixture.h"

#include "app/libeditspace/surveypointcommand.h"
#include "app/libmanipkit/SurveyPointWidget.h"
#include "app/libuiframe/flyoutbase.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

// The survey dialog is answered through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS

namespace EditSpaceTest {

namespace {

using Vec3 = Zenthor::Objects::Vector3<float>;

QLineEdit* Line(QWidget* w, const char* name)
{
    return w->findChild<QLineEdit*>(QString::fromLatin1(name));
}

Zenthor::Objects::SurveyPoint Point(const std::wstring& label, bool& found)
{
    Zenthor::Objects::SurveyPoint p{std::wstring(), Vec3()};
    found = MainModel() && MainModel()->GetSurveyPoint(label, p);
    return p;
}

struct SurveyFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    EW::SurveyPointCommand* command = nullptr;
    void SetUp() override
    {
        ShowWorkspace();
        ResetModel();
        command = qobject_cast<EW::SurveyPointCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotSurveyPoint));
        ASSERT_NE(command, nullptr);
        command->action()->trigger();
        ASSERT_TRUE(command->isActive());
    }
    void TearDown() override
    {
        EW::SurveyPointCommand::SetDialogRunner({});
        if (command && command->isActive())
            command->onFinalize();
        ResetModel();
    }
};

} // namespace

TEST(SurveyPointDialogForm, CoordinatesWithFourDecimalsNonNumbersAsZeroAndReset)
{
    EW::SurveyPointDialog dialog;
    dialog.setRefCoordinate(Vec3(1.5f, -2.25f, 1000.0f));
    EXPECT_EQ(Line(&dialog, "x_Line")->text(), QStringLiteral("1.5000"));
    EXPECT_EQ(Line(&dialog, "y_Line")->text(), QStringLiteral("-2.2500"));
    EXPECT_EQ(Line(&dialog, "z_Line")->text(), QStringLiteral("1000.0000"));
    Line(&dialog, "x_Line")->setText(QStringLiteral("abc"));
    Line(&dialog, "y_Line")->setText(QString());
    Line(&dialog, "z_Line")->setText(QStringLiteral("7.5"));
    const Vec3 typed = dialog.getRefCoordinate();
    EXPECT_EQ(typed.x, 0.0f);
    EXPECT_EQ(typed.y, 0.0f);
    EXPECT_EQ(typed.z, 7.5f);
    dialog.onResetValues();
    EXPECT_EQ(Line(&dialog, "x_Line")->text(), QStringLiteral("1.5000"));
    dialog.setLabel(L"Corner");
    EXPECT_EQ(dialog.getLabel(), L"Corner");
    EXPECT_FALSE(dialog.removalFlag());
    dialog.RemoveButton()->click();
    EXPECT_TRUE(dialog.removalFlag());
    EXPECT_EQ(dialog.ApplyButton()->text(), QStringLiteral("Apply"));
}

TEST_F(SurveyFixture, CommandTextsAndClickedPointLabelsThatSkipHeldLabels)
{
    EXPECT_EQ(command->objectName(), QStringLiteral("surveypointflyout"));
    EXPECT_EQ(command->action()->text(), QStringLiteral("Coordinate points"));
    EXPECT_EQ(command->action()->toolTip(), QStringLiteral("Coordinate points"));
    EXPECT_TRUE(w.iconNames.values().contains(QStringLiteral("ap_coordinates")));

    const int start = command->counter();
    const std::wstring first = command->addPointAt(Vec3(2, 3, 7), Vec3(0, 0, 1));
    EXPECT_EQ(first, L"Point " + std::to_wstring(start + 1));
    bool found = false;
    const auto p = Point(first, found);
    ASSERT_TRUE(found);
    EXPECT_FALSE(p.hasReferenceCoordinate());
    EXPECT_FLOAT_EQ(p.getUnitlessCoordinate().x, 2.0f);
    EXPECT_FLOAT_EQ(p.getUnitlessCoordinate().z, 7.0f);
    EXPECT_EQ(command->markers().count(first), 1u);

    // A label the model already holds (in any case) is passed over.
    ASSERT_TRUE(MainModel()->AddSurveyPoint({L"POINT " + std::to_wstring(start + 2), Vec3(1, 1, 1)}));
    EXPECT_EQ(command->addPointAt(Vec3(3, 3, 7), Vec3(0, 0, 1)), L"Point " + std::to_wstring(start + 3));

    // The counter survives the end of the command.
    command->onFinalize();
    command->action()->trigger();
    EXPECT_EQ(command->nextPointLabel(), L"Point " + std::to_wstring(start + 4));
}

TEST_F(SurveyFixture, DialogApplyStoresTheReferenceDeleteRemovesCloseKeeps)
{
    const std::wstring label = command->addPointAt(Vec3(2, 3, 7), Vec3(0, 0, 1));
    QStringList opened;
    EW::SurveyPointCommand::SetDialogRunner([&](QDialog&, EW::SurveyPointDialog& dialog) {
        opened << QString::fromStdWString(dialog.getLabel()) + " " + Line(&dialog, "x_Line")->text() + " "
                + Line(&dialog, "y_Line")->text() + " " + Line(&dialog, "z_Line")->text();
        dialog.setLabel(L"Corner");
        Line(&dialog, "x_Line")->setText(QStringLiteral("100"));
        Line(&dialog, "y_Line")->setText(QStringLiteral("200"));
        Line(&dialog, "z_Line")->setText(QStringLiteral("x"));
        return int(QDialog::Accepted);
    });
    command->onSurveyPointChanged(label, QPoint(10, 10));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QString::fromStdWString(label) + " 2.0000 3.0000 7.0000");
    bool found = false;
    Point(label, found);
    EXPECT_FALSE(found);
    auto corner = Point(L"Corner", found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(corner.hasReferenceCoordinate());
    EXPECT_FLOAT_EQ(corner.getReferenceCoordinate().x, 100.0f);
    EXPECT_FLOAT_EQ(corner.getReferenceCoordinate().z, 0.0f);
    EXPECT_FLOAT_EQ(corner.getUnitlessCoordinate().y, 3.0f);
    ASSERT_EQ(command->markers().count(L"Corner"), 1u);
    EXPECT_EQ(command->markers().at(L"Corner")->getLabel(), L"Corner");

    // Opened again, the point shows its reference; closing changes nothing.
    EW::SurveyPointCommand::SetDialogRunner([&](QDialog&, EW::SurveyPointDialog& dialog) {
        opened << Line(&dialog, "x_Line")->text();
        return int(QDialog::Rejected);
    });
    command->onSurveyPointChanged(L"Corner", QPoint());
    EXPECT_EQ(opened.value(1), QStringLiteral("100.0000"));
    Point(L"Corner", found);
    EXPECT_TRUE(found);

    // Delete rejects with the removal flag: point and marker go.
    EW::SurveyPointCommand::SetDialogRunner([](QDialog&, EW::SurveyPointDialog& dialog) {
        dialog.RemoveButton()->click();
        return int(QDialog::Rejected);
    });
    command->onSurveyPointChanged(L"Corner", QPoint());
    Point(L"Corner", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(command->markers().count(L"Corner"), 0u);
    // An unknown label opens nothing.
    int runs = 0;
    EW::SurveyPointCommand::SetDialogRunner([&](QDialog&, EW::SurveyPointDialog&) { return ++runs, 1; });
    command->onSurveyPointChanged(L"nobody", QPoint());
    EXPECT_EQ(runs, 0);
}

TEST_F(SurveyFixture, ALabelAnotherPointHoldsIsRefusedAndThePointStays)
{
    const std::wstring a = command->addPointAt(Vec3(2, 3, 7), Vec3(0, 0, 1));
    const std::wstring b = command->addPointAt(Vec3(4, 3, 7), Vec3(0, 0, 1));
    std::wstring lower = a;
    lower[0] = L'p';
    EXPECT_FALSE(command->applyPointEdit(b, lower, Vec3(1, 2, 3)));
    bool found = false;
    const auto kept = Point(b, found);
    ASSERT_TRUE(found);
    EXPECT_FALSE(kept.hasReferenceCoordinate());
    EXPECT_EQ(command->markers().count(b), 1u);
    EXPECT_FALSE(command->applyPointEdit(b, L"", Vec3(1, 2, 3)));
    // Its own label in another case is its own.
    std::wstring own = b;
    own[0] = L'p';
    EXPECT_TRUE(command->applyPointEdit(b, own, Vec3(1, 2, 3)));
    Point(own, found);
    EXPECT_TRUE(found);
}

TEST_F(SurveyFixture, ApplyAlignsOnlyWithThreeReferencesAndMovedMarkersAreWrittenBack)
{
    const std::wstring labels[] = {command->addPointAt(Vec3(1, 1, 1), Vec3(0, 0, 1)),
                                   command->addPointAt(Vec3(7, 1, 1), Vec3(0, 0, 1)),
                                   command->addPointAt(Vec3(1, 7, 1), Vec3(0, 0, 1))};
    const Vec3 refs[] = {Vec3(10, 10, 10), Vec3(22, 10, 10), Vec3(10, 22, 10)};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(command->applyPointEdit(labels[i], labels[i], refs[i]));
    EXPECT_FALSE(command->onExecute(false)) << "two references do not align";
    EXPECT_TRUE(MainModel()->WorldMatrix()->Matrix().IsIdentity());
    ASSERT_TRUE(command->applyPointEdit(labels[2], labels[2], refs[2]));
    EXPECT_TRUE(command->onExecute(false));
    const auto& marker = command->markers().at(labels[1]);
    EXPECT_NEAR(marker->getPosition().x, 22.0f, 1e-3);
    EXPECT_NEAR(marker->getPosition().y, 10.0f, 1e-3);
    EXPECT_TRUE(command->isActive()) << "the flyout stays open";

    // A dragged marker moves the stored coordinate; the reference stays.
    const KVX::vec3<float> p = marker->getPosition();
    marker->setPosition(KVX::vec3<float>(p.x, p.y + 2.0f, p.z));
    command->onFinalize();
    bool found = false;
    const auto moved = Point(labels[1], found);
    ASSERT_TRUE(found);
    EXPECT_NEAR(moved.getUnitlessCoordinate().x, 7.0f, 1e-3);
    EXPECT_NEAR(moved.getUnitlessCoordinate().y, 2.0f, 1e-3);
    EXPECT_TRUE(moved.hasReferenceCoordinate());
    EXPECT_FLOAT_EQ(moved.getReferenceCoordinate().x, 22.0f);
    EXPECT_TRUE(command->markers().empty());
}

} // namespace EditSpaceTest

namespace EditSpaceTest {

TEST_F(SurveyFixture, ClicksOffTheMeshOrWithOtherButtonsAreLeftToTheCanvas)
{
    const size_t points = MainModel()->GetSurveyPoints().size();
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_FALSE(command->mousePressEvent(&right));
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(-500, -500), QPointF(-500, -500), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(command->mousePressEvent(&outside));
    EXPECT_EQ(MainModel()->GetSurveyPoints().size(), points);
}

} // namespace EditSpaceTest

#endif // MW_TEST_AIDS

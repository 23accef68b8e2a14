// The export flyout's option panels: decimation to a face count (with and without an edit
// canvas), Y up, the quad retopology's count and uniformity, the picture size and mode
// shortcuts, and the texture modes and map rules.
#include "ExportPanelsFixture.h"

#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/exportrenderpanels.h"
#include "app/libviewkit/exportparameters.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

template <class T>
T* child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

bool isRed(QLineEdit* edit) { return edit->styleSheet() == "QLineEdit { color: red }; "; }
bool isBlack(QLineEdit* edit) { return edit->styleSheet() == "QLineEdit { color: black }; "; }

} // namespace

TEST(DecimationPanel, WithoutAnEditCanvasNothingIsRemoved)
{
    EW::ExportDecimationFlyout panel;
    panel.show();
    auto* slider = child<QSlider>(panel, "DecimationSlider");
    auto* field = child<QLineEdit>(panel, "lineeditFaceCount");
    EXPECT_EQ(slider->maximum(), 99);
    EXPECT_EQ(slider->value(), 99);
    EXPECT_EQ(child<QLabel>(panel, "labelDecimationValue")->text(), "0%");
    EXPECT_EQ(field->text(), "0");
    // A total of 0: a typed count colours the field but moves nothing.
    field->setText("5000");
    EXPECT_EQ(slider->value(), 99);
    EXPECT_TRUE(isRed(field));
    EXPECT_EQ(panel.getDecimationLevel(), (std::pair<qint64, double>(0, 0.0)));
    EXPECT_EQ(panel.getDecimationPolygonCount(), 5000);
}

TEST_F(ExportPanelsFixture, DecimationPanelFollowsSliderAndTypedCounts)
{
    ASSERT_TRUE(activateCanvasWithTriangles(1500000));
    EW::ExportDecimationFlyout panel;
    panel.show();
    auto* slider = child<QSlider>(panel, "DecimationSlider");
    auto* field = child<QLineEdit>(panel, "lineeditFaceCount");
    auto* percent = child<QLabel>(panel, "labelDecimationValue");
    EXPECT_EQ(child<QLabel>(panel, "labelTotalFaces")->text(), "(1 to 1.5M)");
    EXPECT_EQ(percent->text(), "0%");
    EXPECT_EQ(field->text(), "1,500,000");
    EXPECT_EQ(panel.getDecimationLevel().second, 0.0);

    slider->setValue(49);
    EXPECT_EQ(percent->text(), "50%");
    EXPECT_EQ(field->text(), "750,000");
    EXPECT_DOUBLE_EQ(panel.getDecimationLevel().second, 0.5);

    const struct {
        const char* typed;
        int slider;
        bool red;
        double fraction;
    } cases[] = {
        {"375,000", 24, false, 0.75},
        {"5000", 0, true, 1495000.0 / 1500000.0},
        {"14999", 0, false, 1485001.0 / 1500000.0},
        {"14998", 0, true, 1485002.0 / 1500000.0},
        {"3,000,000", 99, true, 0.0},
        // Nothing or zero removes nothing and stays red.
        {"", 0, true, 0.0},
        {"0", 0, true, 0.0},
        {"many", 0, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        slider->setValue(99);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        field->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(slider->value(), c.slider);
        EXPECT_EQ(isRed(field), c.red);
        EXPECT_EQ(isBlack(field), !c.red);
        EXPECT_NEAR(panel.getDecimationLevel().second, c.fraction, 1e-9);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed)) << "the typed count stays";
    }
    EXPECT_NEAR(1495000.0 / 1500000.0, 0.9967, 1e-4);

    // After an out-of-range count the next slider move sets the count again.
    field->setText("3,000,000");
    slider->setValue(89);
    EXPECT_EQ(field->text(), "1,350,000");
}

TEST_F(ExportPanelsFixture, DecimationPanelWithoutSeparator)
{
    ASSERT_TRUE(activateCanvasWithTriangles(20000));
    EW::ExportDecimationFlyout panel;
    panel.show();
    const int before = panel.sizeHint().height();
    panel.RemoveTopSeparatorLine();
    EXPECT_FALSE(child<QFrame>(panel, "line")->isVisible());
    EXPECT_LE(panel.sizeHint().height(), before - 12);
    panel.Update();
    EXPECT_EQ(child<QLineEdit>(panel, "lineeditFaceCount")->text(), "20,000");
}

TEST(FlipUpAxisPanel, CheckBoxIsTheAnswerAndKeepsItsState)
{
    EW::ExportFlipUpAxis panel;
    auto* box = child<QCheckBox>(panel, "checkBox");
    EXPECT_EQ(box->text(), "Export as Y-Up");
    EXPECT_EQ(box->toolTip(), "Make the model upright in the Y-Axis. (Default is Z-Axis)");
    EXPECT_FALSE(panel.ForceYUp());
    box->setChecked(true);
    panel.hide();
    panel.show();
    EXPECT_TRUE(panel.ForceYUp());
}

TEST(QuadPanel, CountAndUniformityReachTheRecord)
{
    EW::ExportOBJQuadFlyout panel;
    auto* count = child<QLineEdit>(panel, "target_face_count");
    auto* slider = child<QSlider>(panel, "face_uniformity_slider");
    auto* shown = child<QLabel>(panel, "target_face_uniformity");
    EXPECT_EQ(count->text(), "2000");
    EXPECT_EQ(shown->text(), "1.00");
    VK::OBJQuadExportParameters record;
    record.TargetFaceCount = 0;
    panel.getParameters(record);
    EXPECT_EQ(record.TargetFaceCount, 2000);
    EXPECT_FLOAT_EQ(record.TargetFaceUniformity, 1.0f);

    slider->setValue(37);
    EXPECT_EQ(shown->text(), "0.37");
    panel.getParameters(record);
    EXPECT_FLOAT_EQ(record.TargetFaceUniformity, 0.37f);

    // The field takes integers from 1 to 8000 only; an empty field hands over 0.
    count->clear();
    QTest::keyClicks(count, "25x0");
    EXPECT_EQ(count->text(), "250");
    EXPECT_TRUE(count->hasAcceptableInput());
    count->setText("9000");
    EXPECT_FALSE(count->hasAcceptableInput());
    count->clear();
    panel.getParameters(record);
    EXPECT_EQ(record.TargetFaceCount, 0);
}

TEST(PicturePanel, SizeListAndModeButtonsBoundToTheCanvasActions)
{
    QActionGroup modes(nullptr);
    const char* names[] = {"solid", "solid wire", "textured", "textured wire", "x-ray"};
    for (const char* name : names)
        modes.addAction(name)->setCheckable(true);
    QAction projection("ortho", nullptr);
    EW::ExportPNGFlyout panel(&modes, &projection);

    VK::PNGExportParameters record;
    record.MaxImageSize = 1;
    panel.getParameters(record);
    EXPECT_EQ(record.MaxImageSize, 4096);
    auto* sizes = child<QComboBox>(panel, "image_size_combo");
    for (int size : {8192, 1024, 2048}) {
        sizes->setCurrentIndex(sizes->findData(size));
        panel.getParameters(record);
        EXPECT_EQ(record.MaxImageSize, size);
    }

    const struct {
        const char* button;
        int action;
    } bound[] = {{"solid_button", 0}, {"solid_wireframe_button", 1}, {"texture_button", 2},
                 {"texture_wireframe_button", 3}, {"xray_button", 4}};
    for (const auto& b : bound) {
        SCOPED_TRACE(b.button);
        auto* button = child<QToolButton>(panel, b.button);
        EXPECT_EQ(button->defaultAction(), modes.actions()[b.action]);
        button->click();
        EXPECT_TRUE(modes.actions()[b.action]->isChecked()) << "the button drives the canvas's action";
    }
    EXPECT_EQ(child<QToolButton>(panel, "ortho_button")->defaultAction(), &projection);

    // Missing actions leave buttons unbound; no projection hides its button.
    QActionGroup two(nullptr);
    two.addAction("solid");
    two.addAction("solid wire");
    EW::ExportPNGFlyout partial(&two, nullptr);
    partial.show();
    EXPECT_EQ(child<QToolButton>(partial, "solid_wireframe_button")->defaultAction(), two.actions()[1]);
    EXPECT_EQ(child<QToolButton>(partial, "texture_button")->defaultAction(), nullptr);
    EXPECT_FALSE(child<QToolButton>(partial, "ortho_button")->isVisible());
}

TEST(TexturePanel, ModesDecideWhatTheRecordCarries)
{
    EW::ExportTextureFlyout panel;
    auto* mode = child<QComboBox>(panel, "TextureModeComboBox");
    auto* size = child<QComboBox>(panel, "TextureSizeComboBox");
    auto* frame = child<QFrame>(panel, "ContentFrame");
    auto* diffuse = child<QCheckBox>(panel, "DiffuseColorMapCheckBox");
    auto* normal = child<QCheckBox>(panel, "NormalMapCheckBox");
    EXPECT_EQ(size->currentText(), "1024x1024");
    EXPECT_TRUE(diffuse->isChecked());
    EXPECT_TRUE(panel.PreserveTextures());

    const struct {
        int mode;
        const char* size;
        bool normal;
        bool enabled, diffuseFlag, normalFlag, maxFlag, none, preserve;
        int width, height;
    } cases[] = {
        {0, "2048x2048", true, false, false, false, false, false, true, 1024, 1024},
        {1, "2048x2048", true, false, false, false, false, true, false, 1024, 1024},
        {2, "2048x2048", true, true, true, true, false, false, false, 2048, 2048},
        {2, "Max Resolution", false, true, true, false, true, false, false, 8192, 8192},
        {2, "512x512", false, true, true, false, false, false, false, 512, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.size);
        mode->setCurrentIndex(c.mode);
        size->setCurrentText(c.size);
        normal->setChecked(c.normal);
        EXPECT_EQ(frame->isEnabled(), c.enabled);
        EXPECT_EQ(size->isEnabled(), c.enabled);
        VK::ExportParameters record;
        panel.GetParameters(record);
        EXPECT_EQ(record.DiffuseMap, c.diffuseFlag);
        EXPECT_EQ(record.NormalMap, c.normalFlag);
        EXPECT_EQ(record.MaxTextureResolution, c.maxFlag);
        EXPECT_EQ(record.NoTextures, c.none);
        EXPECT_EQ(record.PreserveTextures, c.preserve);
        EXPECT_EQ(record.TextureWidth, c.width);
        EXPECT_EQ(record.TextureHeight, c.height);
        EXPECT_EQ(panel.NoTextures(), c.mode == 1);
        EXPECT_EQ(panel.PreserveTextures(), c.mode == 0);
    }
}

TEST(TexturePanel, AtLeastOneMapStaysAskedFor)
{
    EW::ExportTextureFlyout panel;
    panel.show();
    child<QComboBox>(panel, "TextureModeComboBox")->setCurrentIndex(2);
    auto* diffuse = child<QCheckBox>(panel, "DiffuseColorMapCheckBox");
    auto* ao = child<QCheckBox>(panel, "AOMapCheckBox");
    auto* luminance = child<QCheckBox>(panel, "LumNormMapCheckBox");
    auto* normal = child<QCheckBox>(panel, "NormalMapCheckBox");
    diffuse->click();
    EXPECT_TRUE(diffuse->isChecked()) << "unchecking the last map checks the diffuse map again";
    normal->click();
    diffuse->click();
    EXPECT_FALSE(diffuse->isChecked());
    EXPECT_TRUE(normal->isChecked());
    // The luminance map asks for the diffuse and ambient-occlusion maps.
    luminance->click();
    EXPECT_TRUE(diffuse->isChecked());
    EXPECT_TRUE(ao->isChecked());

    panel.SetEnableDiffuseMapOnly(false);
    EXPECT_FALSE(diffuse->isEnabled());
    EXPECT_FALSE(normal->isChecked());
    EXPECT_FALSE(ao->isChecked());
    EXPECT_TRUE(normal->isEnabled());
    panel.SetEnableDiffuseMapOnly(true);
    EXPECT_TRUE(diffuse->isEnabled());
    EXPECT_FALSE(normal->isEnabled());
}

TEST_F(ExportPanelsFixture, TexturePanelOnAnUntexturedModelLeavesTexturesOut)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    EW::ExportTextureFlyout panel;
    panel.SetEnableDiffuseMapOnly(false);
    panel.show();
    EXPECT_EQ(child<QComboBox>(panel, "TextureModeComboBox")->currentIndex(), 1);
    EXPECT_FALSE(child<QCheckBox>(panel, "DiffuseColorMapCheckBox")->isChecked());
    // Enabled itself; its frame stays disabled outside "Rebake textures".
    EXPECT_FALSE(child<QCheckBox>(panel, "DiffuseColorMapCheckBox")->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(child<QFrame>(panel, "ContentFrame")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(panel, "LumNormMapCheckBox")->isVisible());
    VK::ExportParameters record;
    panel.GetParameters(record);
    EXPECT_FALSE(record.DiffuseMap || record.NormalMap || record.DisplacementMap || record.AmbientOcclusionMap ||
                 record.LuminanceNormalizedMap || record.MaxTextureResolution);
    EXPECT_TRUE(record.NoTextures);
    EXPECT_FALSE(record.PreserveTextures);

    // Keeping textures is the choice after a format change; untextured otherwise means none.
    panel.SetPreserveTextures(true);
    EXPECT_TRUE(panel.PreserveTextures());
    panel.SetPreserveTextures(false);
    EXPECT_TRUE(panel.NoTextures());
}

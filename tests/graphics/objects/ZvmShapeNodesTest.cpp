// Shapes: defaults, world-size setters under the node's scale and their guards, the
// plane's axes, and pictures on the plane.
#include "common/ZVImage.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using vec3 = KVX::vec3<float>;

TEST_F(OnNullDeviceNodes, ConeAndCylinderSizesAreWorldSizes)
{
    AutoPtr<ZvmConeNode> cone = made<ZvmConeNode>();
    EXPECT_NEAR(cone->getRadius(), 1, 1e-5);
    EXPECT_NEAR(cone->getHeight(), 1, 1e-5);
    expectVec(cone->getHeightDirection(), 0, 0, 1);
    auto* drawn = InterfaceCast<KVX::Graphics::ConeNode<float>>(cone->renderNode());
    ASSERT_TRUE(drawn && drawn->Model());
    EXPECT_EQ(std::wstring(cone->ClassName()), L"ZvmConeNode");

    cone->scaleBy(3);
    cone->setRadius(2);
    EXPECT_NEAR(drawn->Model()->Radius(), 2.0f / 3, 1e-5);
    EXPECT_NEAR(cone->getRadius(), 2, 1e-5);
    cone->setHeight(6);
    EXPECT_NEAR(drawn->Model()->Height(), 2, 1e-5);
    EXPECT_NEAR(cone->getHeight(), 6, 1e-5);

    for (float bad : {0.0f, -1.0f, 0.000001f}) {
        cone->setRadius(bad);
        cone->setHeight(bad);
        EXPECT_NEAR(cone->getRadius(), 2, 1e-5) << bad;
        EXPECT_NEAR(cone->getHeight(), 6, 1e-5) << bad;
    }
    cone->setHeightDirection(vec3(1, 0, 0));
    expectVec(cone->getHeightDirection(), 3, 0, 0);

    AutoPtr<ZvmCylinderNode> cylinder = made<ZvmCylinderNode>();
    cylinder->setRadius(0.5f);
    EXPECT_NEAR(cylinder->getRadius(), 0.5f, 1e-5);
    EXPECT_NEAR(cylinder->getYLength(), 1.0f, 1e-5);
    EXPECT_NEAR(cylinder->getHeight(), 1, 1e-5);
}

TEST_F(OnNullDeviceNodes, SphereCircleAndTorusSizes)
{
    AutoPtr<ZvmSphereNode> sphere = made<ZvmSphereNode>();
    sphere->setRadius(3);
    EXPECT_NEAR(sphere->getXLength(), 6, 1e-5);
    EXPECT_NEAR(sphere->getYLength(), 6, 1e-5);
    EXPECT_NEAR(sphere->getZLength(), 6, 1e-5);
    sphere->setRadius(-1);
    EXPECT_NEAR(sphere->getRadius(), 3, 1e-5);

    AutoPtr<ZvmCircleNode> circle = made<ZvmCircleNode>();
    auto* drawn = InterfaceCast<KVX::Graphics::CircleNode<float>>(circle->renderNode());
    ASSERT_TRUE(drawn);
    circle->setRadius(4);
    EXPECT_NEAR(circle->getRadius(), 4, 1e-5);
    EXPECT_NEAR(drawn->Model()->Radius(), 1, 1e-5); // the node is scaled, not the model
    EXPECT_EQ(circle->getZLength(), 0.0f);
    circle->setNormal(vec3(0, 1, 0));
    expectVec(circle->getNormal(), 0, 4, 0); // scaled by 4 along with the node

    AutoPtr<ZvmTorusNode> torus = made<ZvmTorusNode>();
    EXPECT_NEAR(torus->getXLength(), 2.5f, 1e-5);
    EXPECT_NEAR(torus->getYLength(), 2.5f, 1e-5);
    EXPECT_NEAR(torus->getZLength(), 0.5f, 1e-5);
    EXPECT_NEAR(torus->getMajorRadius(), 1, 1e-5);
    EXPECT_NEAR(torus->getMinorRadius(), 0.25f, 1e-5);
    torus->setMinorRadius(0.5f);
    EXPECT_NEAR(torus->getMinorRadius(), 0.5f, 1e-5);
    torus->setMajorRadius(0); // ignored
    EXPECT_NEAR(torus->getXLength(), 3.0f, 1e-5);
}

TEST_F(OnNullDeviceNodes, PlaneAxes)
{
    AutoPtr<ZvmBoundedPlaneNode> plane = made<ZvmBoundedPlaneNode>();
    EXPECT_NEAR(plane->getXLength(), 1, 1e-5);
    expectVec(plane->getNormal(), 0, 0, 1);
    plane->translateBy(vec3(1, 1, 1));
    plane->setUVAxes(vec3(2, 0, 0), vec3(4, 0, 0)); // parallel: ignored
    plane->setUVAxes(vec3(0, 0, 0), vec3(0, 1, 0)); // zero length: ignored
    EXPECT_NEAR(plane->getXLength(), 1, 1e-5);

    plane->scaleBy(5);
    plane->setUVAxes(vec3(2, 0, 0), vec3(1, 3, 0));
    EXPECT_NEAR(plane->getXLength(), 2, 1e-5);
    EXPECT_NEAR(plane->getYLength(), 3, 1e-5);
    expectVec(plane->getPosition(), 1, 1, 1); // kept its place, lost its scale
    expectVec(plane->getUAxis(), 2, 0, 0);
    expectVec(plane->getVAxis(), 1, 3, 0);
    expectVec(plane->getYDirection(), 0, 1, 0); // towards V
    plane->setVAxis(vec3(0, -2, 0));
    expectVec(plane->getYDirection(), 0, -1, 0);
    EXPECT_NEAR(plane->getYLength(), 2, 1e-5);
    expectVec(plane->getNormal(), 0, 0, -1);
}

TEST_F(OnNullDeviceNodes, PlanePictures)
{
    AutoPtr<ZvmBoundedPlaneNode> plane = made<ZvmBoundedPlaneNode>();
    EXPECT_FALSE(plane->hasImage());
    plane->removeImage();
    EXPECT_FALSE(plane->hasImage());
    plane->setImage(static_cast<ZvmBoundedPlaneNode::ZVImage*>(nullptr));
    plane->setImage(std::wstring());
    plane->setImage(std::wstring(L"/nonexistent/picture.png"));
    EXPECT_FALSE(plane->hasImage());

    Quarvel::Dorimund::Common::ZVImageRGBA picture(2, 2, true);
    picture(1, 0) = {10, 20, 30, 40};
    plane->setImage(&picture);
    ASSERT_TRUE(plane->hasImage());
    auto* effect = InterfaceCast<KVX::Devices::BasicMaterialEffectInstance>(plane->getEffect());
    ASSERT_TRUE(effect && effect->BaseTexture());
    const std::array<float, 4> c = plane->getRGBAColorAtUVCoordinate(0.5f, 0.0f);
    EXPECT_EQ(c, (std::array<float, 4>{10, 20, 30, 40}));
    EXPECT_EQ(plane->getRGBAColorAtUVCoordinate(2.0f, 0.0f), (std::array<float, 4>{0, 0, 0, 0}));
    plane->removeImage();
    EXPECT_FALSE(plane->hasImage());
    EXPECT_FALSE(effect->BaseTexture());

    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    QImage file(3, 1, QImage::Format_RGBA8888);
    file.fill(QColor(200, 100, 50, 255));
    ASSERT_TRUE(file.save(path));
    plane->setImage(path.toStdWString());
    ASSERT_TRUE(plane->hasImage());
    const std::array<float, 4> f = plane->getRGBAColorAtUVCoordinate(0.9f, 0.5f);
    EXPECT_EQ(f, (std::array<float, 4>{200, 100, 50, 255}));
}

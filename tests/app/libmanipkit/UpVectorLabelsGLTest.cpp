// The axis tripod's letters on Mesa's software renderer: moved, turned and scaled, the tripod
// draws each letter beside the tip of its own turned axis, where the tripod's matrix puts it.
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/graphics/Billboard.h"
#include "tests/graphics/system/GLFixtures.h"

#include "app/libmanipkit/ZvmArrowNode.h"
#include "app/libmanipkit/ZvmUpVectorNode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using namespace Zenthor::Graphics;
typedef KVX::vec3<float> vec3;

namespace {

const int kLabelPicture = 128;

std::vector<ZvmGraphicsNode*> childrenOf(ZvmGroupNode* group)
{
    std::vector<ZvmGraphicsNode*> out;
    group->enumerateChildNodes([&](ZvmGraphicsNode* child, bool&) { out.push_back(child); });
    return out;
}

} // namespace

TEST(UpVectorLabelsRender, LettersAreDrawnBesideTheMovedAxes)
{
    TGSController& tgs = *GetTGSCtrl(nullptr);
    MW_REQUIRE_GL_CORE(tgs);

    std::unique_ptr<OffscreenRenderer> renderer(dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_NE(renderer, nullptr);
    tgs_test::AimSquareShot(*renderer, kLabelPicture,
                            Zenthor::Objects::Vector3<float>(0, 0, 40),
                            Zenthor::Objects::Vector3<float>(0, 0, -40),
                            Zenthor::Objects::Vector3<float>(0, 1, 0));
    auto picture = [&]() {
        tgs.mainScene()->syncChanges();
        ZVImageT<ZVRGBA> image(kLabelPicture, kLabelPicture, true);
        EXPECT_TRUE(renderer->SaveScreen(image));
        return image;
    };
    auto screen = [&](const vec3& world) {
        KVX::Devices::ADrawContext cpu(tgs.virtualDevice());
        cpu.SetViewMatrix(renderer->camera()->ViewMatrix()->Matrix());
        cpu.SetProjectionMatrix(renderer->camera()->ProjectionMatrix()->Matrix());
        cpu.SetViewportSize(kLabelPicture, kLabelPicture);
        KVX::vec3<float> s;
        EXPECT_TRUE(cpu.WorldPointToScreenPoint(world, s));
        return s;
    };
    const ZVImageT<ZVRGBA> empty = picture();

    // Only the letters are drawn: the arrows are hidden. The off-screen renderer draws the
    // model layer, so the tripod goes there for the picture.
    AutoPtr<UW::ZvmUpVectorNode> tripod(new UW::ZvmUpVectorNode);
    tripod->init();
    std::vector<ZvmTextNode*> labels;
    for (ZvmGraphicsNode* sub : childrenOf(tripod.get())) {
        const std::vector<ZvmGraphicsNode*> parts = childrenOf(static_cast<ZvmGroupNode*>(sub));
        ASSERT_EQ(parts.size(), 2u);
        parts[0]->setVisible(false);
        labels.push_back(static_cast<ZvmTextNode*>(parts[1]));
    }
    tripod->addToScene(tgs.mainScene(), Models);

    // Moved to (-7, 5, 0), scaled by 20 and turned a quarter about z: x points along +y,
    // y along -x, z stays. The letters Z, X, Y then sit 8 units out along those.
    tripod->setScale(20.0f);
    tripod->rotateBy(1.57079633f, vec3(0, 0, 1));
    tripod->setPosition(vec3(-7, 5, 0));
    const vec3 anchors[3] = {{-7, 5, 8}, {-7, 13, 0}, {-15, 5, 0}};
    const ZVImageT<ZVRGBA> drawn = picture();

    // Every letter pixel lies near its anchor: a letter is 2 units (0.1 of the tripod's scale)
    // high, laid out from the anchor; the anchors are 8 units apart.
    std::vector<int> near(3, 0);
    int stray = 0, total = 0;
    for (int y = 0; y < kLabelPicture; ++y)
        for (int x = 0; x < kLabelPicture; ++x) {
            const ZVRGBA& a = drawn(x, y);
            const ZVRGBA& b = empty(x, y);
            if (a.r == b.r && a.g == b.g && a.b == b.b)
                continue;
            ++total;
            int owner = -1;
            for (int i = 0; i < 3; ++i) {
                const KVX::vec3<float> lo = screen(vec3(anchors[i].x - 2.5f, anchors[i].y - 2.5f, anchors[i].z));
                const KVX::vec3<float> hi = screen(vec3(anchors[i].x + 2.5f, anchors[i].y + 2.5f, anchors[i].z));
                const double x0 = std::min(lo.x, hi.x) - 2, x1 = std::max(lo.x, hi.x) + 2;
                const double y0 = std::min(lo.y, hi.y) - 2, y1 = std::max(lo.y, hi.y) + 2;
                if (x + 0.5 >= x0 && x + 0.5 <= x1 && y + 0.5 >= y0 && y + 0.5 <= y1)
                    owner = i;
            }
            if (owner < 0)
                ++stray;
            else
                ++near[size_t(owner)];
        }
    EXPECT_GT(total, 0) << "the letters left no pixels";
    EXPECT_EQ(stray, 0) << "letter pixels away from every moved axis";
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(near[size_t(i)], 3) << "letter " << i << " beside its axis";

    tripod->removeFromScene();
    tgs.mainScene()->syncChanges();
    renderer.reset();
}

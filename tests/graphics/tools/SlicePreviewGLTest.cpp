// The slice tool's preview on Mesa's software renderer: with no set-up beyond the graphics
// system, a preview hides the model on the removed side of the plane, leaves every pixel of
// the kept side as it was, and switching it off brings the whole model back.
#include "CubeOnScreen.h"

#include "graphics/tools/ZvmSliceTool.h"
#include "tests/graphics/system/GLFixtures.h"

#include <algorithm>
#include <memory>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;
using KVX::Objects::ADevMatrix;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
namespace O = Zenthor::Objects;

namespace {

const int kPicture = 96;

bool samePixel(const ZVRGBA& a, const ZVRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

} // namespace

TEST(SlicePreviewGL, ThePreviewHidesTheRemovedSideOnly)
{
    TGSController tgs;
    MW_REQUIRE_GL_CORE(tgs);
    IViewport* viewport = tgs.viewportController()->newViewport(kPicture, kPicture, nullptr, true);
    ASSERT_NE(viewport, nullptr);

    CubeOnScreen on(tgs, kPicture);
    ASSERT_TRUE(on.ready());
    ASSERT_EQ(on.model->GetSubRenderNodes().size(), 8u);
    auto picture = [&]() { return on.picture(); };
    auto screen = [&](const KVX::vec3<float>& world) { return on.screen(world); };

    const ZVImageT<ZVRGBA> whole = picture();
    const ZVImageT<ZVRGBA> empty = on.empty();

    struct Case {
        const char* name;
        int axis;           // world axis across the plane: 0 (x) or 2 (z)
        float at;           // where the plane crosses it
        float normalSign;   // +1: the removed side is below `at`
    };
    const Case cases[] = {
        {"x = 4.6, left side removed", 0, 4.6f, 1.0f},
        {"z = 3.2, far side removed", 2, 3.2f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        O::Vector3<float> point(4, 4, 4), normal(0, 0, 0);
        (c.axis == 0 ? point.x : point.z) = c.at;
        (c.axis == 0 ? normal.x : normal.z) = c.normalSign;
        ZvmSliceTool tool(viewport, Models);
        tool.SetCutPlane(O::Plane3<float>(point, normal));
        tool.PreviewSlice(true);
        const ZVImageT<ZVRGBA> clipped = picture();

        // The plane's section of the cube spans a band of the picture (perspective): beyond it
        // on one side lies only removed model, on the other only kept model.
        const int screenAxis = c.axis == 0 ? 0 : 1;
        double lo = 1e9, hi = -1e9;
        for (int k = 0; k < 4; ++k) {
            KVX::vec3<float> p(4, k & 1 ? 1.0f : 7.0f, 4);
            (c.axis == 0 ? p.x : p.z) = c.at;
            (c.axis == 0 ? p.z : p.x) = k & 2 ? 1.0f : 7.0f;
            const KVX::vec3<float> s = screen(p);
            const double v = screenAxis == 0 ? s.x : s.y;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        KVX::vec3<float> removedPoint(4, 7, 4);
        (c.axis == 0 ? removedPoint.x : removedPoint.z) = c.at - 2.0f * c.normalSign;
        const KVX::vec3<float> rs = screen(removedPoint);
        const bool removedBelow = (screenAxis == 0 ? rs.x : rs.y) < lo;

        int removedModel = 0, keptModel = 0, leftOnRemoved = 0, changedOnKept = 0;
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                const double v = (screenAxis == 0 ? x : y) + 0.5;
                const bool model = !samePixel(whole(x, y), empty(x, y));
                const bool onRemoved = removedBelow ? v < lo - 1.0 : v > hi + 1.0;
                const bool onKept = removedBelow ? v > hi + 1.0 : v < lo - 1.0;
                if (onRemoved && model) {
                    ++removedModel;
                    leftOnRemoved += !samePixel(clipped(x, y), empty(x, y));
                }
                if (onKept && model) {
                    ++keptModel;
                    changedOnKept += !samePixel(clipped(x, y), whole(x, y));
                }
            }
        EXPECT_GT(removedModel, 100) << "the whole model covers the removed side";
        EXPECT_GT(keptModel, 100) << "and the kept side";
        EXPECT_EQ(leftOnRemoved, 0) << "no model pixels behind the plane";
        EXPECT_EQ(changedOnKept, 0) << "the kept side as it was";

        tool.PreviewSlice(false);
        const ZVImageT<ZVRGBA> restored = picture();
        int differ = 0;
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x)
                differ += !samePixel(restored(x, y), whole(x, y));
        EXPECT_EQ(differ, 0) << "preview off: the whole silhouette again";
    }

    on.renderer.reset();
    tgs.viewportController()->deleteViewport(viewport);
    tgs.mainScene()->removeSceneItem(on.model.get(), Models);
    tgs.Terminate();
}

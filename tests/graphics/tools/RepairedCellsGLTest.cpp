// Cells a repair makes, on Mesa's software renderer: after faces of one cell of a cube are
// deleted, the rest of that cell (now a new cell) still shows where it did before.
#include "CubeOnScreen.h"

#include "tests/graphics/system/GLFixtures.h"

#include <cstdlib>
#include <memory>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
namespace O = Zenthor::Objects;

namespace {

const int kShot = 96;

bool sameColour(const ZVRGBA& a, const ZVRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool nearColour(const ZVRGBA& a, const ZVRGBA& b)
{
    return std::abs(int(a.r) - int(b.r)) < 40 && std::abs(int(a.g) - int(b.g)) < 40 && std::abs(int(a.b) - int(b.b)) < 40;
}

} // namespace

TEST(RepairedCellsGL, TheRestOfACellWhoseFacesWereDeletedIsStillDrawn)
{
    TGSController tgs;
    MW_REQUIRE_GL_CORE(tgs);
    IViewport* viewport = tgs.viewportController()->newViewport(kShot, kShot, nullptr, true);
    ASSERT_NE(viewport, nullptr);

    CubeOnScreen on(tgs, kShot);
    ASSERT_TRUE(on.ready());
    const Cube& cube = on.cube;
    auto& cellOf = on.cellOf;
    AutoPtr<KVX::Graphics::ZVMRenderNode>& model = on.model;
    auto picture = [&]() { return on.picture(); };
    auto screen = [&](const KVX::vec3<float>& world) { return on.screen(world); };

    const ZVImageT<ZVRGBA> whole = picture();
    const ZVImageT<ZVRGBA> empty = on.empty();

    // The top squares of the cell over x, z < 4 that lie at x < 2: one strip of that cell.
    const int code = Sphere::octant(2.0f, 6.0f, 2.0f);
    ASSERT_TRUE(cellOf.count(code));
    auto* set = new ZvmSelectionSet(tgs.mainScene());
    std::map<int, unsigned> local;
    unsigned selected = 0;
    for (const auto& f : cube.faces) {
        float c[3] = {0, 0, 0};
        bool top = true;
        for (unsigned k : f) {
            for (int a = 0; a < 3; ++a)
                c[a] += cube.xyz[3 * k + a] / 3;
            top = top && cube.xyz[3 * k + 1] == 7.0f;
        }
        const int at = Sphere::octant(c[0], c[1], c[2]);
        const unsigned index = local[at]++;
        if (at == code && top && c[0] < 2.0f) {
            set->AppendNodeFace(cellOf.at(code).get(), index);
            ++selected;
        }
    }
    ASSERT_EQ(selected, 6u);

    ToolsController controller(tgs.mainScene());
    Reactor reactor;
    tgs.mainScene()->Register(controller.sceneReactor());
    controller.Register(&reactor);
    struct Unregister {
        ZvmScene* scene;
        ToolsController& controller;
        ~Unregister() { scene->Unregister(controller.sceneReactor()); }
    } unregister{tgs.mainScene(), controller};
    IMeshTool* tool = controller.GetFaceDeletionTool(viewport);
    ASSERT_NE(tool, nullptr);
    tool->Asyn(false); // run here, not on a scheduler task
    tool->StartOperation();
    tool->SetSelectionResult(set, false);
    tool->DoOperation();
    tgs.mainScene()->syncChanges(); // applies the change and hands on the tool's report
    ASSERT_EQ(reactor.heard.size(), 1u);
    tool->EndOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    controller.DeleteTool(tool);
    ASSERT_EQ(model->GetSubRenderNodes().size(), 8u);
    ASSERT_FALSE(model->HasChild(cellOf.at(code).get())) << "the cell was not replaced";

    // The kept part of the cell's top (2 < x < 4, z < 4) looks as before; the rest of the
    // cube, untouched, too.
    const ZVImageT<ZVRGBA> repaired = picture();
    int kept = 0, keptShown = 0;
    for (const KVX::vec3<float>& p : {KVX::vec3<float>(2.5f, 7, 1.5f), KVX::vec3<float>(3.5f, 7, 2.5f),
                                     KVX::vec3<float>(2.5f, 7, 3.5f), KVX::vec3<float>(3.5f, 7, 3.5f)}) {
        const KVX::vec3<float> s = screen(p);
        const int x = int(s.x), y = int(s.y);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < kShot && y < kShot);
        ASSERT_FALSE(sameColour(whole(x, y), empty(x, y)));
        ++kept;
        keptShown += nearColour(repaired(x, y), whole(x, y)) && !sameColour(repaired(x, y), empty(x, y));
    }
    EXPECT_EQ(keptShown, kept) << "the repaired cell is not drawn";
    const KVX::vec3<float> other = screen(KVX::vec3<float>(6, 7, 6));
    EXPECT_TRUE(sameColour(repaired(int(other.x), int(other.y)), whole(int(other.x), int(other.y))));
}

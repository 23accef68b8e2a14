#pragma once
// A viewport of the tools' tests: its own scene, no camera or render settings, and the
// selection manager the test hands it (none by default).

#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"

namespace Zenthor {
namespace Graphics {
namespace ToolsTest {

class SceneViewport : public IViewport {
public:
    explicit SceneViewport(int size = 1, ISelectionManager* selection = nullptr)
        : scene(new ZvmScene), mSize(size), mSelection(selection) {}
    void render() override {}
    void resize(int, int) override {}
    int width() const override { return mSize; }
    int height() const override { return mSize; }
    ICameraController* cameraController() const override { return nullptr; }
    IRenderSettingController* renderSettingController() const override { return nullptr; }
    ISelectionManager* selectionManager() const override { return mSelection; }
    bool useMainScene() const override { return true; }
    void useMainScene(bool) override {}
    ZvmScene* getScene() const override { return scene.get(); }
    void* windID() const override { return nullptr; }
    void setWinID(void*) override {}

    KVX::Objects::AutoPtr<ZvmScene> scene;

private:
    int mSize;
    ISelectionManager* mSelection;
};

} // namespace ToolsTest
} // namespace Graphics
} // namespace Zenthor

// The measuring grid of an orthographic view: a square of lines fixed on the screen in front
// of the model, with rulers and labels giving one cell's and the whole square's size in the
// model's unit. Built from overlay nodes of the scene; the camera controller owns it.
#pragma once

#include "graphics/system/ZvmNotifier.h"
#include "graphics/system/ZvmScene.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

class CameraController;
class RenderSettingController;
class ZvmPolylineNode;
class ZvmText2dNode;

class ZvmGrid : public RenderNodeReactor {
public:
    ZvmGrid(CameraController* camera, RenderSettingController* settings);
    ~ZvmGrid() override;
    ZvmGrid(const ZvmGrid&) = delete;
    ZvmGrid& operator=(const ZvmGrid&) = delete;

    // Rebuilds lines, rulers and labels when active or forced.
    void updateGridlines(bool force);
    // Releases every grid node and marks the grid inactive.
    void removeGrid();
    bool isActive() const { return mActive; }
    // '0' toggles centred / corner-anchored; '+' '=' denser, '-' '_' sparser (centred grid).
    void keyPress(int key);

    // The model's unit changed: rebuild with it.
    void NodeStateChanged(ARenderNode* node, unsigned changes, SceneItemType type) override;

    double computeDistanceWithUnits(double modelDistance);
    int computeNumLines(double distance) const;
    void createGrid(double distance);

    // State, for inspection.
    int unit() const { return mUnit; }
    bool centred() const { return mCentred; }
    double spacing() const { return mSpacing; }
    bool spacingStep() const { return mSpacingStep; }
    int centredLineCount() const { return mCentredCount; }
    int cornerLineCount() const { return mCornerCount; }
    // Overlay polylines of the last build in member order (null where none): centred lines,
    // horizontal and vertical centre lines, corner outline, corner vertical and horizontal
    // lines, then the top, right, left and bottom rulers.
    std::vector<ZvmPolylineNode*> polylines() const;
    ZvmText2dNode* cellLabel() const { return mCellLabel.get(); }
    ZvmText2dNode* sizeLabel() const { return mSizeLabel.get(); }

private:
    typedef KVX::Objects::AutoPtr<ZvmPolylineNode> Line;
    typedef KVX::Objects::AutoPtr<ZvmText2dNode> Label;

    ZvmScene* scene() const;
    KVX::Objects::AutoPtr<ZVMRenderNode> mainModel() const;
    // Scale of the grid square and the matrix placing grid points (x, y in -0.5..0.5, z the
    // view depth) in the world.
    bool placement(KVX::mat4<float>& world) const;
    void addHUDPolyline(Line& member, const std::vector<KVX::vec3<float>>& points, const KVX::vec4<float>& colour);
    void addText(const std::wstring& text, const KVX::vec3<float>& position, Label& member);
    void createCentredGrid();
    void createCornerGrid(double distance);
    void createRulers(double distance);
    std::wstring formatted(double value);
    float lineDepth() const;
    float frameDepth() const;

    CameraController* mCamera;
    RenderSettingController* mSettings;
    int mUnit = 19;
    bool mCentred = true;
    Line mCentredLines, mCentreH, mCentreV, mCornerOutline, mCornerVertical, mCornerHorizontal;
    double mSpacing = 1.0;
    bool mSpacingStep = false;
    int mCentredCount = 5;
    int mCornerCount = 3;
    float mSizeFactor = 0.75f;
    bool mActive = false;
    Line mRulerTop, mRulerRight, mRulerLeft, mRulerBottom;
    Label mCellLabel, mSizeLabel;
    KVX::Objects::AutoPtr<ZVMRenderNode> mModel; // the model this grid listens to
};

} // namespace Graphics
} // namespace Zenthor

// Trackball rotation of a scene node: a press anchors the ball, moves turn the node, the
// release hands the final matrix to an optional listener. Every new placement reaches the
// scene as a change packet with the node's new world matrix.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "objects/Matrix.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"
#include "platform/kvx/graphics/RenderNode.h"

#include <functional>

namespace Zenthor {
namespace Graphics {

class IViewport;
class Viewport;
class ZvmScene;

class ITransformTool {
public:
    // The camera's operation values; only the orbit operation (2) makes moves rotate.
    using OperationType = int;
    static constexpr OperationType OrbitOperation = 2;

    virtual ~ITransformTool() = default;
    virtual void setActiveOperation(OperationType type) = 0;
    virtual bool mouseMove(int x, int y) = 0;
    virtual bool mouseWheel(int x, int y, int delta) = 0;
    virtual bool mouseDown(int x, int y) = 0;
    virtual bool mouseUp(int x, int y) = 0;
    virtual Objects::Matrix4<float> getTransformedMatrix() = 0;
    virtual void ApplyTransform(const KVX::Objects::ADevMatrix& m) = 0;
    virtual void setOperating(bool on) = 0;
    virtual bool isOperating() = 0;
};

class ZvmTransformTool : public ITransformTool {
public:
    using Listener = std::function<void(const Objects::Matrix4<float>&)>;

    explicit ZvmTransformTool(IViewport* viewport);
    ~ZvmTransformTool() override;

    void setActiveOperation(OperationType type) override { mOperation = type; }
    bool mouseMove(int x, int y) override;
    bool mouseWheel(int x, int y, int delta) override;
    bool mouseDown(int x, int y) override;
    bool mouseUp(int x, int y) override;
    Objects::Matrix4<float> getTransformedMatrix() override;
    void ApplyTransform(const KVX::Objects::ADevMatrix& m) override;
    void setOperating(bool on) override { mOperating = on; }
    bool isOperating() override { return mOperating; }

    void setTargetObject(KVX::Graphics::ARenderNode* node, SceneItemType type);
    KVX::Graphics::ARenderNode* getTargetObject() const { return mTarget.get(); }
    void postObjectUpdate(const Listener& listener) { mListener = listener; }
    void clearPostObjectUpdate() { mListener = nullptr; }
    // Unit point on the trackball for a pixel, relative to the press; zero without a viewport.
    KVX::vec3<float> MapToSphere(int px, int py) const;

    // The node's matrix becomes m (relative false) or its world matrix times m, through a
    // change packet queued under the models' item type. Nothing without a scene or a node.
    static void ApplyTransformToObject(ZvmScene* scene, KVX::Graphics::ARenderNode* node,
                                       const Objects::Matrix4<float>& m, bool relative);
    static void ApplyTransformToObject(ZvmScene* scene, KVX::Graphics::ARenderNode* node,
                                       const KVX::Objects::ADevMatrix& m, bool relative);

private:
    // Sends matrix to the target and tells the listener.
    void placeTarget(const KVX::Objects::ADevMatrix& matrix);
    ZvmScene* scene() const;

    Viewport* mViewport;
    OperationType mOperation = 0;
    KVX::Graphics::RenderNodePtr mTarget;
    SceneItemType mTargetType = Models;
    KVX::Objects::ADevMatrix mTransformed;
    KVX::Objects::ADevMatrix mPressMatrix;
    KVX::vec3<float> mPressPoint{0, 0, 0};
    KVX::vec3<float> mCurrentPoint{0, 0, 0};
    float mPressX = 0, mPressY = 0;
    int mLastX = 0, mLastY = 0;
    bool mOperating = false;
    Listener mListener;
};

} // namespace Graphics
} // namespace Zenthor

// One photo camera of a model in the 3D view: a wire pyramid from the camera centre to a
// rectangle of the photo's aspect ratio, in the camera-widget colour of the settings.
#pragma once

#include "graphics/system/SceneItems.h"
#include "objects/CameraInfo.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"

namespace Zenthor {
namespace Graphics {

class VisualizationCamera : public SimpleGroup {
public:
    explicit VisualizationCamera(const Objects::CameraInfo& info);
    ~VisualizationCamera() override;

    Objects::CameraInfo& GetCameraInfo() { return mInfo; }
    void UpdateVisualizationMatrix();
    void init() { constructFrustum(); }
    void constructFrustum();
    void constructProjectionPlane();

    KVX::Graphics::GeometryNode* frustum() const { return mFrustum.get(); }
    KVX::Graphics::GeometryNode* imagePlane() const { return mPlane.get(); }

private:
    // Half width of the image rectangle one unit high; 0 when nothing can be built.
    float halfWidth() const;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> cameraMatrix() const;
    // A geometry node of the vertices and 16-bit indices, placed by the camera transform.
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> placedNode(const KVX::Devices::VertexBufferBuilder& vb,
                                                                   const uint16_t* indices, uint32_t count,
                                                                   int primitive) const;

    Objects::CameraInfo mInfo;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mPlane;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mFrustum;
};

} // namespace Graphics
} // namespace Zenthor

// The scene's classes known to the class factory by their class names.
#include "platform/kvx/ClassFactory.h"
#include "platform/kvx/graphics/GFXToolkit.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/Billboard.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "platform/kvx/graphics/TextNode.h"

namespace KVX {
namespace Graphics {

namespace {

template <typename T>
Objects::ARefCounted* make()
{
    return new T;
}

template <typename T>
void add()
{
    Objects::ClassFactory::Register(T::StaticInterfaceID(), &make<T>);
}

} // namespace

void RegisterSceneClasses()
{
    add<Objects::SharedMatrix>();
    add<GroupNode>();
    add<GeometryNode>();
    add<ARenderList>();
    add<Billboard>();
    add<LineStroke>();
    add<SurfaceStyle>();
    add<ALODMapSchema>();
    add<Devices::LODMesh>();
    add<Text::SingleTextNode>();
    add<Text::GenericTextNode>();
    add<LineSegmentNode<float>>();
    add<PolylineNode<float>>();
    add<CircleNode<float>>();
    add<BoundedPlaneNode<float>>();
    add<ConeNode<float>>();
    add<CylinderNode<float>>();
    add<SphereNode<float>>();
    add<TorusNode<float>>();
}

namespace {
// Known as soon as the library is loaded.
const bool gRegistered = (RegisterSceneClasses(), true);
} // namespace

} // namespace Graphics
} // namespace KVX

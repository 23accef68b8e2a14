// Nodes that draw a mathematical shape: curves (line segment, polyline, circle) styled
// with a line stroke, surfaces (plane, cone, cylinder, sphere, torus) with a surface style.
#pragma once

#include "platform/kvx/Primitives.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/Styles.h"
#include "platform/kvx/graphics/TriangleBVH.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace KVX {
namespace Devices {
class SimpleMesh;
class EffectInstance;
} // namespace Devices
namespace Objects {
class IWorldIterator;
// What a realisation of a primitive may be told: the sampling density.
class APrimitiveContext {
public:
    virtual ~APrimitiveContext() = default;
    int segments = 48;
};
} // namespace Objects

namespace Graphics {

class APrimitiveNode;

// Geometry built from a node's primitive for a style graph, kept until the primitive
// changes or the data is invalidated.
class AttributeLODList {
public:
    AttributeLODList();
    ~AttributeLODList();
    // Drops what was built for the graph (every graph for null).
    void InvalidateAllStylizedData(StyleGraph* graph);
    bool HasStylizedData(StyleGraph* graph) const;

    struct Entry;

private:
    friend class APrimitiveNode;
    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Entry>> mEntries;
};

class APrimitiveNode : public ARenderNode {
    KVX_DECLARE_INTERFACE(APrimitiveNode, ARenderNode)
public:
    APrimitiveNode();
    ~APrimitiveNode() override;

    Objects::APrimitive* Primitive() const { return mPrimitive.get(); }
    void Primitive(Objects::APrimitive* primitive);

    // The style graph the node is drawn with (Symbolize by default).
    virtual StyleGraph* Graph() const;
    // The effect the geometry is drawn with (may be null).
    virtual Devices::EffectInstance* DrawEffect() const = 0;

    AttributeLODList& AttributeLODs() { return mLODs; }
    // Drawn geometry: triangles of a surface or a filled curve, else a line list; null
    // without a primitive or when it gives nothing.
    Devices::SimpleMesh* StylizedGeometry(const Objects::APrimitiveContext* context = nullptr);

    // Runs the pre-realisation hook (0 when none is installed).
    int PreRealize(Devices::ADrawContext& context, TraversalState& state, Objects::APrimitiveContext* primitiveContext);
    using PreRealizationCallback = int (*)(Devices::ADrawContext&, TraversalState&, Objects::IWorldIterator**,
                                           APrimitiveNode*, Objects::APrimitiveContext*);
    static std::atomic<PreRealizationCallback> mPreRealizationCB;

    Objects::SBox3 ModelBox() const override;
    IChangePacket* NewChangePacket() override;
    int PickKind() const override { return 2; }
    const TriangleBVH* PickTriangles() const override;
    bool PickLines(std::vector<vec3<double>>& points, bool& closed) const override;

protected:
    Objects::AutoPtr<Objects::APrimitive> mPrimitive;
    AttributeLODList mLODs;
};

class ACurveNode : public APrimitiveNode {
    KVX_DECLARE_INTERFACE(ACurveNode, APrimitiveNode)
public:
    ACurveNode();
    ~ACurveNode() override;
    ScriptFragment* Style() const { return mStyle.get(); }
    void Style(ScriptFragment* style);
    Devices::EffectInstance* EffectInst() const;
    void EffectInst(Devices::EffectInstance* effect);
    StyleGraph* Graph() const override;
    // The stroke's effect when the style says so and the stroke has one, else the node's.
    Devices::EffectInstance* DrawEffect() const override;

private:
    Objects::AutoPtr<ScriptFragment> mStyle;
    Objects::AutoPtr<Devices::EffectInstance> mEffect;
};

class ASurfaceNode : public APrimitiveNode {
    KVX_DECLARE_INTERFACE(ASurfaceNode, APrimitiveNode)
public:
    ASurfaceNode();
    ~ASurfaceNode() override;
    SurfaceStyle* Style() const { return mStyle.get(); }
    void Style(SurfaceStyle* style);
    Devices::EffectInstance* DrawEffect() const override;

private:
    Objects::AutoPtr<SurfaceStyle> mStyle;
};

// Change packet of a primitive node: a new model (CF_NewModel), a new style (the curve's
// fragment with CF_NewCurveStyle, the surface's style with CF_NewSurfaceStyle) and a new
// effect (CF_NewEffect).
enum EPrimitiveChangeFlags : std::uint32_t {
    CF_NewCurveStyle = 0x800,
    CF_NewModel = 0x10000000,
    CF_NewSurfaceStyle = 0x20000000,
};

class PrimitiveChangePacket : public ChangePacket {
    KVX_DECLARE_INTERFACE(PrimitiveChangePacket, ChangePacket)
public:
    explicit PrimitiveChangePacket(APrimitiveNode* node);
    ~PrimitiveChangePacket() override;
    void NewModel(Objects::APrimitive* model);
    Objects::APrimitive* NewModel() const;
    void NewStyle(ScriptFragment* style);
    void NewStyle(SurfaceStyle* style);
    void NewEffectInstance(Devices::EffectInstance* effect);

protected:
    void mergeFields(ChangePacket& newer) override;
    bool applyFields() override;

private:
    Objects::AutoPtr<Objects::APrimitive> mModel;
    Objects::AutoPtr<ScriptFragment> mCurveStyle;
    Objects::AutoPtr<SurfaceStyle> mSurfaceStyle;
    Objects::AutoPtr<Devices::EffectInstance> mEffect;
};

template <typename T>
class CurveChangePacket : public PrimitiveChangePacket {
public:
    using PrimitiveChangePacket::PrimitiveChangePacket;
};

// The concrete nodes: a typed view of the node's model and a default model.
#define KVX_PRIMITIVE_NODE(Name_, Base_, Model_)                                                                   \
    template <typename T>                                                                                          \
    class Name_ : public Base_ {                                                                                   \
        KVX_DECLARE_NAMED_INTERFACE(Name_, Base_, sizeof(T) == 4 ? KVX_WIDEN_TEXT(#Name_) L"<float>" : KVX_WIDEN_TEXT(#Name_) L"<double>") \
    public:                                                                                                        \
        Name_() { this->Primitive(new Objects::Model_<T>); }                                                       \
        explicit Name_(Objects::Model_<T>* model) { this->Primitive(model ? model : new Objects::Model_<T>); }     \
        Objects::Model_<T>* Model() const { return Objects::InterfaceCast<Objects::Model_<T>>(this->Primitive()); } \
    };

KVX_PRIMITIVE_NODE(LineSegmentNode, ACurveNode, LineSegment)
KVX_PRIMITIVE_NODE(PolylineNode, ACurveNode, Polyline)
KVX_PRIMITIVE_NODE(CircleNode, ACurveNode, Circle)
KVX_PRIMITIVE_NODE(BoundedPlaneNode, ASurfaceNode, BoundedPlane)
KVX_PRIMITIVE_NODE(ConeNode, ASurfaceNode, Cone)
KVX_PRIMITIVE_NODE(CylinderNode, ASurfaceNode, Cylinder)
KVX_PRIMITIVE_NODE(SphereNode, ASurfaceNode, Sphere)
KVX_PRIMITIVE_NODE(TorusNode, ASurfaceNode, Torus)
#undef KVX_PRIMITIVE_NODE

} // namespace Graphics
} // namespace KVX

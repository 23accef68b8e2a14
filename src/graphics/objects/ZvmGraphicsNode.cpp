#include "graphics/objects/ZvmGraphicsNode.h"

#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
namespace Threads = KVX::Objects::Threads;
typedef ZvmGraphicsNode::vec3 vec3;

namespace {

const KVX::Objects::UString* nodeKey() { return ZvmGraphicsNode::StaticInterfaceID(); }
const KVX::Objects::UString* sizeKey() { return ZvmGraphicsNode::ZvmConstantSize::StaticInterfaceID(); }

constexpr float kEps = 1e-5f;
bool zero(float x) { return std::fabs(x) < kEps; }
float length(const vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool zeroLength(const vec3& v) { return zero(length(v)); }
vec3 sub(const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Objects::Vector3<float> toV(const vec3& v) { return Objects::Vector3<float>(v.x, v.y, v.z); }
vec3 fromV(const Objects::Vector3<float>& v) { return vec3(v.x, v.y, v.z); }
vec3 normalized(const vec3& v)
{
    const float l = length(v);
    return l > 0 ? vec3(v.x / l, v.y / l, v.z / l) : v;
}
vec3 perpendicular(const vec3& v) { return fromV(toV(v).getPerpendicularVector()); }

bool allZero(const KVX::mat4<float>& m)
{
    for (int i = 0; i < 16; ++i)
        if (!(m.m[i] == 0.0f)) // NaN counts as non-zero
            return false;
    return true;
}

} // namespace

ZvmGraphicsNode::~ZvmGraphicsNode()
{
    if (mScene)
        removeFromScene();
    if (mRenderNode)
        mRenderNode->RemoveAttachment(nodeKey());
    mBillboard.reset();
    mMatrix.reset();
    mPending.reset();
    mRenderNode.reset();
}

void ZvmGraphicsNode::init()
{
    mScene = nullptr;
    mVisible = true;
    mPickable = true;
}

void ZvmGraphicsNode::setRenderNode(KVX::Graphics::ARenderNode* node)
{
    if (mRenderNode)
        mRenderNode->RemoveAttachment(nodeKey());
    mRenderNode = node;
    if (node) {
        node->SetFlag(NF_GraphicsNode, true);
        node->SetVoidAttachment(nodeKey(), this);
    }
}

ZvmGraphicsNode* ZvmGraphicsNode::getGraphicsNodeFromKVXNode(KVX::Graphics::ARenderNode* node)
{
    return node ? static_cast<ZvmGraphicsNode*>(node->GetAttachmentVoidData(nodeKey())) : nullptr;
}

KVX::Graphics::ChangePacket* ZvmGraphicsNode::pendingPacket()
{
    if (!mPending && mRenderNode)
        mPending = mRenderNode->NewChangePacket();
    return KVX::Objects::InterfaceCast<KVX::Graphics::ChangePacket>(mPending.get());
}

AutoPtr<KVX::Graphics::IChangePacket> ZvmGraphicsNode::getAndDiscardPendingChanges()
{
    AutoPtr<KVX::Graphics::IChangePacket> p = mPending;
    mPending.reset();
    return p;
}

void ZvmGraphicsNode::update()
{
    if (mScene) {
        mScene->updateGraphicsNode(this);
    } else if (mPending) {
        AutoPtr<KVX::Graphics::IChangePacket> p = getAndDiscardPendingChanges();
        p->UpdateNode();
    }
}

void ZvmGraphicsNode::addToScene(IGraphicsNodeScene* scene, SceneItemType type)
{
    if (!scene || mScene)
        return;
    scene->addGraphicsNode(this, type);
}

void ZvmGraphicsNode::removeFromScene()
{
    if (mScene)
        mScene->removeGraphicsNode(this);
}

void ZvmGraphicsNode::notifyAddedToScene(IGraphicsNodeScene* scene, SceneItemType type)
{
    mScene = scene;
    mType = type;
}

void ZvmGraphicsNode::notifyRemovedFromScene()
{
    mScene = nullptr;
}

// ---- transform ----------------------------------------------------------------------

void ZvmGraphicsNode::setWorldMatrix(SharedMatrix* m)
{
    if (!m || allZero(m->Matrix()))
        return;
    AutoPtr<SharedMatrix> keep(m);
    int pixels;
    float size;
    vec3* pivot = nullptr;
    if (getConstantScreenSizeProps(pixels, size, pivot) && pivot) {
        const ADevMatrix delta = mMatrix ? ADevMatrix(ADevMatrix::Multiply(ADevMatrix::Invert(mMatrix->Matrix()), m->Matrix()))
                                         : m->Matrix();
        const vec3 moved = delta.TransformPoint(*pivot);
        setConstantScreenSize(pixels, size, moved);
    }
    mMatrix = m;
    if (KVX::Graphics::ChangePacket* p = pendingPacket())
        p->NewMatrix(m);
    update();
}

SharedMatrix* ZvmGraphicsNode::getWorldMatrix()
{
    if (!mMatrix)
        setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix));
    return mMatrix.get();
}

void ZvmGraphicsNode::transformBy(const ADevMatrix& t)
{
    if (t.IsIdentity() || allZero(t))
        return;
    setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(ADevMatrix::Multiply(getWorldMatrix()->Matrix(), t))));
}

void ZvmGraphicsNode::translateBy(const vec3& v)
{
    transformBy(ADevMatrix::Translation(v));
}

void ZvmGraphicsNode::setPosition(const vec3& p)
{
    translateBy(sub(p, getPosition()));
}

void ZvmGraphicsNode::scaleBy(float f, const vec3& pivot)
{
    if (zero(f))
        return;
    Objects::Matrix4<float> s;
    s.Scale(Objects::Vector3<float>(f, f, f), toV(pivot));
    transformBy(ADevMatrix(KVX::mat4<float>(s)));
}

void ZvmGraphicsNode::scaleBy(float f)
{
    scaleBy(f, getPosition());
}

void ZvmGraphicsNode::rotateBy(float angle, const KVX::Objects::XLine<float>& line)
{
    if (zero(angle))
        return;
    Objects::Matrix4<float> r;
    r.Rotation(line, angle);
    transformBy(ADevMatrix(KVX::mat4<float>(r)));
}

void ZvmGraphicsNode::rotateBy(float angle, const vec3& axis)
{
    if (zeroLength(axis))
        return;
    rotateBy(angle, KVX::Objects::XLine<float>(getPosition(), normalized(axis)));
}

void ZvmGraphicsNode::setScale(float s, const vec3& pivot)
{
    if (zero(s))
        return;
    float c = 0.0f;
    if (!zero(getUntransformedXLength()))
        c = getXLength() / getUntransformedXLength();
    else if (!zero(getUntransformedYLength()))
        c = getYLength() / getUntransformedYLength();
    else if (!zero(getUntransformedZLength()))
        c = getZLength() / getUntransformedZLength();
    if (zero(c))
        return;
    const float f = s / c;
    if (std::fabs(f - 1.0f) < kEps)
        return;
    scaleBy(f, pivot);
}

void ZvmGraphicsNode::setScale(float s)
{
    setScale(s, getPosition());
}

void ZvmGraphicsNode::scaleUniformlyUsingXLength(float l)
{
    if (zero(l) || l <= 0 || zero(getXLength()))
        return;
    scaleBy(l / getXLength());
}

void ZvmGraphicsNode::scaleUniformlyUsingYLength(float l)
{
    if (zero(l) || l <= 0 || zero(getYLength()))
        return;
    scaleBy(l / getYLength());
}

void ZvmGraphicsNode::scaleUniformlyUsingZLength(float l)
{
    if (zero(l) || l <= 0 || zero(getZLength()))
        return;
    scaleBy(l / getZLength());
}

namespace {
bool perpendicularPair(const vec3& a, const vec3& b)
{
    if (zeroLength(a) || zeroLength(b))
        return false;
    const vec3 u = normalized(a), v = normalized(b);
    return zero(u.x * v.x + u.y * v.y + u.z * v.z);
}
} // namespace

#define ZVM_ALIGN(Name, GetA, GetB)                                                              \
    void ZvmGraphicsNode::Name(const vec3& a, const vec3& b)                                     \
    {                                                                                            \
        if (!perpendicularPair(a, b))                                                            \
            return;                                                                              \
        Objects::Vector3<float> p = toV(getPosition()), p2 = p;                                  \
        Objects::Vector3<float> a0 = toV(GetA()), b0 = toV(GetB()), a1 = toV(a), b1 = toV(b);     \
        Objects::Matrix4<float> m;                                                               \
        m.GetAlignmentMatrix(p, a0, b0, p2, a1, b1);                                             \
        transformBy(ADevMatrix(KVX::mat4<float>(m)));                                            \
    }
ZVM_ALIGN(setXYDirections, getXDirection, getYDirection)
ZVM_ALIGN(setXZDirections, getXDirection, getZDirection)
ZVM_ALIGN(setYZDirections, getYDirection, getZDirection)
#undef ZVM_ALIGN

void ZvmGraphicsNode::setXDirection(const vec3& x)
{
    if (!zeroLength(x))
        setXYDirections(x, perpendicular(x));
}

void ZvmGraphicsNode::setYDirection(const vec3& y)
{
    if (!zeroLength(y))
        setYZDirections(y, perpendicular(y));
}

void ZvmGraphicsNode::setZDirection(const vec3& z)
{
    if (!zeroLength(z))
        setXZDirections(perpendicular(z), z);
}

vec3 ZvmGraphicsNode::getPosition()
{
    const vec3 p = getUntransformedPosition();
    return mMatrix ? mMatrix->Matrix().TransformPoint(p) : p;
}

vec3 ZvmGraphicsNode::getXDirection()
{
    const vec3 d = getUntransformedXDirection();
    return mMatrix ? mMatrix->Matrix().TransformVector(d) : d;
}

vec3 ZvmGraphicsNode::getYDirection()
{
    const vec3 d = getUntransformedYDirection();
    return mMatrix ? mMatrix->Matrix().TransformVector(d) : d;
}

vec3 ZvmGraphicsNode::getZDirection()
{
    const vec3 d = getUntransformedZDirection();
    return mMatrix ? mMatrix->Matrix().TransformVector(d) : d;
}

float ZvmGraphicsNode::lengthAlong(const vec3& direction, float l)
{
    const vec3 u = normalized(direction);
    const vec3 v(u.x * l, u.y * l, u.z * l);
    return length(mMatrix ? mMatrix->Matrix().TransformVector(v) : v);
}

float ZvmGraphicsNode::getXLength() { return lengthAlong(getUntransformedXDirection(), getUntransformedXLength()); }
float ZvmGraphicsNode::getYLength() { return lengthAlong(getUntransformedYDirection(), getUntransformedYLength()); }
float ZvmGraphicsNode::getZLength() { return lengthAlong(getUntransformedZDirection(), getUntransformedZLength()); }

// ---- appearance ---------------------------------------------------------------------

void ZvmGraphicsNode::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    if (KVX::Graphics::ChangePacket* p = pendingPacket()) {
        if (visible)
            p->Show();
        else
            p->Hide();
    }
    update();
    setPickable(visible);
}

void ZvmGraphicsNode::setPickable(bool pickable)
{
    if (mPickable == pickable)
        return;
    mPickable = pickable;
    if (KVX::Graphics::ChangePacket* p = pendingPacket()) {
        if (pickable)
            p->Unlock();
        else
            p->Lock();
        // A hidden node made pickable stays pickable (the pick proxy of a pair).
        p->NewNodeFlags(KVX::Graphics::NF_PickHidden, pickable && !mVisible ? KVX::Graphics::NF_PickHidden : 0u);
    }
    update();
}

void ZvmGraphicsNode::setBillboard(KVX::Objects::ARefCounted* billboard)
{
    if (!billboard)
        return;
    mBillboard = billboard;
    if (KVX::Graphics::ChangePacket* p = pendingPacket()) {
        p->NewNodeFlags(KVX::Graphics::NF_Billboard, KVX::Graphics::NF_Billboard);
        p->AddFlags(CF_Billboard);
    }
    update();
}

void ZvmGraphicsNode::removeBillboard()
{
    mBillboard.reset();
    if (KVX::Graphics::ChangePacket* p = pendingPacket()) {
        p->NewNodeFlags(KVX::Graphics::NF_Billboard, 0);
        p->AddFlags(CF_Billboard);
    }
    update();
}

void ZvmGraphicsNode::constantSize(int pixels, float size, const vec3* pivot)
{
    if (pixels <= 0 || !(size > 0))
        return;
    AutoPtr<ZvmConstantSize> record(new ZvmConstantSize);
    record->pixels = pixels;
    record->size = size;
    if (pivot) {
        record->pivot = *pivot;
        record->hasPivot = true;
    }
    Threads::SpinLock lock(mLock);
    mConstantSize = record;
    SetVoidAttachment(sizeKey(), record.get());
}

void ZvmGraphicsNode::setConstantScreenSize(int pixels, float size)
{
    constantSize(pixels, size, nullptr);
}

void ZvmGraphicsNode::setConstantScreenSize(int pixels, float size, const vec3& pivot)
{
    constantSize(pixels, size, &pivot);
}

void ZvmGraphicsNode::setNonConstantScreenSize()
{
    Threads::SpinLock lock(mLock);
    RemoveAttachment(sizeKey());
    mConstantSize.reset();
}

bool ZvmGraphicsNode::getConstantScreenSizeProps(int& pixels, float& size, vec3*& pivot)
{
    if (!mLock.TryLock())
        return false;
    const bool has = mConstantSize != nullptr;
    if (has) {
        pixels = mConstantSize->pixels;
        size = mConstantSize->size;
        pivot = mConstantSize->hasPivot ? &mConstantSize->pivot : nullptr;
    }
    mLock.Unlock();
    return has;
}

bool ZvmGraphicsNode::isConstantScreenSize()
{
    int pixels;
    float size;
    vec3* pivot;
    return getConstantScreenSizeProps(pixels, size, pivot);
}

} // namespace Graphics
} // namespace Zenthor

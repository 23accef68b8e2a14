#include "graphics/system/ZVMRenderNode.h"

#include "algorithm/repair/MeshAlignment.h"
#include "common/Math.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmScene.h"
#include "objects/Util.h"
#include "platform/kvx/devices/DrawManager.h"

#include <tbb/parallel_for.h>

#include <cmath>
#include <future>
#include <mutex>

namespace KVX {
namespace Graphics {

using Quarvel::Dorimund::Common::Math;
using Quarvel::Dorimund::Common::ZVUnitService;
using Zenthor::Graphics::RenderNodeReactor;
using Zenthor::Objects::Matrix4;

namespace {

std::recursive_mutex& identifierMutex()
{
    static std::recursive_mutex m;
    return m;
}
int gIdentifierCounter = 0;

// Colours, opacity, glossiness and texture tag of a basic material instance; false for
// any other instance.
bool describe(Devices::EffectInstance* instance, Zenthor::Objects::RawMaterial& raw)
{
    auto* basic = Objects::InterfaceCast<Devices::ZvmBasicMaterialEffectInstance>(instance);
    if (!basic)
        return false;
    auto colour = [](const Devices::Vec3& c) { return Zenthor::Objects::Color3(c.x, c.y, c.z); };
    raw.ambient = colour(basic->AmbientColor());
    raw.diffuse = colour(basic->DiffuseColor());
    raw.specular = colour(basic->SpecularColor());
    raw.glossiness = basic->Glossiness();
    raw.opacity = basic->Opacity();
    if (auto* texture = dynamic_cast<Zenthor::Graphics::ITexture*>(basic->BaseTexture()))
        raw.textureTag(texture->textureTag());
    return true;
}

ZVUnitService::UnitType unitCode(int unit)
{
    return ZVUnitService::UnitType(unit);
}

const int kMillimetre = ZVUnitService::Millimeter;

std::wstring unitText(int unit, int power)
{
    return ZVUnitService::getUnitDescription(unitCode(unit), power).w_str();
}

bool allZero(const mat4<float>& m)
{
    for (float v : m.m)
        if (v != 0.0f)
            return false;
    return true;
}

#ifdef MW_TEST_AIDS
std::mutex gStepHookLock;
std::atomic<bool> gStepHooked{false};
std::function<void(ZVMRenderNode*, ZVMRenderNode::MatrixStep)>& stepHook()
{
    static auto* hook = new std::function<void(ZVMRenderNode*, ZVMRenderNode::MatrixStep)>;
    return *hook;
}

void matrixStep(ZVMRenderNode* node, ZVMRenderNode::MatrixStep step)
{
    if (!gStepHooked.load())
        return;
    std::function<void(ZVMRenderNode*, ZVMRenderNode::MatrixStep)> hook;
    {
        std::lock_guard<std::mutex> lock(gStepHookLock);
        hook = stepHook();
    }
    if (hook)
        hook(node, step);
}
#endif

} // namespace

#ifdef MW_TEST_AIDS
void ZVMRenderNode::SetMatrixStepHook(std::function<void(ZVMRenderNode*, MatrixStep)> hook)
{
    std::lock_guard<std::mutex> lock(gStepHookLock);
    gStepHooked = bool(hook);
    stepHook() = std::move(hook);
}
#endif

int ZVMRenderNode::GetNextIdentifier()
{
    std::lock_guard<std::recursive_mutex> lock(identifierMutex());
    return ++gIdentifierCounter;
}

ZVMRenderNode::ZVMRenderNode()
    : mWorld(new OctreeWorld(this)), mId(GetNextIdentifier()),
      mPath(Devices::Sys::FileHandler::Instance().BasePath().c_str()), mBorder(new Zenthor::Objects::ZvmBorderInfo)
{
    World(mWorld.get());
}

ZVMRenderNode::ZVMRenderNode(int identifier)
    : mWorld(new OctreeWorld(this)), mId(identifier), mBorder(new Zenthor::Objects::ZvmBorderInfo)
{
    World(mWorld.get());
}

ZVMRenderNode::ZVMRenderNode(const Objects::SBox3& box, const std::wstring& path)
    : mWorld(new OctreeWorld(box, this)), mId(GetNextIdentifier()), mPath(path.c_str()),
      mBorder(new Zenthor::Objects::ZvmBorderInfo)
{
    World(mWorld.get());
}

ZVMRenderNode::ZVMRenderNode(ZVMRenderNode& other)
    : BaseGroupNode(), ZvmNotifierImp(), Objects::NetObjectCountImpl<ZVMRenderNode>(), mId(GetNextIdentifier()), mUnit(other.mUnit), mMajorPlane(other.mMajorPlane),
      mCameras(other.mCameras), mLayer(other.mLayer), mSurvey(other.mSurvey), mPending(other.heldMatrix()),
      mBorder(new Zenthor::Objects::ZvmBorderInfo)
{
    mWorld = new OctreeWorld(Objects::SBox3(other.SpatialTreeBounds()), this);
    World(mWorld.get());
}

ZVMRenderNode::~ZVMRenderNode()
{
    World(nullptr);
    mWorld.reset();
    {
        tbb::spin_rw_mutex::scoped_lock lock(mIndexLock, true);
        mIndex.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(mReactorMutex);
    mReactors.clear();
}

// ---- cells and the index ---------------------------------------------------------

bool ZVMRenderNode::AddChild(ARenderNode* node, bool flag)
{
    const bool added = BaseGroupNode::AddChild(node, flag);
    if (added)
        if (auto* cell = Objects::InterfaceCast<ZvmSubRenderNode>(node)) {
            tbb::spin_rw_mutex::scoped_lock lock(mIndexLock, true);
            mIndex[cell->Identifier()] = cell;
        }
    return added;
}

bool ZVMRenderNode::RemoveChild(ARenderNode* node, bool flag)
{
    Objects::AutoPtr<ARenderNode> keep(node);
    const bool removed = BaseGroupNode::RemoveChild(node, flag);
    if (removed)
        if (auto* cell = Objects::InterfaceCast<ZvmSubRenderNode>(node)) {
            tbb::spin_rw_mutex::scoped_lock lock(mIndexLock, true);
            mIndex.erase(cell->Identifier());
        }
    return removed;
}

OctreeWorld* ZVMRenderNode::GetOctreeWorld() const
{
    return Objects::InterfaceCast<OctreeWorld>(World());
}

Objects::AutoPtr<ZvmSubRenderNode> ZVMRenderNode::GetSubRenderNode(const Zenthor::Objects::OctreeNodeAddress& address) const
{
    OctreeWorld* world = GetOctreeWorld();
    return world ? world->FindSubRenderNode(address) : nullptr;
}

Objects::AutoPtr<ZvmSubRenderNode> ZVMRenderNode::GetSubRenderNode(const ZVUUID& id) const
{
    tbb::spin_rw_mutex::scoped_lock lock(mIndexLock, false);
    auto it = mIndex.find(id);
    return it == mIndex.end() ? nullptr : it->second;
}

std::vector<Objects::AutoPtr<ZvmSubRenderNode>> ZVMRenderNode::GetSubRenderNodes() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> out;
    tbb::spin_rw_mutex::scoped_lock lock(mIndexLock, false);
    out.reserve(mIndex.size());
    for (const auto& e : mIndex)
        if (e.second)
            out.push_back(e.second);
    return out;
}

void ZVMRenderNode::GetSubRenderNodes(std::vector<Objects::AutoPtr<ZvmSubRenderNode>>& out) const
{
    if (OctreeWorld* world = GetOctreeWorld())
        world->GetSubRenderNodes(out);
}

bool ZVMRenderNode::FindAddress(const ZVUUID& id, Zenthor::Objects::OctreeCellAdress& out) const
{
    OctreeWorld* world = GetOctreeWorld();
    OctreeCell* root = world ? world->Root() : nullptr;
    Objects::AutoPtr<ZvmSubRenderNode> cell = GetSubRenderNode(id);
    if (!root || !cell)
        return false;
    OctreeCell* holder = root->FindCellContainingNode(cell.get());
    if (!holder)
        return false;
    out = holder->Address();
    return true;
}

OctreeCell* ZVMRenderNode::FindCell(const Zenthor::Objects::OctreeCellAdress& address) const
{
    OctreeWorld* world = GetOctreeWorld();
    OctreeCell* root = world ? world->Root() : nullptr;
    OctreeCell* result = nullptr;
    if (!root || !root->FindChild(address, result))
        return nullptr;
    return result;
}

bool ZVMRenderNode::Consolidate()
{
    OctreeWorld* world = GetOctreeWorld();
    return world ? world->ConsolidateOctree() : true;
}

void ZVMRenderNode::DumpSpatialTree(std::list<Objects::SBox3>& boxes) const
{
    if (OctreeWorld* world = GetOctreeWorld())
        world->DumpOctree(boxes);
}

Zenthor::Objects::Box<double> ZVMRenderNode::SpatialTreeBounds() const
{
    OctreeWorld* world = GetOctreeWorld();
    return world ? world->SpatialTreeBounds() : Zenthor::Objects::Box<double>();
}

// ---- scene membership --------------------------------------------------------------

void ZVMRenderNode::NotifyAddedToScene(Zenthor::Graphics::ZvmScene* scene, int layer)
{
    mScene = scene;
    mLayer = layer;
    OctreeWorld* world = GetOctreeWorld();
    Zenthor::Graphics::IDefectManager* defects = scene ? scene->defectManager() : nullptr;
    if (world && defects && !mDefectListener)
        mDefectListener = world->addAddressChangeListener(
            [defects](const OctreeWorld::AddressMap& moved) { defects->updateCellAddresses(moved); });
}

void ZVMRenderNode::NotifyRemovedFromScene()
{
    if (mDefectListener)
        if (OctreeWorld* world = GetOctreeWorld())
            world->removeAddressChangeListener(mDefectListener);
    mDefectListener = 0;
    mScene = nullptr;
}

IChangePacket* ZVMRenderNode::NewChangePacket()
{
    return new ZvmGroupChangePacket(this);
}

// ---- world matrix and transforms ---------------------------------------------------

void ZVMRenderNode::SetWorldMatrix(Objects::SharedMatrix* m)
{
    if (!m || allZero(m->Matrix()))
        return;
    Objects::AutoPtr<Objects::SharedMatrix> copy(new Objects::SharedMatrix(m->Matrix()));
    std::uint64_t set = 0;
    {
        std::lock_guard<std::mutex> lock(mMatrixLock);
        mPending = copy;
        mLatest = copy;
        set = ++mSets;
    }
    publish(copy, set);
}

void ZVMRenderNode::publish(Objects::AutoPtr<Objects::SharedMatrix> m, std::uint64_t set)
{
    for (;;) {
        if (Zenthor::Graphics::ZvmScene* scene = mScene) {
            Objects::AutoPtr<IChangePacket> packet(NewChangePacket());
            auto* cp = Objects::InterfaceCast<ChangePacket>(packet.get());
            if (!cp)
                return;
            cp->SetFlags(CF_NewMatrix);
            cp->NewMatrix(m.get());
            scene->changeNode(packet.get(), Zenthor::Graphics::SceneItemType(mLayer));
        } else {
            WorldMatrix(m.get(), true);
        }
        std::lock_guard<std::mutex> lock(mMatrixLock);
        if (mSets == set)
            return;
        // Another thread set a matrix while this one queued an older one.
        m = mLatest;
        set = mSets;
    }
}

void ZVMRenderNode::WorldMatrix(Objects::SharedMatrix* m, bool keepReference)
{
    // The caller (the packet, or publish) holds m while the group takes it over.
    Objects::AutoPtr<Objects::SharedMatrix> released;
    std::lock_guard<std::mutex> lock(mMatrixLock);
    if (!mPending || mPending.get() == m)
        released = std::move(mPending);
    BaseGroupNode::WorldMatrix(m, keepReference);
}

Objects::SharedMatrix* ZVMRenderNode::PendingWorldMatrix() const
{
    std::lock_guard<std::mutex> lock(mMatrixLock);
    return mPending.get();
}

Objects::AutoPtr<Objects::SharedMatrix> ZVMRenderNode::heldMatrix()
{
    Objects::AutoPtr<Objects::SharedMatrix> identity;
    std::uint64_t set = 0;
    {
        std::unique_lock<std::mutex> lock(mMatrixLock, std::defer_lock);
#ifdef MW_TEST_AIDS
        if (!lock.try_lock()) {
            matrixStep(this, MatrixStep::WaitingForMatrix);
            lock.lock();
        }
#else
        lock.lock();
#endif
        if (mPending)
            return mPending;
        if (Objects::SharedMatrix* applied = BaseGroupNode::WorldMatrix())
            return Objects::AutoPtr<Objects::SharedMatrix>(applied);
#ifdef MW_TEST_AIDS
        matrixStep(this, MatrixStep::CreatingIdentity);
#endif
        identity = new Objects::SharedMatrix(Objects::ADevMatrix::Identity());
        mPending = identity;
        mLatest = identity;
        set = ++mSets;
    }
#ifdef MW_TEST_AIDS
    matrixStep(this, MatrixStep::QueuingIdentity);
#endif
    publish(identity, set);
    return identity;
}

// The raw pointer lives as long as before: the pending matrix is held by its packet until the
// group takes it over, and the group holds its matrix until the next one applies.
Objects::SharedMatrix* ZVMRenderNode::WorldMatrix()
{
    return heldMatrix().get();
}

Matrix4<float> ZVMRenderNode::currentMatrix()
{
    Objects::AutoPtr<Objects::SharedMatrix> m = heldMatrix();
    return m ? Matrix4<float>(m->Matrix()) : Matrix4<float>();
}

Objects::SBox3 ZVMRenderNode::WorldBox() const
{
    Objects::AutoPtr<Objects::SharedMatrix> pending, applied;
    {
        std::lock_guard<std::mutex> lock(mMatrixLock);
        pending = mPending;
        if (!pending)
            applied = BaseGroupNode::WorldMatrix();
    }
    const Objects::SBox3 box = ModelBox();
    if (box.IsEmpty())
        return box;
    if (pending)
        return box.Transformed(pending->Matrix());
    // The applied matrix, then every parent's (as the group's box is made).
    Objects::ADevMatrix m = applied ? applied->Matrix() : Objects::ADevMatrix();
    int depth = 0;
    for (const BaseGroupNode* p = Parent(); p && depth < 1024; p = p->Parent(), ++depth)
        if (p->WorldMatrix())
            m = Objects::ADevMatrix::Multiply(m, p->WorldMatrix()->Matrix());
    return box.Transformed(m);
}

Zenthor::Objects::Box<double> ZVMRenderNode::BoundingBox() const
{
    return Zenthor::Objects::Box<double>(WorldBox());
}

vec3<float> ZVMRenderNode::GetCenter() const
{
    const Objects::SBox3 box = WorldBox();
    return vec3<float>(float((box.minX + box.maxX) * 0.5), float((box.minY + box.maxY) * 0.5),
                       float((box.minZ + box.maxZ) * 0.5));
}

void ZVMRenderNode::TransformBy(const Objects::ADevMatrix& m)
{
    if (m.IsIdentity() || allZero(m))
        return;
    Objects::SharedMatrix* current = WorldMatrix();
    const mat4<float> base = current ? mat4<float>(current->Matrix()) : mat4<float>(Objects::ADevMatrix::Identity());
    Objects::AutoPtr<Objects::SharedMatrix> next(new Objects::SharedMatrix(Objects::ADevMatrix::Multiply(base, m)));
    SetWorldMatrix(next.get());
}

void ZVMRenderNode::TranslateBy(const vec3<float>& v)
{
    if (Vector3f(v).isZeroLength())
        return;
    TransformBy(Objects::ADevMatrix::Translation(v));
}

void ZVMRenderNode::RotateBy(float angle, const Objects::XLine<float>& line)
{
    if (Math::zero(angle, 1e-5f))
        return;
    Matrix4<float> r;
    r.Rotation(line, angle);
    TransformBy(Objects::ADevMatrix(mat4<float>(r)));
}

void ZVMRenderNode::RotateBy(float angle, const vec3<float>& axis)
{
    const Vector3f a(axis);
    if (a.isZeroLength())
        return;
    const Vector3f n = a.normalize();
    RotateBy(angle, Objects::XLine<float>(GetCenter(), vec3<float>(n.x, n.y, n.z)));
}

void ZVMRenderNode::ScaleBy(float factor)
{
    ScaleBy(factor, GetCenter());
}

void ZVMRenderNode::ScaleBy(float factor, const vec3<float>& centre)
{
    if (Math::zero(factor, 1e-5f))
        return;
    Matrix4<float> s;
    s.Scale(Vector3f(factor, factor, factor), Vector3f(centre));
    TransformBy(Objects::ADevMatrix(mat4<float>(s)));
}

// ---- units and measurements --------------------------------------------------------

void ZVMRenderNode::emitUnitsChanged()
{
    Emit([this](RenderNodeReactor* r) { r->NodeStateChanged(this, 0, Zenthor::Graphics::SceneItemType(4)); });
}

void ZVMRenderNode::SetUnitType(UnitType unit)
{
    if (unit != 0)
        mUnit = unit;
    emitUnitsChanged();
}

void ZVMRenderNode::SetDistanceWithUnits(const Vector3f& a, const Vector3f& b, double distance, UnitType unit)
{
    SetDistanceWithUnits(double((b - a).length()), distance, unit);
}

void ZVMRenderNode::SetDistanceWithUnits(double modelDistance, double distance, UnitType unit)
{
    if (!Math::greaterThan(distance, 0.0, 1e-5) || !Math::greaterThan(modelDistance, 0.0, 1e-5))
        return;
    const double millimetres = ZVUnitService::convertUnits(distance, unitCode(resolve(unit)), unitCode(kMillimetre), 1);
    const float factor = float(millimetres / modelDistance);
    Matrix4<float> m = currentMatrix();
    m.overrideScale(Vector3f(factor, factor, factor));
    Objects::AutoPtr<Objects::SharedMatrix> next(new Objects::SharedMatrix(mat4<float>(m)));
    SetWorldMatrix(next.get());
    emitUnitsChanged();
}

double ZVMRenderNode::GetDistanceWithUnits(const Vector3f& a, const Vector3f& b, std::wstring& text, UnitType unit)
{
    return GetDistanceWithUnits(double((b - a).length()), text, unit);
}

double ZVMRenderNode::GetDistanceWithUnits(double modelDistance, std::wstring& text, UnitType unit)
{
    const UnitType u = resolve(unit);
    text = unitText(u, 1);
    const double sx = currentMatrix().extractScale().x;
    return ZVUnitService::convertUnits(sx * modelDistance, unitCode(kMillimetre), unitCode(u), 1);
}

void ZVMRenderNode::ResetScaleAndUnits()
{
    Matrix4<float> m = currentMatrix();
    m.removeScale();
    Objects::AutoPtr<Objects::SharedMatrix> next(new Objects::SharedMatrix(mat4<float>(m)));
    SetWorldMatrix(next.get());
    mUnit = kMillimetre;
}

double ZVMRenderNode::GetElevationWithUnits(const Vector3f& point, std::wstring& text, Vector3f& worldPoint, UnitType unit)
{
    const UnitType u = resolve(unit);
    text = unitText(u, 1);
    worldPoint = currentMatrix().TransformPoint(point);
    return ZVUnitService::convertUnits(worldPoint.z, unitCode(kMillimetre), unitCode(u), 1);
}

void ZVMRenderNode::GetSurfaceAreaWithUnits(std::function<void(double, std::wstring)> callback, UnitType unit)
{
    // The work runs on its own thread while the caller waits (the callback runs there).
    std::async(std::launch::async, [this, &callback, unit] { surfaceAreaRun(callback, unit); }).wait();
}

void ZVMRenderNode::surfaceAreaRun(const std::function<void(double, std::wstring)>& callback, UnitType unit)
{
    if (mAreaBusy.exchange(true)) {
        mAreaRestart = true; // the running computation starts over once more
        return;
    }
    const UnitType u = resolve(unit);
    const std::wstring text = unitText(u, 2);
    double area = 0.0;
    do {
        mAreaRestart = false;
        std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
        GetSubRenderNodes(cells);
        std::atomic<bool> anySelected{false};
        std::vector<double> areas(cells.size(), 0.0);
        if (!cells.empty()) {
            tbb::parallel_for(std::size_t(0), cells.size(), [&](std::size_t i) {
                Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> best = cells[i] ? cells[i]->GetBestLODMesh() : nullptr;
                if (best && best->SelectedCount() > 0)
                    anySelected = true;
            });
            const bool selection = anySelected.load();
            tbb::parallel_for(std::size_t(0), cells.size(), [&](std::size_t i) {
                if (cells[i])
                    areas[i] = selection ? cells[i]->GetSurfaceAreaOfSelection() : cells[i]->GetSurfaceArea();
            });
        }
        double sum = 0.0;
        for (double a : areas)
            sum += a;
        std::wstring scratch;
        const double s = GetDistanceWithUnits(1.0, scratch, kMillimetre);
        area = ZVUnitService::convertUnits(sum * s * s, unitCode(kMillimetre), unitCode(u), 2);
    } while (mAreaRestart.load());
    mAreaBusy = false;
    if (callback)
        callback(area, text);
}

// ---- aggregates over the cells -----------------------------------------------------

std::uint64_t ZVMRenderNode::VertexCount() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    std::uint64_t n = 0;
    for (const auto& c : cells)
        if (auto best = c ? c->GetBestLODMesh() : nullptr)
            n += best->VertexBuffer() ? best->VertexBuffer()->VertexCount() : 0u;
    return n;
}

std::uint64_t ZVMRenderNode::FacetCount() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    std::uint64_t n = 0;
    for (const auto& c : cells)
        if (auto best = c ? c->GetBestLODMesh() : nullptr)
            n += best->PrimitiveCount();
    return n;
}

bool ZVMRenderNode::IsTextured() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    for (const auto& c : cells) {
        auto* basic = c ? Objects::InterfaceCast<Devices::ZvmBasicMaterialEffectInstance>(c->MaterialInst()) : nullptr;
        if (basic && basic->BaseTexture())
            return true;
    }
    return false;
}

bool ZVMRenderNode::hasIsolation() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    for (const auto& c : cells)
        if (c && c->HasIsolationFacets())
            return true;
    return false;
}

Zenthor::Objects::RawMaterialList ZVMRenderNode::GetMaterials() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    Zenthor::Objects::RawMaterialList out;
    std::vector<std::wstring> seen;
    for (const auto& c : cells) {
        if (!c)
            continue;
        const std::wstring name = c->MaterialName();
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        // The loaded material of that name, with the instance's current values when it has one.
        Zenthor::Objects::RawMaterial raw;
        for (const auto& h : mHeaderMaterials)
            if (h.materialName() && name == h.materialName()) {
                raw = h;
                break;
            }
        Zenthor::Objects::RawMaterial live(raw);
        if (describe(c->MaterialInst(), live)) {
            if (!live.textureTag() || !*live.textureTag())
                live.textureTag(raw.textureTag());
            raw = live;
        }
        raw.materialName(name.c_str());
        out.push_back(raw);
    }
    return out;
}

Zenthor::Objects::ModelInfo ZVMRenderNode::GetInfo() const
{
    std::vector<Objects::AutoPtr<ZvmSubRenderNode>> cells;
    GetSubRenderNodes(cells);
    Zenthor::Objects::ModelInfo info;
    info.count1 = VertexCount();
    info.count2 = FacetCount();
    const Zenthor::Objects::Box<double> box = BoundingBox();
    const Zenthor::Objects::Box<double> tree = SpatialTreeBounds();
    info.vector1 = box.minimum();
    info.vector2 = box.maximum();
    info.vector3 = tree.minimum();
    info.vector4 = tree.maximum();
    info.value = std::uint32_t(cells.size());
    return info;
}

// ---- survey points -------------------------------------------------------------------

bool ZVMRenderNode::AddSurveyPoint(const Zenthor::Objects::SurveyPoint& p)
{
    for (const auto& q : mSurvey)
        if (q == p)
            return false;
    mSurvey.push_back(p);
    return true;
}

bool ZVMRenderNode::RemoveSurveyPoint(const std::wstring& label)
{
    for (auto it = mSurvey.begin(); it != mSurvey.end(); ++it)
        if (Zenthor::Objects::Util::CaseInsensitiveCompare(it->getLabel(), label)) {
            mSurvey.erase(it);
            return true;
        }
    return false;
}

bool ZVMRenderNode::GetSurveyPoint(const std::wstring& label, Zenthor::Objects::SurveyPoint& out) const
{
    for (const auto& p : mSurvey)
        if (Zenthor::Objects::Util::CaseInsensitiveCompare(p.getLabel(), label)) {
            out = p;
            return true;
        }
    return false;
}

bool ZVMRenderNode::SetSurveyPointsStatus(bool hasReference)
{
    for (auto& p : mSurvey)
        p.hasReferenceCoordinate(hasReference);
    return true;
}

bool ZVMRenderNode::AllowSetDistance() const
{
    int referenced = 0;
    for (const auto& p : mSurvey)
        referenced += p.hasReferenceCoordinate() ? 1 : 0;
    return referenced < 3;
}

bool ZVMRenderNode::AllowSetOrientation() const
{
    return AllowSetDistance();
}

bool ZVMRenderNode::AlignUsingSurveyPoints()
{
    Matrix4<float> m;
    m.SetIdentity();
    if (!Zenthor::Algorithm::MeshAlignment::LeastSquaresEstimation(mSurvey, m))
        return false;
    Objects::AutoPtr<Objects::SharedMatrix> next(new Objects::SharedMatrix(mat4<float>(m)));
    SetWorldMatrix(next.get());
    return true;
}

} // namespace Graphics
} // namespace KVX

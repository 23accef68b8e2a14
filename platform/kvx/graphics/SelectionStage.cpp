#include "platform/kvx/graphics/SelectionStage.h"

#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/TriangleBVH.h"
#include "platform/kvx/devices/DrawContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVX {
namespace Graphics {

using Objects::ADevMatrix;
using Objects::AutoPtr;
using Objects::UString;
using D3 = vec3<double>;

namespace StageParameterNames {
const UString* World() { static const UString* n = Objects::Intern(L"World"); return n; }
const UString* Camera() { static const UString* n = Objects::Intern(L"Camera"); return n; }
const UString* SelectionContext() { static const UString* n = Objects::Intern(L"Selection Context"); return n; }
const UString* SelectionRegion() { static const UString* n = Objects::Intern(L"Selection Region"); return n; }
const UString* IntersectionList() { static const UString* n = Objects::Intern(L"Intersection List"); return n; }
const UString* Agents() { static const UString* n = Objects::Intern(L"List of Agents"); return n; }
const UString* AgentNames() { static const UString* n = Objects::Intern(L"List of Agent Strings"); return n; }
} // namespace StageParameterNames

namespace {

struct M4 {
    double m[16];
    explicit M4(const mat4<float>& a) { for (int i = 0; i < 16; ++i) m[i] = a.m[i]; }
    M4() { for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0; }
    static M4 mul(const M4& a, const M4& b)
    {
        M4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a.m[4 * i + k] * b.m[4 * k + j];
                r.m[4 * i + j] = s;
            }
        return r;
    }
    void apply(const D3& p, double w, double out[4]) const
    {
        for (int j = 0; j < 4; ++j)
            out[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + w * m[12 + j];
    }
    D3 point(const D3& p) const { double o[4]; apply(p, 1.0, o); return D3(o[0], o[1], o[2]); }
    D3 vector(const D3& v) const { double o[4]; apply(v, 0.0, o); return D3(o[0], o[1], o[2]); }
};

bool invert(const M4& a, M4& out)
{
    return Objects::InvertMatrix4d(a.m, out.m);
}

D3 sub(const D3& a, const D3& b) { return D3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3 cross(const D3& a, const D3& b) { return D3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 unit(const D3& a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? D3(a.x / l, a.y / l, a.z / l) : a;
}

} // namespace

// Everything one run needs, fixed at its start.
struct SelectionStage::Pass {
    Devices::SelectionContext* context = nullptr;
    Devices::IIntersectionList* list = nullptr;
    Devices::ISelectionRegion2D* region2D = nullptr;
    Devices::RayRegion* ray = nullptr;
    Devices::SphereRegion* sphere = nullptr;
    M4 view, viewProj;
    bool perspective = true;
    D3 eye, viewDir;
    double width = 0, height = 0;
    // The pick ray of a point region or a ray region (world space).
    bool hasRay = false;
    D3 rayOrigin, rayDir;
    double rayTMin = 0, rayTMax = std::numeric_limits<double>::infinity();
    int added = 0;

    // Screen point (pixels, y down) of a world point; false behind the eye.
    bool project(const D3& world, D3& screen) const
    {
        double c[4];
        viewProj.apply(world, 1.0, c);
        if (!(c[3] > 1e-12) || !std::isfinite(c[3]))
            return false;
        screen = D3((c[0] / c[3] * 0.5 + 0.5) * width, (0.5 - c[1] / c[3] * 0.5) * height, c[2] / c[3]);
        return std::isfinite(screen.x) && std::isfinite(screen.y);
    }
    double depth(const D3& world) const { return view.point(world).z; }
    // Screen rectangle of a box under a matrix; false when a corner is behind the eye.
    bool screenRect(const Objects::SBox3& box, const M4& model, double& x0, double& y0, double& x1, double& y1) const
    {
        x0 = y0 = std::numeric_limits<double>::infinity();
        x1 = y1 = -x0;
        for (int i = 0; i < 8; ++i) {
            const D3 p((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY, (i & 4) ? box.maxZ : box.minZ);
            D3 s;
            if (!project(model.point(p), s))
                return false;
            x0 = std::min(x0, s.x);
            y0 = std::min(y0, s.y);
            x1 = std::max(x1, s.x);
            y1 = std::max(y1, s.y);
        }
        return true;
    }
    // Whether the ball meets the box under the matrix (the box's world box), and whether
    // it holds every corner.
    bool ballMeetsBox(const Objects::SBox3& box, const M4& model, bool& inside) const
    {
        const D3 c(sphere->Centre().x, sphere->Centre().y, sphere->Centre().z);
        const double r2 = double(sphere->SquaredRadius());
        Objects::SBox3 wb = Objects::SBox3::Empty();
        inside = true;
        for (int i = 0; i < 8; ++i) {
            const D3 p = model.point(D3((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                        (i & 4) ? box.maxZ : box.minZ));
            wb.Rebox(p);
            const D3 d = sub(p, c);
            if (dot(d, d) > r2)
                inside = false;
        }
        const double q[3] = {c.x, c.y, c.z}, lo[3] = {wb.minX, wb.minY, wb.minZ}, hi[3] = {wb.maxX, wb.maxY, wb.maxZ};
        double d2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double e = q[a] < lo[a] ? lo[a] - q[a] : (q[a] > hi[a] ? q[a] - hi[a] : 0.0);
            d2 += e * e;
        }
        return d2 <= r2;
    }
    bool ballMeetsTriangle(const D3& a, const D3& b, const D3& c) const
    {
        const D3 p(sphere->Centre().x, sphere->Centre().y, sphere->Centre().z);
        const D3 q = closestOnTriangle(p, a, b, c);
        const D3 d = sub(q, p);
        return dot(d, d) <= double(sphere->SquaredRadius());
    }
    // Closest point of a triangle to a point (regions of the triangle's Voronoi diagram).
    static D3 closestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c)
    {
        auto along = [](const D3& o, const D3& d, double t) { return D3(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z); };
        const D3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0)
            return a;
        const D3 bp = sub(p, b);
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3)
            return b;
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return along(a, ab, d1 / (d1 - d3));
        const D3 cp = sub(p, c);
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6)
            return c;
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return along(a, ac, d2 / (d2 - d6));
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        const double sum = va + vb + vc;
        if (!(std::fabs(sum) > 0))
            return a; // degenerate: any corner
        const double v = vb / sum, w = vc / sum;
        return D3(a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w);
    }
    bool frontFacing(const D3& a, const D3& b, const D3& c) const
    {
        const D3 n = cross(sub(b, a), sub(c, a));
        const D3 toEye = perspective ? sub(eye, a) : D3(-viewDir.x, -viewDir.y, -viewDir.z);
        return dot(n, toEye) > 0;
    }
};

int AAgent::BeginPass(Devices::ADrawContext&, Objects::IWorld*, bool)
{
    return 0;
}

int AAgent::EndPass(Devices::ADrawContext&, Objects::IWorld*)
{
    return 0;
}

EntityAgent::EntityAgent()
{
    mParameters.Add(StageParameterNames::SelectionContext());
    mParameters.Add(StageParameterNames::IntersectionList());
}

int EntityAgent::BeginPass(Devices::ADrawContext&, Objects::IWorld*, bool)
{
    return 0;
}

int EntityAgent::Visit(Devices::ADrawContext&, TraversalState* state, Objects::IWorldIterator**)
{
    if (!mStage || !mStage->mPass || !state || !state->CurrentNode())
        return AR_Skip;
    bool stop = false;
    mStage->pickNode(*mStage->mPass, *state, stop);
    return stop ? AR_Stop : AR_Handled;
}

SelectionStage::SelectionStage(Devices::AVirtualDevice* device) : mDrawContext(new Devices::ADrawContext(device))
{
    namespace N = StageParameterNames;
    for (const UString* n : {N::World(), N::Camera(), N::SelectionContext(), N::SelectionRegion(), N::IntersectionList()})
        mParameters.Add(n);
    mParameters.Set(N::Agents(), &mAgents);
    mParameters.Set(N::AgentNames(), &mAgentNames);
}

SelectionStage::~SelectionStage()
{
    for (auto& a : mAgents)
        if (auto* e = Objects::InterfaceCast<EntityAgent>(a.get()))
            e->mStage = nullptr;
}

void SelectionStage::Setup(bool defaults)
{
    if (!defaults)
        return;
    const UString* entity = Objects::Intern(L"EntityAgent");
    if (std::find(mAgentNames.begin(), mAgentNames.end(), entity) == mAgentNames.end()) {
        EntityAgent* agent = new EntityAgent;
        agent->mStage = this;
        mAgentNames.push_back(entity);
        mAgents.emplace_back(agent);
    }
}

void SelectionStage::Setup(int)
{
    for (auto& a : mAgents) {
        a->Parameters().Set(StageParameterNames::SelectionContext(),
                            mParameters.Get(StageParameterNames::SelectionContext()));
        a->Parameters().Set(StageParameterNames::IntersectionList(),
                            mParameters.Get(StageParameterNames::IntersectionList()));
    }
}

void SelectionStage::InsertAgent(const UString* name, AAgent* agent, const UString* before)
{
    if (!agent)
        return;
    auto it = std::find(mAgentNames.begin(), mAgentNames.end(), before);
    const std::size_t at = std::size_t(it - mAgentNames.begin());
    mAgentNames.insert(mAgentNames.begin() + long(at), name);
    mAgents.insert(mAgents.begin() + long(std::min(at, mAgents.size())), AutoPtr<AAgent>(agent));
}

void SelectionStage::SetWorld(Objects::IWorld* world) { mParameters.SetObject(StageParameterNames::World(), world); }
Objects::IWorld* SelectionStage::World() const
{
    return static_cast<Objects::IWorld*>(static_cast<Objects::ARefCounted*>(mParameters.Get(StageParameterNames::World())));
}
void SelectionStage::SetCamera(Devices::IRenderCamera* camera)
{
    mParameters.SetObject(StageParameterNames::Camera(), camera);
}
Devices::IRenderCamera* SelectionStage::Camera() const
{
    return static_cast<Devices::IRenderCamera*>(
        static_cast<Objects::ARefCounted*>(mParameters.Get(StageParameterNames::Camera())));
}
void SelectionStage::SetSelectionContext(Devices::SelectionContext* c)
{
    mParameters.Set(StageParameterNames::SelectionContext(), c);
}
Devices::SelectionContext* SelectionStage::SelectionContext() const
{
    return static_cast<Devices::SelectionContext*>(mParameters.Get(StageParameterNames::SelectionContext()));
}
void SelectionStage::SetSelectionRegion(Devices::ISelectionRegion* r)
{
    mParameters.SetObject(StageParameterNames::SelectionRegion(), r);
}
Devices::ISelectionRegion* SelectionStage::SelectionRegion() const
{
    return static_cast<Devices::ISelectionRegion*>(
        static_cast<Objects::ARefCounted*>(mParameters.Get(StageParameterNames::SelectionRegion())));
}
void SelectionStage::SetIntersectionList(Devices::IIntersectionList* l)
{
    mParameters.Set(StageParameterNames::IntersectionList(), l);
}
Devices::IIntersectionList* SelectionStage::IntersectionList() const
{
    return static_cast<Devices::IIntersectionList*>(mParameters.Get(StageParameterNames::IntersectionList()));
}

void SelectionStage::SetViewportSize(float width, float height)
{
    mWidth = width;
    mHeight = height;
}

bool SelectionStage::Run(int, bool, double)
{
    Objects::IWorld* world = World();
    Devices::IRenderCamera* camera = Camera();
    Pass pass;
    pass.context = SelectionContext();
    pass.list = IntersectionList();
    Devices::ISelectionRegion* region = SelectionRegion();
    if (!world || !camera || !pass.context || !pass.list || !region)
        return false;
    pass.region2D = Objects::InterfaceCast<Devices::ISelectionRegion2D>(region);
    pass.ray = Objects::InterfaceCast<Devices::RayRegion>(region);
    pass.sphere = Objects::InterfaceCast<Devices::SphereRegion>(region);
    if (!pass.region2D && !pass.ray && !pass.sphere)
        return false;

    pass.view = M4(camera->ViewMatrix()->Matrix());
    pass.viewProj = M4::mul(pass.view, M4(camera->ProjectionMatrix()->Matrix()));
    pass.perspective = camera->ProjectionMatrix()->Matrix().m[11] != 0.0f;
    M4 invView, invViewProj;
    if (!invert(pass.view, invView) || !invert(pass.viewProj, invViewProj))
        return false;
    pass.eye = D3(invView.m[12], invView.m[13], invView.m[14]);
    pass.viewDir = unit(D3(invView.m[8], invView.m[9], invView.m[10]));
    pass.width = pass.region2D && pass.region2D->ViewportWidth() > 0 ? pass.region2D->ViewportWidth() : mWidth;
    pass.height = pass.region2D && pass.region2D->ViewportHeight() > 0 ? pass.region2D->ViewportHeight() : mHeight;
    if (pass.region2D && !(pass.width > 0 && pass.height > 0))
        return false;

    if (pass.ray) {
        pass.hasRay = true;
        pass.rayOrigin = pass.ray->Origin();
        pass.rayDir = pass.ray->Direction();
        if (!(dot(pass.rayDir, pass.rayDir) > 0))
            return false;
    } else if (auto* point = Objects::InterfaceCast<Devices::PointRegion>(pass.region2D)) {
        const double nx = 2.0 * point->X() / pass.width - 1.0, ny = 1.0 - 2.0 * point->Y() / pass.height;
        double a[4], b[4];
        invViewProj.apply(D3(nx, ny, 0.0), 1.0, a);
        invViewProj.apply(D3(nx, ny, 0.5), 1.0, b);
        if (a[3] == 0 || b[3] == 0)
            return false;
        const D3 p0(a[0] / a[3], a[1] / a[3], a[2] / a[3]), p1(b[0] / b[3], b[1] / b[3], b[2] / b[3]);
        pass.hasRay = true;
        pass.rayDir = sub(p1, p0);
        if (pass.perspective) {
            pass.rayOrigin = pass.eye;
        } else {
            // Everything along the line is in view of an orthographic camera.
            pass.rayOrigin = p0;
            pass.rayTMin = -std::numeric_limits<double>::infinity();
        }
    }

    mPass = &pass;
    for (auto& a : mAgents)
        a->BeginPass(*mDrawContext, world, true);
    bool stop = false;
    // Whole cells the region cannot reach are passed over (their boxes are world boxes).
    std::vector<const ISpatialCell*> cells;
    world->Cells(cells);
    for (const ISpatialCell* cell : cells) {
        if (!cellReachable(pass, cell->CellBox()))
            continue;
        for (int i = 0; i < cell->MemberCount() && !stop; ++i)
            traverse(pass, cell->Member(i), ADevMatrix(), stop);
        if (stop)
            break;
    }
    for (auto& a : mAgents)
        a->EndPass(*mDrawContext, world);
    mPass = nullptr;
    if (pass.context->SelectionHint() == Devices::SH_SortByDepth)
        pass.list->SortByDepth();
    return true;
}

bool SelectionStage::cellReachable(const Pass& pass, const Objects::SBox3& box) const
{
    if (box.IsEmpty())
        return false;
    if (pass.region2D) {
        double x0, y0, x1, y1;
        // A box reaching behind the eye is kept.
        return !pass.screenRect(box, M4(), x0, y0, x1, y1) || pass.region2D->IntersectsRect(x0, y0, x1, y1);
    }
    if (pass.sphere) {
        bool inside = false;
        return pass.ballMeetsBox(box, M4(), inside);
    }
    // Slab test of the pick ray.
    double t0 = pass.rayTMin, t1 = pass.rayTMax;
    const double o[3] = {pass.rayOrigin.x, pass.rayOrigin.y, pass.rayOrigin.z};
    const double d[3] = {pass.rayDir.x, pass.rayDir.y, pass.rayDir.z};
    const double lo[3] = {box.minX, box.minY, box.minZ}, hi[3] = {box.maxX, box.maxY, box.maxZ};
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0) {
            if (o[a] < lo[a] || o[a] > hi[a])
                return false;
            continue;
        }
        double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    return true;
}

void SelectionStage::traverse(Pass& pass, ARenderNode* node, const ADevMatrix& parent, bool& stop)
{
    if (!node || stop || !node->IsPickable())
        return;
    const ADevMatrix local = node->WorldMatrix() ? ADevMatrix(ADevMatrix::Multiply(node->LocalMatrix(), parent)) : parent;
    const M4 model(local);
    const Objects::SBox3 box = node->ModelBox();
    if (box.IsEmpty())
        return;

    // Cull what the region cannot reach.
    std::uint8_t flags = 0;
    double x0, y0, x1, y1;
    const bool inFront = pass.screenRect(box, model, x0, y0, x1, y1);
    if (pass.region2D && inFront) {
        if (!pass.region2D->IntersectsRect(x0, y0, x1, y1))
            return;
        if (pass.region2D->ContainsRect(x0, y0, x1, y1))
            flags |= TS_InsideRegion;
    }
    if (pass.sphere) {
        bool inside = false;
        if (!pass.ballMeetsBox(box, model, inside))
            return;
        if (inside)
            flags |= TS_InsideRegion;
    }

    if (node->PickKind() & pass.context->SelectionType()) {
        TraversalState state;
        state.SetWorldMatrix(new Objects::SharedMatrix(local));
        state.SetWorldBox(box.Transformed(local));
        state.SetFlags(flags);
        state.SetCurrentNode(node);
        Objects::EmptyIterator none;
        Objects::IWorldIterator* iterator = &none;
        for (auto& agent : mAgents) {
            const int code = agent->Visit(*mDrawContext, &state, &iterator);
            if (code == AR_Stop) {
                stop = true;
                return;
            }
            if (code == AR_Handled)
                break;
        }
        if (pass.context->StopAtFirstHit() && pass.added > 0) {
            stop = true;
            return;
        }
    }
    if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node))
        for (const auto& child : group->Children()) {
            traverse(pass, child.get(), local, stop);
            if (stop)
                return;
        }
}

void SelectionStage::pickNode(Pass& pass, TraversalState& state, bool& stop)
{
    ARenderNode* node = state.CurrentNode();
    const M4 model(state.Matrix());
    const Devices::SelectionContext& ctx = *pass.context;
    const bool wholeNodes = ctx.SelectionLevel() != Devices::SL_Face;
    const bool cull = ctx.IsCullBackface();

    auto add = [&](int face, const D3& point, const D3& normal, double depth) {
        Devices::IIntersection* hit = pass.list->NewIntersection(node, wholeNodes ? -1 : face, point, normal, depth);
        AutoPtr<Devices::IIntersection> hold(hit);
        pass.list->Append(hit);
        ++pass.added;
        if (ctx.Callbacks().callback) {
            Devices::SelectionCBData data;
            data.intersection = hit;
            data.userData = ctx.Callbacks().userData;
            if (ctx.Callbacks().callback(data))
                stop = true;
        }
        if (ctx.StopAtFirstHit())
            stop = true;
    };

    if (const TriangleBVH* bvh = node->PickTriangles()) {
        M4 inverse;
        if (!invert(model, inverse))
            return;
        if (pass.hasRay) {
            const D3 o = inverse.point(pass.rayOrigin), d = inverse.vector(pass.rayDir);
            // Face culling is decided in world space below, so the model-space test keeps both sides.
            std::vector<TriangleBVH::Hit> hits;
            bvh->AllHits(o, d, pass.rayTMin, pass.rayTMax, false, hits);
            std::sort(hits.begin(), hits.end(), [](const TriangleBVH::Hit& a, const TriangleBVH::Hit& b) {
                return a.t < b.t || (a.t == b.t && a.face < b.face);
            });
            const bool all = (ctx.SelectionOutput() & Devices::SO_AllHits) != 0 && !wholeNodes;
            for (const TriangleBVH::Hit& h : hits) {
                const D3 p(pass.rayOrigin.x + h.t * pass.rayDir.x, pass.rayOrigin.y + h.t * pass.rayDir.y,
                           pass.rayOrigin.z + h.t * pass.rayDir.z);
                // The hit triangle's world corners give its facing and normal.
                D3 a, b, c;
                if (!bvh->Triangle(h.face, a, b, c))
                    continue;
                a = model.point(a);
                b = model.point(b);
                c = model.point(c);
                const D3 n = unit(cross(sub(b, a), sub(c, a)));
                const bool front = dot(n, pass.rayDir) < 0;
                if (cull && !front)
                    continue;
                add(h.face, p, n, pass.ray ? h.t : pass.depth(p));
                if (!all || stop)
                    break;
            }
            return;
        }
        const bool inside = (state.Flags() & TS_InsideRegion) != 0;
        if (inside && wholeNodes && !cull) {
            const Objects::SBox3& wb = state.WorldBox();
            const D3 centre = wb.Center();
            add(-1, centre, D3(), pass.depth(centre));
            return;
        }
        bool done = false;
        bvh->Query(
            [&](const Objects::SBox3& b) {
                if (inside)
                    return true;
                if (pass.sphere) {
                    bool all = false;
                    return pass.ballMeetsBox(b, model, all);
                }
                double x0, y0, x1, y1;
                if (!pass.screenRect(b, model, x0, y0, x1, y1))
                    return true; // partly behind the eye: look inside
                return pass.region2D->IntersectsRect(x0, y0, x1, y1);
            },
            [&](int face, const D3& ta, const D3& tb, const D3& tc) {
                const D3 a = model.point(ta), b = model.point(tb), c = model.point(tc);
                if (cull && !pass.frontFacing(a, b, c))
                    return true;
                if (pass.sphere) {
                    if (!inside && !pass.ballMeetsTriangle(a, b, c))
                        return true;
                } else {
                    D3 sa, sb, sc;
                    if (!pass.project(a, sa) || !pass.project(b, sb) || !pass.project(c, sc))
                        return true;
                    if (!inside && !pass.region2D->IntersectsTriangle(sa, sb, sc))
                        return true;
                }
                const D3 centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
                add(face, centroid, unit(cross(sub(b, a), sub(c, a))), pass.depth(centroid));
                if (wholeNodes || stop) {
                    done = true;
                    return false;
                }
                return true;
            });
        (void)done;
        return;
    }

    std::vector<D3> points;
    bool closed = false;
    if (node->PickLines(points, closed) && !points.empty()) {
        const std::size_t segments = points.size() < 2 ? 0 : (closed ? points.size() : points.size() - 1);
        for (std::size_t i = 0; i < segments && !stop; ++i) {
            const D3 a = model.point(points[i]), b = model.point(points[(i + 1) % points.size()]);
            D3 sa, sb;
            bool hit = false;
            if (pass.region2D) {
                hit = pass.project(a, sa) && pass.project(b, sb) && pass.region2D->IntersectsSegment(sa, sb);
            }
            if (hit) {
                const D3 mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
                add(int(i), mid, D3(), pass.depth(mid));
                if (wholeNodes)
                    break;
            }
        }
        return;
    }

    // Nodes known only by their box (labels): the box on screen.
    if (pass.region2D) {
        double x0, y0, x1, y1;
        if (pass.screenRect(node->ModelBox(), model, x0, y0, x1, y1) && pass.region2D->IntersectsRect(x0, y0, x1, y1)) {
            const D3 centre = state.WorldBox().Center();
            add(-1, centre, D3(), pass.depth(centre));
        }
    }
}

} // namespace Graphics
} // namespace KVX

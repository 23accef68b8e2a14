// Picking: a stage traverses a world with a camera for a region and fills an
// intersection list, asking its agents in order at every node.
#pragma once

#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/graphics/Selection.h"
#include "platform/kvx/graphics/StageParameters.h"
#include "platform/kvx/graphics/World.h"

#include <functional>
#include <memory>
#include <vector>

namespace KVX {
namespace Devices {
class ADrawContext;
class AVirtualDevice;
} // namespace Devices

namespace Graphics {

// Codes an agent's Visit answers.
enum EAgentResult : int {
    AR_Continue = 1, // not handled: ask the next agent
    AR_Handled = 2,  // handled: the remaining agents are skipped for this node
    AR_Stop = 3,     // handled, and the traversal ends
    AR_Skip = 4,     // the agent does not apply to this node: ask the next agent
};

// Bit of the traversal state's flag byte: the node's box lies wholly inside the region.
constexpr std::uint8_t TS_InsideRegion = 0x80;

class AAgent : public Objects::ARefCounted, public Objects::IClone {
    KVX_DECLARE_INTERFACE(AAgent, Objects::ARefCounted)
public:
    StageParameters& Parameters() { return mParameters; }
    const StageParameters& Parameters() const { return mParameters; }
    virtual int BeginPass(Devices::ADrawContext& context, Objects::IWorld* world, bool first);
    virtual int Visit(Devices::ADrawContext& context, TraversalState* state, Objects::IWorldIterator** iterator) = 0;
    virtual int EndPass(Devices::ADrawContext& context, Objects::IWorld* world);

protected:
    StageParameters mParameters;
};

// Parameter names of stages and agents.
namespace StageParameterNames {
const Objects::UString* World();            // "World"
const Objects::UString* Camera();           // "Camera"
const Objects::UString* SelectionContext(); // "Selection Context"
const Objects::UString* SelectionRegion();  // "Selection Region"
const Objects::UString* IntersectionList(); // "Intersection List"
const Objects::UString* Agents();           // "List of Agents"
const Objects::UString* AgentNames();       // "List of Agent Strings"
} // namespace StageParameterNames

// The default agent: tests the node's triangles and lines against the region and
// appends the hits.
class EntityAgent : public AAgent {
    KVX_DECLARE_INTERFACE(EntityAgent, AAgent)
public:
    EntityAgent();
    Objects::ARefCounted* Clone() const override { return new EntityAgent; }
    int BeginPass(Devices::ADrawContext& context, Objects::IWorld* world, bool first) override;
    int Visit(Devices::ADrawContext& context, TraversalState* state, Objects::IWorldIterator** iterator) override;

private:
    friend class SelectionStage;
    class SelectionStage* mStage = nullptr;
};

// Takes the hits of a run in place of an intersection list, in the order the list would hold
// them before it is sorted.
class HitReceiver {
public:
    virtual void Take(ARenderNode* node, int face, const vec3<double>& point, const vec3<double>& normal,
                      double depth) = 0;
    // Told, before the run has decided, of a face it is likely to hand: what Take will read of it
    // may be read meanwhile. It decides nothing.
    virtual void Expect(ARenderNode*, int) {}

protected:
    ~HitReceiver() = default;
};

class SelectionStage : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(SelectionStage, Objects::ARefCounted)
public:
    // device may be null: picking needs none.
    explicit SelectionStage(Devices::AVirtualDevice* device = nullptr);
    ~SelectionStage() override;

    // First set-up: with true, the agent lists get their default ("EntityAgent").
    void Setup(bool defaults);
    // Second set-up: wires the selection context and the list into the agents.
    void Setup(int);
    // Traverses once: clears nothing, appends to the list; sorts it by depth when the
    // context asks. False without world, camera, context, region or list.
    bool Run(int passes = 0, bool clearDepth = true, double time = 0.0);
    // Runs once on a region lent for the run, no reference taken (the caller holds it); the
    // stage then holds no region.
    bool RunWith(Devices::ISelectionRegion* region);
    // The same, each hit handed to the receiver and none to the list, which may be unset. False,
    // with nothing run, where the hits must be listed: other agents or a callback.
    bool RunWith(Devices::ISelectionRegion* region, HitReceiver& receiver);

    StageParameters& Parameters() { return mParameters; }
    // Typed access to the parameters.
    void SetWorld(Objects::IWorld* world);
    Objects::IWorld* World() const
    {
        return static_cast<Objects::IWorld*>(static_cast<Objects::ARefCounted*>(
            mAt[0] >= 0 ? mParameters.ValueAt(mAt[0]) : mParameters.Get(StageParameterNames::World())));
    }
    void SetCamera(Devices::IRenderCamera* camera);
    Devices::IRenderCamera* Camera() const
    {
        return static_cast<Devices::IRenderCamera*>(static_cast<Objects::ARefCounted*>(
            mAt[1] >= 0 ? mParameters.ValueAt(mAt[1]) : mParameters.Get(StageParameterNames::Camera())));
    }
    void SetSelectionContext(Devices::SelectionContext* context);
    Devices::SelectionContext* SelectionContext() const;
    void SetSelectionRegion(Devices::ISelectionRegion* region);
    Devices::ISelectionRegion* SelectionRegion() const;
    void SetIntersectionList(Devices::IIntersectionList* list);
    Devices::IIntersectionList* IntersectionList() const;

    // The agent lists, in calling order; names and agents pair up by position.
    std::vector<const Objects::UString*>& AgentNames() { return mAgentNames; }
    std::vector<Objects::AutoPtr<AAgent>>& Agents() { return mAgents; }
    // Inserts an agent before the one named before (at the end when absent).
    void InsertAgent(const Objects::UString* name, AAgent* agent, const Objects::UString* before);

    // Viewport in pixels used when the region does not carry one.
    void SetViewportSize(float width, float height);

    // Told how far a run for a screen or ball region has come, in [0, 1]: the triangle
    // hierarchies of the meshes it reaches built, then its cells walked. Called only on the
    // thread that runs the pass, between pieces of work; empty: nobody is told.
    void SetProgressListener(std::function<void(float)> listener) { mProgress = std::move(listener); }

    // A pick ray, origin + t direction from t = 0 on, and the first hit a run for it gives.
    struct PickRay {
        vec3<double> origin, direction;
    };
    struct RayHit {
        bool answered = false;       // false: the ray is to be picked by a run of its own
        ARenderNode* node = nullptr; // null: nothing met
        int face = -1;
        double t = 0;
    };
    // For rays 0 .. count - 1, given by ray(i), the first hit of a run with a ray region (face
    // level, nearest only, sorted by depth), told to done(i, hit). Rays are cast in parallel:
    // both are called from several threads at once, once for each ray. False, with no ray
    // cast, where a run would do more than pick triangles: other agents, a callback, whole
    // nodes, every hit or the first hit only.
    bool NearestAlongRays(std::size_t count, const std::function<PickRay(std::size_t)>& ray,
                          const std::function<void(std::size_t, const RayHit&)>& done);

#ifdef MW_TEST_AIDS
    // Testing aid: how many nodes the walks of every stage have visited in the process.
    static std::uint64_t WalkedNodes();
#endif

private:
    friend class EntityAgent;
    struct Pass;
    struct Caches;
    bool cellReachable(const Pass& pass, const Objects::SBox3& box) const;
    void traverse(Pass& pass, ARenderNode* node, const Objects::ADevMatrix& parent, bool& stop);
    void pickNode(Pass& pass, TraversalState& state, bool& stop);
    void pickAlongRay(Pass& pass, ARenderNode* node, const Objects::ADevMatrix& local, const TriangleBVH* bvh,
                      bool& stop);
    void addHit(Pass& pass, ARenderNode* node, int face, const vec3<double>& point, const vec3<double>& normal,
                double depth, bool& stop);
    bool onlyEntityAgents() const;
    void traverseCells(Pass& pass, Objects::IWorld* world, bool& stop);
    void traverseCellsAlongRay(Pass& pass, Objects::IWorld* world, bool& stop);
    bool worldHits(Pass& pass);
    struct RayNodes;
    // The triangle nodes a ray's run walks, in its order, each with its place.
    void collectRayNodes(Objects::IWorld* world, int type);
    void collectRayNode(ARenderNode* node, const Objects::ADevMatrix& parent, int type, std::uint32_t cell);

    StageParameters mParameters;
    // Places of the world, camera, context, list and region among the values (-1 while the
    // stage has none of that name): a name is looked up only while its place is unknown.
    int mAt[5] = {-1, -1, -1, -1, -1};
    int place(int k, const Objects::UString* (*name)())
    {
        int& at = mAt[k];
        if (at < 0)
            at = mParameters.IndexOf(name());
        return at;
    }
    std::vector<const Objects::UString*> mAgentNames;
    std::vector<Objects::AutoPtr<AAgent>> mAgents;
    Objects::AutoPtr<Devices::ADrawContext> mDrawContext;
    float mWidth = 0, mHeight = 0;
    Pass* mPass = nullptr;
    // Set for a run whose hits go to it instead of the list.
    HitReceiver* mReceiver = nullptr;
    // Kept between runs: the camera's inverses, and the boxes of the world's cell members
    // for pick rays.
    std::unique_ptr<Caches> mCaches;
    std::unique_ptr<RayNodes> mRayNodes;
    std::function<void(float)> mProgress;
};

} // namespace Graphics
} // namespace KVX

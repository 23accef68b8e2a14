// Frame passes: named fragments with parameter maps, connected output to input into
// graphs and run in order; render lists and the agent chain of the scene pass.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

// One drawable of a pass.
struct RenderItem {
    AutoPtr<SimpleMesh> mesh;
    AutoPtr<EffectInstance> effect;
    Mat4 world;
    Vec4 color{1, 1, 1, 1}; // handed to the effect's transparency test
    unsigned flags = 0;     // bit 0: hidden
    // The scene object it stands for, held as long as the item: a scene change on another
    // thread may drop the object from its world between the filling of a list and its passes.
    AutoPtr<Objects::ARefCounted> node;
    AutoPtr<ClipPlaneSet> clipPlanes;     // the object's own clip planes, or null
    bool IsHidden() const { return (flags & 1u) != 0; }
    // View-space depth of the centre of the mesh's box (larger is farther).
    float Depth(const ADrawContext& context) const;
};

class RenderList : public ARefCounted {
    KVX_DECLARE_INTERFACE(RenderList, ARefCounted)
public:
    std::vector<RenderItem> items;
    void Add(SimpleMesh* mesh, EffectInstance* effect, const Mat4& world = Mat4());
};

// Orders a list far to near for blending.
void SortRenderListByZ(RenderList& list, const ADrawContext& context);

// ---- agents ------------------------------------------------------------------------

enum EAgentResult { AR_Continue = 1, AR_Skip = 4 };

// What the agents of one pass share.
struct PassState {
    AutoPtr<RenderList> transparent;  // filled by the transparency agent
    bool discardTransparent = false;  // transparent items are dropped instead of deferred
    bool testOriginalObject = false;  // ignore the pass's override effect when testing
};

// Visits every item of a pass in chain order; an agent answering AR_Skip ends the item's way.
class ARenderAgent : public ARefCounted {
    KVX_DECLARE_INTERFACE(ARenderAgent, ARefCounted)
public:
    virtual ARenderAgent* Clone() const = 0;
    virtual void BeginPass(ADrawContext&, PassState&) {}
    virtual int Visit(ADrawContext& context, PassState& pass, RenderItem& item) = 0;
    virtual void EndPass(ADrawContext&, PassState&) {}
    // The agent's parameters; a renderer's render parameters reach the agents that have them.
    ParameterSet& AgentInputs() { return mAgentInputs; }
    ParameterSet& AgentOutputs() { return mAgentOutputs; }
    const ParameterSet& AgentInputs() const { return mAgentInputs; }
    const ParameterSet& AgentOutputs() const { return mAgentOutputs; }

protected:
    ParameterSet mAgentInputs, mAgentOutputs;
};

// Agents by name. Known from the start: "DrawFilterAgent" (hidden items), "FrustumAgent"
// (items outside the view), "TransparencyAgent" (transparent items deferred to the pass's
// list), "DrawAgent" (draws); "RealizeBoxAgent", "LODAgent", "ImposterAgent" and "SwapAgent"
// let every item through (the scene layer registers its own under these names).
class AgentFactory {
public:
    static void Register(const std::string& name, ARenderAgent* prototype);
    static bool Contains(const std::string& name);
    static ARenderAgent* Create(const std::string& name); // a new agent, or null
};

// A chain of agents made from a comma-separated list of names.
class AgentChain : public ARefCounted {
    KVX_DECLARE_INTERFACE(AgentChain, ARefCounted)
public:
    // False (and the chain unchanged) when a name is unknown.
    bool SetAgentList(const std::string& names);
    const std::vector<std::string>& Names() const { return mNames; }
    ARenderAgent* Agent(const std::string& name) const;
    // Runs one pass over the list; answers the number of items drawn.
    int Render(ADrawContext& context, RenderList& list, PassState& pass);
    // Sets a parameter on every agent that has an input (or output) of that name and kind;
    // answers how many agents took it.
    int SetRenderParameter(const std::string& name, const EffectParameter& value);
    int SetRenderParameterBool(const std::string& name, bool value);
    int SetRenderParameterObject(const std::string& name, ARefCounted* value);

private:
    std::vector<std::string> mNames;
    std::vector<AutoPtr<ARenderAgent>> mAgents;
};

// The renderer of script passes: an agent chain made by the class factory under
// "ScriptPipeRenderer".
class ScriptPipeRenderer : public AgentChain {
    KVX_DECLARE_INTERFACE(ScriptPipeRenderer, AgentChain)
};

// Turns a "world" input into the render list of a pass: a render list as it is, any other
// object through the filler the scene library installs; null when nothing applies.
typedef bool (*WorldFiller)(ARefCounted* world, ADrawContext& context, RenderList& list);
void SetWorldFiller(WorldFiller filler);
AutoPtr<RenderList> ResolveWorld(ARefCounted* world, ADrawContext& context);

// ---- fragments ---------------------------------------------------------------------

class Fragment;

// One run of a graph: each fragment runs once, after the fragments it is fed by.
struct FragmentRun {
    AVirtualDevice* device = nullptr;
    ADrawContext* context = nullptr;
    std::set<const Fragment*> done;
    std::vector<std::string> log; // names of the fragments in the order they ran
    // Targets taken from the device's cache for this run (given back when it ends).
    std::vector<ARenderTarget*> acquired;
    ARenderTarget* Acquire(const TargetDescription& description);
    void ReleaseAll();
};

class Fragment : public ARefCounted {
    KVX_DECLARE_INTERFACE(Fragment, ARefCounted)
public:
    Fragment(const std::string& name, const std::string& description);
    const std::string& Name() const { return mName; }
    const std::string& Description() const { return mDescription; }

    // Inputs and outputs ("output" is every fragment's main output, a render target).
    ParameterSet& Inputs() { return mInputs; }
    ParameterSet& Outputs() { return mOutputs; }
    const ParameterSet& Inputs() const { return mInputs; }
    const ParameterSet& Outputs() const { return mOutputs; }
    // Outer names of inputs (a graph publishes them): setting "outer" sets "inner".
    void Publish(const std::string& inner, const std::string& outer) { mAliases[outer] = inner; }
    std::string InputName(const std::string& name) const;

    // Feeds an input from an output of another fragment; the source runs first.
    bool Connect(const std::string& input, Fragment* source, const std::string& output = "output");
    bool IsConnected(const std::string& input) const { return mLinks.count(InputName(input)) != 0; }
    bool HasAlias(const std::string& outer) const { return mAliases.count(outer) != 0; }
    // The fragments that feed this one.
    std::vector<Fragment*> Sources() const;
    // The fragment stops writing its final target and draws into a target of its own.
    void SetFinalToNULL() { mFinalToNull = true; }
    bool FinalIsNull() const { return mFinalToNull; }

    // Runs the sources, takes their outputs, then Execute. False when a source or this fails.
    bool Run(FragmentRun& run);
    virtual Fragment* Clone() const = 0;

protected:
    virtual bool Execute(FragmentRun& run) = 0;
    // The target to draw into: the "final" input unless SetFinalToNULL, else a target of
    // the device's cache sized like "final" or like target 0.
    ARenderTarget* DrawTarget(FragmentRun& run);

    std::string mName, mDescription;
    ParameterSet mInputs, mOutputs;
    std::map<std::string, std::string> mAliases;
    struct Link {
        AutoPtr<Fragment> source;
        std::string output;
    };
    std::map<std::string, Link> mLinks;
    bool mFinalToNull = false;
};

// A graph answers the output of its end fragment.
class FragmentGraph : public Fragment {
    KVX_DECLARE_INTERFACE(FragmentGraph, Fragment)
public:
    explicit FragmentGraph(Fragment* end, const std::string& name = "Graph");
    Fragment* End() const { return mEnd.get(); }
    Fragment* Clone() const override { return new FragmentGraph(mEnd.get(), mName); }

protected:
    bool Execute(FragmentRun& run) override;

private:
    AutoPtr<Fragment> mEnd;
};

// Fragments by name: the standard ones and those registered by the system.
//   "VE_ClearFragment"  clears "final" (or a target of its own) to "ClearColor"/"ClearDepth".
//   "VE_Gradient"       paints "ColorTop", "ColorMiddle", "ColorBottom" from top to bottom.
//   "VE_Draw3DFragment" draws "world" (a RenderList) with the "renderer" chain: opaque items
//                       at once, transparent ones deferred, sorted far to near and blended;
//                       "noculltransparency", "backfacetransparency", "EnableOcclusionView",
//                       "wireframe", "depthstencil", "DiscardTransparentObjects".
//   "VE_WeightedAverageFragment" blends the transparent items of "world" order-independently.
//   "VE_ScreenSpaceAmbientOcclusion" darkens "sceneBuffer" where the depth of "world" is occluded.
//   "VE_SoftShadows_Map" renders the depth of "world" seen by "lightCamera" into "shadowMapTarget".
//   "VE_SoftShadows_Render" draws "world" (the ground) shadowed by "ShadowMap" over "previousScript".
//   "ViewportRenderGraph" runs "effect" and adapts "lodScale" to the measured frame rate.
//   "ZV_GlowEffect"     adds a glow around the opaque pixels of "sceneBuffer".
class FragmentLibrary {
public:
    static void Register(Fragment* prototype);
    static bool Contains(const std::string& name);
    // A new instance, or null for an unknown name.
    static Fragment* Acquire(const std::string& name);
};

// Renders a graph (or a single fragment) once on a device.
bool RenderFragment(Fragment* fragment, AVirtualDevice* device, ADrawContext* context,
                    std::vector<std::string>* log = nullptr);

// Helpers over fragments and the graphs made of them.
class ScriptFragmentHelper {
public:
    // A new instance of a library fragment, or null.
    static Fragment* AcquireFragment(const std::string& name);
    // The fragment stops writing its final target; a graph passes this on to the fragments
    // that start it (those whose "final" no other fragment feeds).
    static void SetFinalToNULL(Fragment* fragment);
    // Every fragment of a graph (the fragment itself first, then its sources, each once).
    static std::vector<Fragment*> Members(Fragment* fragment);
    // The inputs of that name (or published outer name) that a value may be set on: for a
    // graph, those of every member that has the input and whose input no other fragment feeds.
    static std::vector<EffectParameter*> FindInputs(Fragment* fragment, const std::string& name);
};

} // namespace Devices

namespace Graphics {

// Runs fragment graphs on the device of a draw context.
class ScriptInterpreter : public Objects::ARefCounted {
public:
    ScriptInterpreter(Devices::ADrawContext* context, int format = 1) : mContext(context), mFormat(format) {}
    Devices::ADrawContext* Context() const { return mContext.get(); }
    int Format() const { return mFormat; }
    // Runs the graph once; false without context or device, or when a fragment fails.
    bool Render(Devices::Fragment* fragment, std::vector<std::string>* log = nullptr);
    // Names of the fragments the last run ran, in order.
    const std::vector<std::string>& LastLog() const { return mLastLog; }

private:
    std::vector<std::string> mLastLog;
    Objects::AutoPtr<Devices::ADrawContext> mContext;
    int mFormat;
};

} // namespace Graphics
} // namespace KVX

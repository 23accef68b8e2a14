// Streaming a mesh package into the scene and back out: the load task turns the model
// header into a model render node and each streamed node into a cell (or a further level
// of a cell); the write tasks hand the cells back level by level.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "io/package/MeshIOService.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KVX {
namespace Graphics {
struct CellSeams;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class IOTask {
public:
    IOTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback);
    IOTask(ZvmScene* scene, ModelProgressCallback callback);
    virtual ~IOTask();
    virtual void run() = 0;
    virtual void Finished(IO::MeshStatus status);
    virtual bool IsWriteTask() const { return false; }
    virtual void CancelTask() {}

    ZVMRenderNode* RenderNode() const { return mNode.get(); }

protected:
    int modelId() const { return mNode ? mNode->GetZVMIdentifier() : -1; }
    void report(IO::MeshStatus status, float progress) const;
    static void reportTo(ModelProgressCallback cb, int id, IO::MeshStatus status, float progress);
    // Waits until the scene has applied the model packets. On the thread that started the
    // task the changes are applied here (nobody else may be there to apply them); elsewhere
    // the rendering thread applies them while this thread yields.
    void waitForScene();
    // Status 0, wait, status 0, final report, removal (which deletes the task).
    void finish(IO::MeshStatus status);

    ZvmScene* mScene;
    std::wstring mPath;
    int mProcessed = 0;
    int mTotal = 0;
    KVX::Objects::AutoPtr<ZVMRenderNode> mNode;
    ModelProgressCallback mCallback;
    std::thread::id mRunThread;
};

// A material of a loaded model as the load task sees it; the rendering side provides
// the real one (effect and texture) through the factory below.
class ILoadedMaterial {
public:
    virtual ~ILoadedMaterial() = default;
    virtual KVX::Devices::EffectInstance* EffectInst() const = 0;
    virtual int TextureWidth() const = 0;
    virtual int TextureHeight() const = 0;
    virtual void textureSize(int width, int height) = 0;
    // Loads the texture (for a device that needs it on its own thread, queues the work).
    virtual void loadTexture(bool force) = 0;
};
typedef std::function<ILoadedMaterial*(const Objects::RawMaterial&, ZVMRenderNode*)> LoadedMaterialFactory;

extern const wchar_t* const kDefaultMaterialName;

// Halves every texture while textures plus vertex data exceed the budget; a texture below
// 512 on a side ends the halving after its pass. sizes: (width, height) per texture.
struct TextureFit {
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> log;
};
void FitTexturesIntoBudget(TextureFit& fit, uint64_t budget, uint64_t vertexBytes);

// A cell's display mesh made on the reader's threads, with the seams of a full-resolution one.
struct PreparedCell {
    KVX::Objects::AutoPtr<ZvmSimpleMesh> mesh;
    std::shared_ptr<KVX::Graphics::CellSeams> seams;
};

class LoadingModelTask : public IOTask, public IO::MeshStreamingHandler {
public:
    LoadingModelTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback);
    ~LoadingModelTask() override;

    // Filled by the rendering side; unset, cells carry no material effect.
    static void SetMaterialFactory(LoadedMaterialFactory factory);

    void run() override;
    void ModelLoaded(Objects::Model* model) override;
    void NodeLoaded(Objects::Group* group) override;
    void PrepareNode(Objects::Group* group) override;
    void Finished(IO::MeshStatus status) override;
    void Cancel() override { mCancel = true; }
    bool IsToBeCancelled() const override { return mCancel.load(); }
    void CancelTask() override { Cancel(); }

    size_t MaterialCount() const { return mMaterials.size(); }

protected:
    struct Material {
        Objects::RawMaterial raw;
        std::unique_ptr<ILoadedMaterial> loaded;
    };
    Material* createMaterial(const Objects::RawMaterial& raw);
    Material* getMaterial(std::wstring name);
    void loadTextures();
    void resizeTextures();
    void closeSurface();
    // The share of the load done once the records streamed so far are in.
    float streamedShare() const;
    // Gives the model cache the painting material the metadata names, with its packer.
    void restorePaintingState(const Objects::Metadata& meta);

private:
    std::map<std::wstring, std::unique_ptr<Material>> mMaterials;
    std::map<Quarvel::Dorimund::Common::ZVUUID, ARenderNode*> mCells;
    // Each cell's full-resolution mesh and its seams, to find whether the cells close a surface.
    std::map<Quarvel::Dorimund::Common::ZVUUID, PreparedCell> mFinest;
    std::atomic<bool> mCancel{false};
    int mFullSeen = 0;        // full-resolution records streamed
    bool mLevelsSeen = false; // a reduced level among them
};

class WriteModelTask : public IOTask, public IO::MeshWritingHandler {
public:
    WriteModelTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback,
                   std::shared_ptr<std::wstring> thumbnailPath);
    ~WriteModelTask() override;

    void run() override;
    Objects::Model* GetModel() override;
    Objects::Group* GetNextNode() override;
    void Finished(IO::MeshStatus status) override;
    bool IsWriteTask() const override { return true; }

protected:
    void init();
    std::wstring thumbnail() const { return mThumbnail ? *mThumbnail : std::wstring(); }

    std::shared_ptr<std::wstring> mThumbnail;
    std::vector<unsigned short> mLevels;
    std::vector<KVX::Objects::AutoPtr<ZvmSubRenderNode>> mCells;
    uint64_t mCursor = 0;
};

class SynchronousWriteModelTask : public WriteModelTask {
public:
    SynchronousWriteModelTask(const std::wstring& path, ZvmScene* scene, std::shared_ptr<std::wstring> thumbnailPath);
    void run() override;
};

} // namespace Graphics
} // namespace Zenthor

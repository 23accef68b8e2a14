// The result of atlas generation: mesh elements with colours, page textures, and per mesh one
// UV record per chart tied to a page texture. Keys are opaque boost::any values.
#pragma once

#include "algorithm/uv/rgMeshSurface.h"
#include "algorithm/uv/rgSimpleMeshDB.h"

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <set>
#include <string>
#include <vector>

namespace rg {

class DataCache;

// Immediate-mode drawing back-end supplied by a host.
class ILowLevelRenderer {
public:
    virtual ~ILowLevelRenderer() = default;
    virtual void setNormal(const Wm5::Vector3<double>& normal) = 0;
    virtual void vertex(const Wm5::Vector3<double>& position) = 0;
    virtual void beginTriangles() = 0;
    virtual void endBatch() = 0;
    virtual void deleteList(int list) = 0;
    virtual void abortList() = 0;
    virtual void endList() = 0;
};

class MeshPackage {
public:
    struct TexBuffer {
        int format = 0;
        int width = 0;
        int height = 0;
        boost::shared_ptr<ITexture2D> texture;
    };
    struct GroupInfo {
        int group = 0;
        std::vector<Wm5::Vector2<double>> uvs;
    };
    struct TextureInfo {
        int texture = -1; // -1 until assigned
    };
    struct MeshEntry {
        boost::shared_ptr<IMeshElement> element;
        Wm5::Vector4<float> color;
        std::vector<GroupInfo> records;
        std::vector<TextureInfo> recordTextures;
    };
    struct SubPackageEntry {
        boost::shared_ptr<IMeshElement> element;
        boost::shared_ptr<MeshPackage> package;
        Wm5::Vector4<float> color;
        bool colorGiven = false;
    };
    typedef std::list<MeshEntry> MeshList;
    struct MeshInfoKey {
        boost::any meshKey;
        int recordIndex = 0;
    };

    class ITraversal {
    public:
        virtual void beginTextures() {}
        virtual void nextTexture(const std::vector<unsigned char>&, int, int, int, boost::shared_ptr<ITexture2D>) {}
        virtual void endTextures() {}
        virtual void beginRecords() {}
        virtual void beginRecord(boost::shared_ptr<IMeshElement>, const Wm5::Vector4<float>&, const boost::any&) {}
        virtual void beginSurface(boost::shared_ptr<MeshSurface> surface, bool hasRecords) = 0;
        virtual void nextGroup(int group, const std::vector<Wm5::Vector2<double>>& uvs, const unsigned int& texture) = 0;
        virtual void endSurface() = 0;
        virtual void endRecord() {}
        virtual void endRecords() {}

    protected:
        ~ITraversal() = default;
    };

    explicit MeshPackage(const boost::shared_ptr<ITexture2DBuilder>& textureBuilder);
    MeshPackage(const MeshPackage&) = delete;
    MeshPackage& operator=(const MeshPackage&) = delete;

    boost::any appendMesh(const boost::shared_ptr<IMeshElement>& element);
    boost::any appendMesh(const boost::shared_ptr<IMeshElement>& element, const Wm5::Vector4<float>& color);
    bool hasObject(const boost::shared_ptr<IMeshElement>& element) const;
    bool findMesh(const boost::shared_ptr<IMeshElement>& element, boost::any& key);
    // Throws boost::bad_any_cast for a key that is not a mesh key.
    boost::any appendRecord(const boost::any& meshKey, int group, const std::vector<Wm5::Vector2<double>>& uvs);
    unsigned int appendTexture(int format, int width, int height);
    // Throws boost::bad_any_cast for a key that is not a record key.
    void assignTextureToRecord(const boost::any& recordKey, unsigned int texture);
    boost::any appendSubPackage(const boost::shared_ptr<IMeshElement>& element,
                                const boost::shared_ptr<MeshPackage>& package, const Wm5::Vector4<float>* color);
    void runTraversal(ITraversal& traversal, bool textures, bool records) const;
    void invalidateDrawCache(ILowLevelRenderer& renderer);
    void abortListCache(ILowLevelRenderer& renderer);
    void drawWithFaceNormals(ILowLevelRenderer& renderer, const MeshEntry& entry) const;
    static bool isStored(const boost::shared_ptr<DataCache>& cache, const std::string& name);

    const std::vector<TexBuffer>& getTextures() const { return m_textures; }
    const MeshList& getMeshes() const { return m_meshes; }
    bool isDrawCacheValid() const { return m_drawCacheValid; }

private:
    boost::shared_ptr<ITexture2DBuilder> m_textureBuilder;
    int m_drawList = 0;
    bool m_drawCacheValid = false;
    bool m_listRecording = false;
    std::vector<TexBuffer> m_textures;
    bool m_texturesReady = false;
    MeshList m_meshes;
    std::list<SubPackageEntry> m_subPackages;
    std::set<boost::shared_ptr<IMeshElement>> m_objects;
};

} // namespace rg

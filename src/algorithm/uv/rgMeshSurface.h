// A triangle mesh of the atlas kit with its builder and named per-mesh, per-vertex and
// per-face attachments; the face-group (chart) and per-vertex UV attachments.
#pragma once

#include "algorithm/uv/rgSimpleMeshDB.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace rg {

class IMeshAttachment {
public:
    enum Type { PerMesh = 0, PerVertex = 1, PerFace = 2 };
    virtual ~IMeshAttachment() = default;
    virtual Type getType() const = 0;
    virtual std::string getName() const = 0;
    virtual void meshChanged(const boost::shared_ptr<MeshSurface>& surface) = 0;
    virtual void sizeChanged(unsigned long count) = 0;
};

class MeshSurface : public boost::enable_shared_from_this<MeshSurface> {
public:
    MeshSurface() = default;

    void setMesh(const boost::shared_ptr<ITriangleMesh3>& mesh, const boost::shared_ptr<IMeshBuilder>& builder);
    void updateMesh();
    void updateSize();
    boost::shared_ptr<ITriangleMesh3> getMesh() { return m_mesh; }
    boost::shared_ptr<const ITriangleMesh3> getMesh() const { return m_mesh; }
    boost::shared_ptr<IMeshBuilder> getBuilder() const { return m_builder; }
    // Inverted (min > max) for a mesh without vertices.
    Wm5::AxisAlignedBox3<double> getMeshBoundingBox() const;
    void attach(const boost::shared_ptr<IMeshAttachment>& attachment, int kind);
    boost::shared_ptr<IMeshAttachment> find(const std::string& name, int kind) const;

private:
    boost::shared_ptr<ITriangleMesh3> m_mesh;
    boost::shared_ptr<IMeshBuilder> m_builder;
    std::map<std::string, boost::shared_ptr<IMeshAttachment>> m_attachments[3];
};

struct FaceGroup {
    int nTriangleStart = 0;
    unsigned int nTriangleCount = 0;
    int nVertexStart = 0;
    unsigned int nVertsCount = 0;
};

class FaceGroupAttachment : public IMeshAttachment {
public:
    static const char* const AttachmentKey;

    static boost::shared_ptr<FaceGroupAttachment> get(const boost::shared_ptr<MeshSurface>& surface);
    static void set(const boost::shared_ptr<MeshSurface>& surface, const boost::shared_ptr<FaceGroupAttachment>& a);

    Type getType() const override { return PerMesh; }
    std::string getName() const override { return AttachmentKey; }
    void meshChanged(const boost::shared_ptr<MeshSurface>& surface) override { m_surface = surface; }
    void sizeChanged(unsigned long) override {}

    void setGroups(const std::vector<FaceGroup>& groups);
    unsigned int getNumGroups() const { return static_cast<unsigned int>(m_groups.size()); }
    const FaceGroup* getGroup(unsigned int i) const { return &m_groups[i]; }
    const std::vector<FaceGroup>& GetFaceGroups() const { return m_groups; }
    const void* getFaceGroupsRaw(unsigned int& byteCount) const;
    bool setFaceGroupsRaw(const void* bytes, unsigned int byteCount);
    // The group as a mesh of its own; uvSet (when given) receives the group's UVs.
    boost::shared_ptr<ITriangleMesh3> getGroupMesh(unsigned int i, const boost::shared_ptr<IUVSet>& uvSet) const;

private:
    boost::weak_ptr<MeshSurface> m_surface;
    std::vector<FaceGroup> m_groups;
};

class VertexUVAttachment : public IMeshAttachment {
public:
    static const char* const AttachmentKey;

    explicit VertexUVAttachment(const boost::shared_ptr<IUVSet>& uvSet) : m_uvSet(uvSet) {}
    static boost::shared_ptr<VertexUVAttachment> get(const boost::shared_ptr<MeshSurface>& surface);
    static void set(const boost::shared_ptr<MeshSurface>& surface, const boost::shared_ptr<VertexUVAttachment>& a);

    Type getType() const override { return PerVertex; }
    std::string getName() const override { return AttachmentKey; }
    void meshChanged(const boost::shared_ptr<MeshSurface>& surface) override;
    void sizeChanged(unsigned long count) override;
    boost::shared_ptr<IUVSet> getUVSet() const { return m_uvSet; }
    // Entries beyond the UV set's size are ignored.
    void setUVs(const std::vector<Wm5::Vector2<double>>& uvs);

private:
    boost::weak_ptr<MeshSurface> m_surface;
    boost::shared_ptr<IUVSet> m_uvSet;
};

} // namespace rg

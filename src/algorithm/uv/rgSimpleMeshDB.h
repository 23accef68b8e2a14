// Mesh, UV-set, element and texture interfaces of the atlas kit with their simple in-memory
// implementations and builders.
#pragma once

#include "algorithm/uv/rgWm5.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace rg {

class MeshSurface;

const unsigned int InvalidID = 4294967295u;

struct Vertex3 {
    Wm5::Vector3<double> position;
    Wm5::Vector3<double> normal;
    Wm5::Vector2<double> uv;
    Wm5::Vector3<double> color; // red, green, blue on 0..255
};

struct Triangle {
    unsigned int v[3] = {InvalidID, InvalidID, InvalidID};
    Triangle() = default;
    Triangle(unsigned int a, unsigned int b, unsigned int c) : v{a, b, c} {}
};

class ITriangleMesh3 {
public:
    virtual ~ITriangleMesh3() = default;
    virtual std::uint64_t getNumVertices() const = 0;
    virtual Wm5::Vector3<double> getPosition(unsigned int i) const = 0;
    virtual Wm5::Vector3<double> getNormal(unsigned int i) const = 0;
    virtual Wm5::Vector2<double> getUVs(unsigned int i) const = 0;
    virtual Wm5::Vector3<double> getColor(unsigned int i) const = 0;
    virtual Vertex3 getVertex(unsigned int i) const = 0;
    virtual std::uint64_t getNumTriangles() const = 0;
    virtual Triangle getTriangle(unsigned int i) const = 0;
    virtual unsigned int addVertex(const Wm5::Vector3<double>&, const Wm5::Vector3<double>&) { return InvalidID; }
    virtual unsigned int addTriangle(const Triangle& t) = 0;
    virtual void setNormal(unsigned int i, const Wm5::Vector3<double>& n) = 0;
};

class IUVSet {
public:
    virtual ~IUVSet() = default;
    virtual void resize(std::uint64_t count) = 0;
    virtual bool hasUV(unsigned int i) const = 0;
    virtual Wm5::Vector2<double> getUV(unsigned int i) const = 0;
    virtual void setUV(unsigned int i, const Wm5::Vector2<double>& uv) = 0;
};

class IMeshBuilder {
public:
    virtual ~IMeshBuilder() = default;
    virtual boost::shared_ptr<ITriangleMesh3> buildMesh3(const Vertex3* vertices, std::uint64_t vertexCount,
                                                         const Triangle* triangles, std::uint64_t triangleCount) = 0;
    virtual boost::shared_ptr<IUVSet> buildUVSet() = 0;
    boost::shared_ptr<ITriangleMesh3> buildMesh3(const std::vector<Vertex3>& vertices,
                                                 const std::vector<Triangle>& triangles)
    {
        return buildMesh3(vertices.data(), vertices.size(), triangles.data(), triangles.size());
    }
};

class IMeshElement {
public:
    virtual ~IMeshElement() = default;
    virtual unsigned int getID() const = 0;
    virtual boost::shared_ptr<MeshSurface> getSurface() const = 0;
};

class IMeshDB {
public:
    virtual ~IMeshDB() = default;
    virtual boost::shared_ptr<IMeshBuilder> getBuilder() const = 0;
    virtual void getAllIDs(std::vector<unsigned int>& out) const = 0;
    virtual boost::shared_ptr<IMeshElement> findByID(unsigned int id) const = 0;
};

class ITexture2D {
public:
    enum DataFormat { FormatRGB = 0, FormatRGBA = 1 };
    virtual ~ITexture2D() = default;
    virtual bool setData(const unsigned char* bytes, std::uint64_t width, std::uint64_t height, int format) = 0;
    static int getNumBytesPerPixel(int format) { return format == 1 ? 4 : 3; }
};

class ITexture2DBuilder {
public:
    virtual ~ITexture2DBuilder() = default;
    virtual boost::shared_ptr<ITexture2D> build() = 0;
};

class SimpleVTMesh3 : public ITriangleMesh3 {
public:
    std::uint64_t getNumVertices() const override { return vertices.size(); }
    Wm5::Vector3<double> getPosition(unsigned int i) const override { return vertices[i].position; }
    Wm5::Vector3<double> getNormal(unsigned int i) const override { return vertices[i].normal; }
    Wm5::Vector2<double> getUVs(unsigned int i) const override { return vertices[i].uv; }
    Wm5::Vector3<double> getColor(unsigned int i) const override { return vertices[i].color; }
    Vertex3 getVertex(unsigned int i) const override { return vertices[i]; }
    std::uint64_t getNumTriangles() const override { return triangles.size(); }
    Triangle getTriangle(unsigned int i) const override { return triangles[i]; }
    using ITriangleMesh3::addVertex;
    unsigned int addTriangle(const Triangle& t) override;
    void setNormal(unsigned int i, const Wm5::Vector3<double>& n) override { vertices[i].normal = n; }
    virtual unsigned int addVertex(const Wm5::Vector3<double>& position, const Wm5::Vector3<double>& normal,
                                   const Wm5::Vector2<double>& uv, const Wm5::Vector3<double>& color);

    std::vector<Vertex3> vertices;
    std::vector<Triangle> triangles;
};

class SimpleUVSet : public IUVSet {
public:
    void resize(std::uint64_t count) override { uvs.resize(count); }
    bool hasUV(unsigned int i) const override { return i < uvs.size(); }
    Wm5::Vector2<double> getUV(unsigned int i) const override { return uvs[i]; }
    void setUV(unsigned int i, const Wm5::Vector2<double>& uv) override { uvs[i] = uv; }

    std::vector<Wm5::Vector2<double>> uvs;
};

class SimpleVTMeshBuilder : public IMeshBuilder {
public:
    using IMeshBuilder::buildMesh3;
    boost::shared_ptr<ITriangleMesh3> buildMesh3(const Vertex3* vertices, std::uint64_t vertexCount,
                                                 const Triangle* triangles, std::uint64_t triangleCount) override;
    boost::shared_ptr<IUVSet> buildUVSet() override;
};

class SimpleMeshElement : public IMeshElement {
public:
    SimpleMeshElement();
    unsigned int getID() const override { return m_id; }
    boost::shared_ptr<MeshSurface> getSurface() const override { return m_surface; }
    void setSurface(const boost::shared_ptr<MeshSurface>& surface) { m_surface = surface; }

    // Next identifier to hand out; starts at 1. Elements are created on one thread.
    static int s_nElementIDGenerator;

private:
    int m_id;
    boost::shared_ptr<MeshSurface> m_surface;
};

class SimpleMeshDB : public IMeshDB {
public:
    explicit SimpleMeshDB(const boost::shared_ptr<IMeshBuilder>& builder) : m_builder(builder) {}
    void addElement(const boost::shared_ptr<IMeshElement>& element);
    boost::shared_ptr<IMeshBuilder> getBuilder() const override { return m_builder; }
    void getAllIDs(std::vector<unsigned int>& out) const override;
    boost::shared_ptr<IMeshElement> findByID(unsigned int id) const override;

private:
    boost::shared_ptr<IMeshBuilder> m_builder;
    std::map<unsigned int, boost::shared_ptr<IMeshElement>> m_elements;
};

class SimpleOpenGLTexture : public ITexture2D {
public:
    bool setData(const unsigned char* bytes, std::uint64_t width, std::uint64_t height, int format) override;
    const std::vector<unsigned char>& getBytes() const { return m_bytes; }
    std::uint64_t getWidth() const { return m_width; }
    std::uint64_t getHeight() const { return m_height; }
    int getFormat() const { return m_format; }

private:
    std::vector<unsigned char> m_bytes;
    std::uint64_t m_width = 0;
    std::uint64_t m_height = 0;
    int m_format = 0;
};

class SimpleOpenGLTextureBuilder : public ITexture2DBuilder {
public:
    boost::shared_ptr<ITexture2D> build() override;
};

} // namespace rg

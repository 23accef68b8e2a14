#pragma once
// Change record of one surface edit: the triangles and vertices it added or removed, the
// vertices it moved (with their former positions), the materials it touched, and nested
// records of further edits.

#include "platform/torvel/Wm4Vector3.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <set>
#include <vector>

namespace qlx
{

class GSurface;
class SurfaceChange;

// A change of a surface's material set: the material it concerns.
class MaterialSetChange
{
public:
    explicit MaterialSetChange(unsigned int materialID = 0) : m_materialID(materialID) {}
    virtual ~MaterialSetChange() = default;
    unsigned int GetMaterialID() const { return m_materialID; }

private:
    unsigned int m_materialID;
};

class MaterialAddedChange : public MaterialSetChange
{
public:
    using MaterialSetChange::MaterialSetChange;
};

class MaterialModifiedChange : public MaterialSetChange
{
public:
    using MaterialSetChange::MaterialSetChange;
};

// Several material-set changes in order.
class MaterialSetChangeList : public MaterialSetChange
{
public:
    void Append(const boost::shared_ptr<MaterialSetChange>& change)
    {
        if (change)
            m_changes.push_back(change);
    }
    const std::vector<boost::shared_ptr<MaterialSetChange>>& GetChanges() const { return m_changes; }

private:
    std::vector<boost::shared_ptr<MaterialSetChange>> m_changes;
};

// A client's own record inside a surface change.
class ISurfaceChangeRecord
{
public:
    virtual ~ISurfaceChangeRecord() = default;
    virtual unsigned long EstimateMemoryUsage() const = 0;
    virtual void ApplyToSurface(GSurface* surface, bool undo) = 0;
    virtual void EstimateDeltaInfo(void* info) const = 0;
};

// One entry of a surface change: any of a material-set change, a client record and a nested
// surface change.
struct SurfaceChangeEntry
{
    boost::shared_ptr<MaterialSetChange> materials;
    boost::shared_ptr<ISurfaceChangeRecord> record;
    boost::shared_ptr<SurfaceChange> nested;
};

class SurfaceChange
{
public:
    void AppendEntry(const SurfaceChangeEntry& entry) { m_entries.push_back(entry); }
    const std::vector<SurfaceChangeEntry>& GetEntries() const { return m_entries; }

    void AddedVertex(unsigned int v) { m_addedVertices.push_back(v); }
    void AddedTriangle(unsigned int t) { m_addedTriangles.push_back(t); }
    void RemovedTriangle(unsigned int t) { m_removedTriangles.push_back(t); }
    // The first recorded position of a vertex is kept, so the record can restore it.
    void MovedVertex(unsigned int v, const Wm4::Vector3f& formerPosition) { m_moved.emplace(v, formerPosition); }
    void ChangedMaterial(unsigned int materialID) { m_materials.insert(materialID); }
    void AppendChange(const boost::shared_ptr<SurfaceChange>& nested)
    {
        if (nested)
            m_nested.push_back(nested);
    }

    const std::vector<unsigned int>& GetAddedVertices() const { return m_addedVertices; }
    const std::vector<unsigned int>& GetAddedTriangles() const { return m_addedTriangles; }
    const std::vector<unsigned int>& GetRemovedTriangles() const { return m_removedTriangles; }
    const std::map<unsigned int, Wm4::Vector3f>& GetMovedVertices() const { return m_moved; }
    const std::set<unsigned int>& GetMaterials() const { return m_materials; }
    const std::vector<boost::shared_ptr<SurfaceChange>>& GetNestedChanges() const { return m_nested; }

    // Triangles added or removed by this record and its nested ones.
    std::set<unsigned int> GetChangedTriangles() const
    {
        std::set<unsigned int> out(m_addedTriangles.begin(), m_addedTriangles.end());
        out.insert(m_removedTriangles.begin(), m_removedTriangles.end());
        for (const auto& n : m_nested)
        {
            const auto inner = n->GetChangedTriangles();
            out.insert(inner.begin(), inner.end());
        }
        return out;
    }
    bool IsEmpty() const
    {
        if (!m_addedVertices.empty() || !m_addedTriangles.empty() || !m_removedTriangles.empty() || !m_moved.empty() ||
            !m_materials.empty() || !m_entries.empty())
            return false;
        for (const auto& n : m_nested)
            if (!n->IsEmpty())
                return false;
        return true;
    }

private:
    std::vector<SurfaceChangeEntry> m_entries;
    std::vector<unsigned int> m_addedVertices;
    std::vector<unsigned int> m_addedTriangles;
    std::vector<unsigned int> m_removedTriangles;
    std::map<unsigned int, Wm4::Vector3f> m_moved;
    std::set<unsigned int> m_materials;
    std::vector<boost::shared_ptr<SurfaceChange>> m_nested;
};

} // namespace qlx

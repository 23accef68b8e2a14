// Table of vertices shared by octree nodes along cell borders: every shared vertex gets a
// global id that maps to the node vertices that are copies of it. Copies of one
// ZvmBorderInfo share one table.
#pragma once

#include "objects/OctreeAddress.h"

#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>

namespace Zenthor {
namespace Objects {

class ZvmNodeVertex {
public:
    ZvmNodeVertex() : node(ZVUUID::nil()), index(0) {}
    ZvmNodeVertex(const ZVUUID& node_, int index_) : node(node_), index(index_) {}
    ZvmNodeVertex(const ZvmNodeVertex& other) = default;
    ZvmNodeVertex& operator=(const ZvmNodeVertex& other) = default;

    virtual bool operator==(const ZvmNodeVertex& other) const { return index == other.index && node == other.node; }
    virtual bool operator!=(const ZvmNodeVertex& other) const { return !(*this == other); }
    virtual bool operator<(const ZvmNodeVertex& other) const
    {
        if (node < other.node) return true;
        if (other.node < node) return false;
        return index < other.index;
    }

    ZVUUID node;
    int index;
};

class ZvmBorderInfo {
public:
    class Imp;

    ZvmBorderInfo();
    ZvmBorderInfo(const ZvmBorderInfo& other);
    ZvmBorderInfo& operator=(const ZvmBorderInfo& other);
    ~ZvmBorderInfo();

    long long NewGlobalVertex(const std::set<ZvmNodeVertex>& vertices);
    void RemoveNode(const ZVUUID& node);
    const std::set<ZvmNodeVertex>* FindLocalVertices(const long long& id) const;
    bool HasDependency(const ZvmNodeVertex& v) const;
    bool HasDependency(const ZVUUID& node, int index) const;
    const std::set<ZvmNodeVertex>* FindVertexDependencies(const ZvmNodeVertex& v) const;
    const std::set<ZvmNodeVertex>* FindVertexDependencies(const ZVUUID& node, int index) const;
    const std::set<ZVUUID>* FindNodeDependencies(const ZVUUID& node) const;
    void Clear();
    void SetInitialized(bool initialized);
    bool IsInitialized() const;

    // Stream form starting with the magic "^10OFNIB". A damaged stream (negative or
    // oversized counts) stops the read, fails the stream and leaves the table not
    // initialised, keeping what was read before the damage.
    void write(std::ostream& out) const;
    void read(std::istream& in);

private:
    std::shared_ptr<Imp> mImp;
};

const OctreeCellAdress& findAddress(const OctreeCellAdress& cell, const std::map<OctreeCellAdress, OctreeCellAdress>& renames);

std::ostream& operator<<(std::ostream& out, const ZvmNodeVertex& v);
std::istream& operator>>(std::istream& in, ZvmNodeVertex& v);
std::ostream& operator<<(std::ostream& out, const std::set<ZvmNodeVertex>& s);
std::istream& operator>>(std::istream& in, std::set<ZvmNodeVertex>& s);
std::ostream& operator<<(std::ostream& out, const std::set<ZVUUID>& s);
std::istream& operator>>(std::istream& in, std::set<ZVUUID>& s);

} // namespace Objects
} // namespace Zenthor

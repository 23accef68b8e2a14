#include "algorithm/defects/SelectionSdk.h"

#include <cmath>
#include <iostream>
#include <map>
#include <mutex>

namespace Zenthor {
namespace Algorithm {
namespace SelectionSdk {

namespace {

std::mutex& ReservationMutex()
{
    static std::mutex m;
    return m;
}

std::map<const qlx::VFTriangleMesh*, unsigned int>& Reservations()
{
    static std::map<const qlx::VFTriangleMesh*, unsigned int> r;
    return r;
}

} // namespace

bool AllocateBitT(const qlx::VFTriangleMesh& mesh, unsigned int bit)
{
    std::lock_guard<std::mutex> lock(ReservationMutex());
    unsigned int& bits = Reservations()[&mesh];
    const unsigned int mask = 1u << (bit % 32u);
    if (bits & mask) {
        wgAssertReport("!bSet");
        return false;
    }
    bits |= mask;
    return true;
}

bool ReleaseBitT(const qlx::VFTriangleMesh& mesh, unsigned int bit)
{
    std::lock_guard<std::mutex> lock(ReservationMutex());
    auto it = Reservations().find(&mesh);
    const unsigned int mask = 1u << (bit % 32u);
    if (it == Reservations().end() || !(it->second & mask)) {
        wgAssertReport("all_set");
        return false;
    }
    it->second &= ~mask;
    if (it->second == 0) {
        Reservations().erase(it);
    }
    return true;
}

void wgAssertReport(const char* text)
{
    std::cerr << "Assertion: " << text << std::endl;
}

Wm4::Vector3f Normalized(const Wm4::Vector3f& v)
{
    const float length = v.Length();
    if (length <= 1e-06f) {
        return Wm4::Vector3f(0.0f, 0.0f, 0.0f);
    }
    return Wm4::Vector3f(v.X() / length, v.Y() / length, v.Z() / length);
}

Wm4::Vector3f GetTriangleNormal(const qlx::VFTriangleMesh& mesh, unsigned int t)
{
    if (!mesh.IsTriangle(t)) {
        return Wm4::Vector3f(0.0f, 0.0f, 0.0f);
    }
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    return Normalized((p[1] - p[0]).Cross(p[2] - p[0]));
}

std::vector<unsigned int> GetTriangleIDList(const qlx::VFTriangleMesh& mesh)
{
    std::vector<unsigned int> ids;
    ids.reserve(mesh.GetTriangleCount());
    for (unsigned int t : mesh.Triangles()) {
        ids.push_back(t);
    }
    return ids;
}

std::vector<unsigned int> FindBoundaryVertices(const qlx::VFTriangleMesh& mesh)
{
    std::vector<unsigned int> out;
    for (unsigned int v : mesh.Vertices()) {
        if (mesh.IsBoundaryVertex(v)) {
            out.push_back(v);
        }
    }
    return out;
}

AtomicFaceFlags::AtomicFaceFlags(const qlx::VFTriangleMesh& mesh)
    : m_size(mesh.GetMaxTriangleID()), m_words(new std::atomic<unsigned int>[mesh.GetMaxTriangleID()])
{
    for (unsigned int t = 0; t < m_size; ++t) {
        m_words[t].store(mesh.IsTriangle(t) ? mesh.GetFlagsT(t) : 0u, std::memory_order_relaxed);
    }
}

bool AtomicFaceFlags::Get(unsigned int t, unsigned int bit) const
{
    return t < m_size && (m_words[t].load(std::memory_order_relaxed) & (1u << (bit % 32u))) != 0;
}

void AtomicFaceFlags::Set(unsigned int t, unsigned int bit)
{
    if (t < m_size) {
        m_words[t].fetch_or(1u << (bit % 32u), std::memory_order_relaxed);
    }
}

bool AtomicFaceFlags::TestAndSet(unsigned int t, unsigned int bit)
{
    if (t >= m_size) {
        return false;
    }
    const unsigned int mask = 1u << (bit % 32u);
    return (m_words[t].fetch_or(mask, std::memory_order_relaxed) & mask) == 0;
}

void AtomicFaceFlags::Clear(unsigned int t, unsigned int bit)
{
    if (t < m_size) {
        m_words[t].fetch_and(~(1u << (bit % 32u)), std::memory_order_relaxed);
    }
}

void AtomicFaceFlags::ClearAll(unsigned int bit)
{
    for (unsigned int t = 0; t < m_size; ++t) {
        Clear(t, bit);
    }
}

void AtomicFaceFlags::StoreTo(qlx::VFTriangleMesh& mesh) const
{
    for (unsigned int t = 0; t < m_size; ++t) {
        if (mesh.IsTriangle(t)) {
            mesh.SetFlagsT(t, m_words[t].load(std::memory_order_relaxed));
        }
    }
}

} // namespace SelectionSdk
} // namespace Algorithm
} // namespace Zenthor

// Mesh services the selection algorithms need beside the SDK mesh: reservation of local face
// flag bits, per-run face flag words with atomic updates, face normals, boundary vertices and
// the assertion reporter.
#pragma once

#include "platform/torvel/VFTriangleMesh.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Algorithm {
namespace SelectionSdk {

// Local face flag bits free for an algorithm's scratch use.
constexpr unsigned int LOCAL_BIT_1 = 24;
constexpr unsigned int LOCAL_BIT_2 = 25;
// Face flag of faces beyond a sharp edge or on an open boundary.
constexpr unsigned int GEOMETRIC_EDGE_BIT = 18;

// Reserves a local flag bit on a mesh; false (after reporting "!bSet") when already reserved.
bool AllocateBitT(const qlx::VFTriangleMesh& mesh, unsigned int bit);
// Releases it; false (after reporting "all_set") when it was not reserved.
bool ReleaseBitT(const qlx::VFTriangleMesh& mesh, unsigned int bit);

// Assertion reporter: one line on standard error.
void wgAssertReport(const char* text);

// Unit face normal from the corner positions (zero for a degenerate or invalid face).
Wm4::Vector3f GetTriangleNormal(const qlx::VFTriangleMesh& mesh, unsigned int t);
// Normalised copy; a vector not longer than the float zero tolerance becomes zero.
Wm4::Vector3f Normalized(const Wm4::Vector3f& v);

std::vector<unsigned int> GetTriangleIDList(const qlx::VFTriangleMesh& mesh);
std::vector<unsigned int> FindBoundaryVertices(const qlx::VFTriangleMesh& mesh);

// Flag words of a mesh's faces, updated atomically by parallel loops and written back at the end.
class AtomicFaceFlags {
public:
    explicit AtomicFaceFlags(const qlx::VFTriangleMesh& mesh);
    bool Get(unsigned int t, unsigned int bit) const;
    void Set(unsigned int t, unsigned int bit);
    // Sets the bit; true when it was clear before (the caller claimed it).
    bool TestAndSet(unsigned int t, unsigned int bit);
    void Clear(unsigned int t, unsigned int bit);
    void ClearAll(unsigned int bit);
    void StoreTo(qlx::VFTriangleMesh& mesh) const;
    unsigned int Size() const { return m_size; }

private:
    unsigned int m_size;
    std::unique_ptr<std::atomic<unsigned int>[]> m_words;
};

} // namespace SelectionSdk
} // namespace Algorithm
} // namespace Zenthor

#pragma once

// Shared pieces of the exchange-format loaders: mapping a file, turning plain mesh arrays
// into data-model nodes, and the queue of groups a streamed load hands out.

#include "io/exchange/ObjParser.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "topology/MappedFile.h"

#include <deque>
#include <memory>
#include <string>

namespace Zenthor {
namespace IO {

// The loaders map their files through the topology layer's class.
using Topology::MappedFile;

// A node (32-bit indices, full resolution) holding the arrays; the name only when not empty.
Objects::Node* MakeNode(MeshArrays& arrays, const std::wstring& name);

// Extents: the union of the bounding boxes of the nodes that have positions, as a cube.
void ComputeExtents(Objects::Model& model, const std::deque<Objects::Node*>& nodes);

class GroupQueue {
public:
    ~GroupQueue() { Clear(); }
    void Push(Objects::Node* node) { nodes_.push_back(node); }
    // The head of the queue, marked when it is the last one, with its normals completed.
    Objects::Group* Pop();
    bool Empty() const { return nodes_.empty(); }
    void Clear();  // deletes what was not handed out
    std::deque<Objects::Node*>& Nodes() { return nodes_; }

private:
    std::deque<Objects::Node*> nodes_;
};

// The start of a streamed load: the status is Corrupted until the load ends well, or
// FileNotFound when the file cannot be mapped (false then, told to the load's report).
bool MapForLoad(MappedFile& file, const std::wstring& path, MeshStatus& status, LoadReport& report);
#ifdef MW_TEST_AIDS
// Testing aid: called with the path each time MapForLoad has mapped a file, before any of it is
// read (a test cuts the file there); null turns it off.
void SetMappedForLoadHook(void (*hook)(const std::wstring& path));
#endif
// What a loader reports when the file was shortened while it was read.
extern const char* const kFileCutWhileRead;

std::string NarrowPath(const std::wstring& path);
// Tells the load's report why the load of `path` failed ("path: what").
void ReportFailure(const std::wstring& path, const std::string& what, LoadReport& report);
std::wstring FileSuffix(const std::wstring& path);
// The suffix in lower case.
std::wstring LowerFileSuffix(const std::wstring& path);

}  // namespace IO
}  // namespace Zenthor

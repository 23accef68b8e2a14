#pragma once

namespace vsko {
namespace uiframe {

// View of a workspace.
class WSView
{
public:
    virtual ~WSView() = default;
    virtual bool Update() { return false; }
};

} // namespace uiframe
} // namespace vsko

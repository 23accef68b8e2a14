#pragma once

namespace vsko {
namespace uiframe {

// Command manager of a workspace.
class WSCmdMgr
{
public:
    WSCmdMgr();
    ~WSCmdMgr();
};

} // namespace uiframe
} // namespace vsko

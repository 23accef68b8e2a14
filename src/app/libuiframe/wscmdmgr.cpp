#include "wscmdmgr.h"
#include "wsview.h"

namespace vsko {
namespace uiframe {

WSCmdMgr::WSCmdMgr() {}
WSCmdMgr::~WSCmdMgr() {}

} // namespace uiframe
} // namespace vsko

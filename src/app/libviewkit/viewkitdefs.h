#pragma once

#define VIEWKIT_NAMESPACE_BEGIN \
    namespace Quarvel { namespace Halvestra { namespace Tarnquist { namespace Application { namespace ViewKit {
#define VIEWKIT_NAMESPACE_END }}}}}

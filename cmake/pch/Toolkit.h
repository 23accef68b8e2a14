// Boost headers of the graphics tools and the services above them.
#pragma once
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

// The shared utilities and interface resources this library uses.
#pragma once

#include "app/libbasicutil/Compress.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/File.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

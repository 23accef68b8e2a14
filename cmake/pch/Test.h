// The test framework's headers, parsed by every test program.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

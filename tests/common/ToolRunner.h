#pragma once

#include "tests/TestProcess.h"

#include <filesystem>
#include <string>

#include <unistd.h>

namespace TestTools {

// A fresh directory under the temporary folder, removed by the destructor.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/mw-common-XXXXXX";
        char* made = mkdtemp(pattern);
        mPath = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    std::string file(std::string const& name) const { return mPath + "/" + name; }
    std::string const& path() const { return mPath; }

private:
    std::string mPath;
};

} // namespace TestTools

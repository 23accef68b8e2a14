#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace TestTools {

inline bool haveProgram(char const* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a command line built by the test from its own temporary paths and
// collects its standard output.
inline bool capture(std::string const& command, std::string& out)
{
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe) == 0;
}

// A fresh directory under the temporary folder, removed by the destructor.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/mw-common-XXXXXX";
        char* made = mkdtemp(pattern);
        mPath = made ? made : "/tmp";
    }
    ~TempDir()
    {
        std::string command = "rm -rf '" + mPath + "'";
        if (mPath != "/tmp")
            (void)std::system(command.c_str());
    }
    std::string file(std::string const& name) const { return mPath + "/" + name; }
    std::string const& path() const { return mPath; }

private:
    std::string mPath;
};

} // namespace TestTools

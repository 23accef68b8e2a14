#pragma once
// A disk that is full: a small tmpfs mounted on a new folder, filled to its last block on
// request and unmounted when the object goes. Mounting needs root.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace mwtest {

class FullDisk {
public:
    // `options` as mount takes them ("size=256k").
    FullDisk(const std::string& folder, const char* options) : mFolder(folder)
    {
        if (::geteuid() != 0)
            mWhy = "not root: no tmpfs can be mounted";
        else if (::mkdir(folder.c_str(), 0755) != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
            mWhy = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        else
            mMounted = true;
    }
    ~FullDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const { return mMounted; }
    // Why it is not mounted.
    const std::string& Why() const { return mWhy; }
    // Takes every block left with one file, "filler".
    void Fill() const
    {
        std::ofstream filler(mFolder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }

private:
    std::string mFolder;
    std::string mWhy;
    bool mMounted = false;
};

} // namespace mwtest

// Ends the test unless the disk is mounted: a failure where it could be (root) and judges are
// required, a skip otherwise.
#define MW_SKIP_WITHOUT_FULL_DISK(disk)                                                \
    do {                                                                               \
        if (!(disk).Mounted()) {                                                       \
            if (::geteuid() == 0 && ::mwtest::JudgesRequired())                        \
                GTEST_FAIL() << (disk).Why();                                          \
            GTEST_SKIP() << (disk).Why();                                              \
        }                                                                              \
    } while (0)

#include "topology/CheckedFile.h"

#include "platform/pkz/Staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>

namespace Zenthor {
namespace Topology {

namespace {

// A stream buffer over a file descriptor: every write is checked and the first failure's
// errno kept, so a full disk ends the output instead of leaving a short file.
class CheckedFileBuffer : public std::streambuf {
public:
    explicit CheckedFileBuffer(int fd) : m_fd(fd), m_buffer(1 << 16) { reset(); }
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    void reset() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    bool drain()
    {
        const char* at = pbase();
        std::size_t left = std::size_t(pptr() - pbase());
        while (left > 0 && m_error == 0) {
            const ssize_t done = ::write(m_fd, at, left);
            if (done < 0) {
                if (errno != EINTR)
                    m_error = errno;
                continue;
            }
            at += done;
            left -= std::size_t(done);
        }
        reset();
        return m_error == 0;
    }
    int m_fd;
    int m_error = 0;
    std::vector<char> m_buffer;
};

mode_t UmaskMode()
{
    // Read from the process status: umask() would change it for every thread for a moment.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(0666 & ~mask);
    }
    return 0644;
}

} // namespace

bool WriteCheckedFile(const std::string& path, const std::string& keepModeOf,
                      const std::function<bool(std::ostream&)>& body, std::string& failure, int* errorOut)
{
    int unused = 0;
    int& errorCode = errorOut ? *errorOut : unused;
    errorCode = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        errorCode = errno;
        failure = std::strerror(errorCode);
        return false;
    }
    struct stat old;
    const bool replaces = !keepModeOf.empty() && ::stat(keepModeOf.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    ::fchmod(fd, replaces ? (old.st_mode & 07777) : UmaskMode());
    CheckedFileBuffer buffer(fd);
    std::ostream out(&buffer);
    bool ok = false;
    try {
        ok = body(out);
    } catch (...) {
        ok = false;
    }
    out.flush();
    int error = buffer.error();
    ok = ok && out.good() && error == 0;
    if (ok && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        errorCode = error;
        failure = std::strerror(error);
        ok = false;
    } else if (!ok) {
        failure = "the writer stopped";
    }
    return ok;
}

bool ReplaceFileChecked(const std::string& target, const std::function<bool(std::ostream&)>& body,
                        std::string& failure, int* error)
{
    if (error)
        *error = 0;
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    namespace staging = quarvel::platform::staging;
    const std::string kind = staging::NotARegularFile(target);
    if (!kind.empty()) {
        failure = "it is " + kind + ", not a regular file";
        return false;
    }
    // What a writer killed while replacing this file, or any other file here, left goes first.
    const std::string prefix = "." + name + ".";
    staging::RemoveStale(folder, prefix, false, staging::Unnumbered::Keep);
    staging::RemoveStaleBeside(folder);
    std::string staged = staging::Pattern(folder, prefix);
    std::vector<char> pattern(staged.begin(), staged.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        if (error)
            *error = errno;
        failure = std::strerror(errno);
        return false;
    }
    ::close(fd);
    staged = pattern.data();
    if (!WriteCheckedFile(staged, target, body, failure, error)) {
        ::unlink(staged.c_str());
        return false;
    }
    std::string refused;
    if (!staging::RenameOverRegularFile(staged, target, refused)) {
        failure = "it " + refused;
        ::unlink(staged.c_str());
        return false;
    }
    return true;
}

} // namespace Topology
} // namespace Zenthor

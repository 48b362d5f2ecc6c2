/*
 * Opens files for reading only when they are regular files, so that opening or reading cannot wait
 * on a pipe, socket or device. On Linux, BSD and macOS the type is judged with fstat on the
 * descriptor actually opened, and that descriptor is wrapped in a stream that reads it directly
 * and closes it when destroyed. On other platforms the framework's own file test and input stream
 * are used, with the test made before the open.
 */
#include "sources/RegularFileInputStream.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace slivver
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
/** A read-only stream over a descriptor that is known to name a regular file. */
class DescriptorInputStream final : public juce::InputStream
{
public:
    // Takes ownership of the descriptor. The length is fixed at construction, so growth of the
    // file after opening is not seen by getTotalLength or isExhausted.
    DescriptorInputStream (int descriptor, juce::int64 length) noexcept
        : fd (descriptor)
        , totalLength (length)
    {
    }

    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return totalLength; }

    bool isExhausted() override { return position >= totalLength; }

    int read (void* destination, int maxBytes) override
    {
        if (destination == nullptr || maxBytes <= 0)
            return 0;

        auto* out = static_cast<char*> (destination);
        int done = 0;
        // One ::read may return fewer bytes than asked, so it is repeated until maxBytes arrive,
        // end of file (0) or an error (below 0); an interrupted call is retried, and the bytes
        // read before an error are still returned.
        while (done < maxBytes)
        {
            const auto got = ::read (fd, out + done, (size_t) (maxBytes - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (int) got;
        }

        // Advances only by the bytes actually read, keeping position in step with the descriptor's
        // offset.
        position += done;
        return done;
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Negative positions become 0. A position past the end is accepted; isExhausted is then
        // true and reads return 0.
        newPosition = std::max<juce::int64> (0, newPosition);
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

private:
    const int fd;
    const juce::int64 totalLength;
    juce::int64 position = 0;
};
} // namespace

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info
    {
    };
    // An empty path is rejected without a system call; stat follows symbolic links, so a link to a
    // regular file counts.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return nullptr;

    // O_NONBLOCK makes the open of a pipe return at once instead of waiting for a
    // writer; the descriptor is then judged, and regular files ignore the flag.
    int fd = -1;
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }

    // Non-blocking mode is cleared once the descriptor is known to be a regular file; if F_GETFL
    // fails the flag stays, which a regular file ignores.
    const int flags = ::fcntl (fd, F_GETFL);
    if (flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    // The length comes from the same fstat that judged the type, so it describes the file that was
    // opened.
    return std::make_unique<DescriptorInputStream> (fd, (juce::int64) info.st_size);
}
#else
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file)
{
    // The type test and the open are separate calls here.
    if (!isRegularFile (file))
        return nullptr;
    return file.createInputStream();
}
#endif

} // namespace slivver

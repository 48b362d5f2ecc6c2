#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace slivver
{
/** True when `file` names a regular file, following symbolic links. Pipes, sockets,
    devices and directories are not: reading them can block for ever or never end.
    Only asks the file system for the entry's type, which does not wait on a writer. */
bool isRegularFile (const juce::File& file);

/** Opens `file` for reading only if it is a regular file, judged on the opened
    descriptor itself, so that a path swapped for a pipe between a check and the open
    cannot block the caller: the open never waits for a writer. Null when the path is
    not a regular file or cannot be opened. */
std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file);

} // namespace slivver

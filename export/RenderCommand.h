#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace slivver::cli
{
/** The command-line renderer: loads the sources, applies the options or a saved
    state to a processor and renders it with the export's own render function.
    Reports to `out` and `err`; returns the exit status (0 fine, 1 a file could not
    be loaded or written, 2 a bad option). `errIsTerminal` asks for the batch's
    progress line, which only makes sense where a person watches `err`. */
int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                      bool errIsTerminal = false);

} // namespace slivver::cli

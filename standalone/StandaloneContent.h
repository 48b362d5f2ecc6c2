#pragma once

#include "standalone/PerformanceStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace slivver::standalone
{
/** The Standalone window's content: the plug-in's own editor at the top-left, exactly
    as a host shows it, and the performance strip under it at the editor's width.
    The content follows the editor's size; a window resize resizes the editor. */
class StandaloneContent : public juce::Component, private juce::ComponentListener
{
public:
    StandaloneContent (juce::AudioProcessor& processor, juce::MidiKeyboardState& keyboardState,
                       StandaloneTransport& transport, juce::PropertySet* settings);
    ~StandaloneContent() override;

    void resized() override;

    /** Keys that the editor did not use reach the strip (notes, Space). */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    PerformanceStrip& getStrip() noexcept { return strip; }
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    PerformanceStrip strip;
    bool followingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContent)
};

} // namespace slivver::standalone

/*
 * Stacks the processor's editor, or a generic one, above the performance strip and keeps their
 * sizes in step both ways. When the editor resizes itself, the listener sets the content to the
 * editor's size plus the strip's height. When the content is resized from outside, the editor gets
 * the space above the strip within its constraints. followingEditor tells resized() which case it
 * is in. Key events no child took go to the strip.
 */
#include "standalone/StandaloneContent.h"

namespace slivver::standalone
{
StandaloneContent::StandaloneContent (juce::AudioProcessor& processorToShow,
                                      juce::MidiKeyboardState& keyboardState, StandaloneTransport& transport,
                                      juce::PropertySet* settings)
    : processor (processorToShow)
    , editor (processor.hasEditor() ? processor.createEditorIfNeeded()
                                    : new juce::GenericAudioProcessorEditor (processor))
    , strip (keyboardState, transport, settings)
{
    setWantsKeyboardFocus (false);
    addAndMakeVisible (strip);

    if (editor != nullptr)
    {
        addAndMakeVisible (editor.get());
        editor->addComponentListener (this);
        // Sizes the content to the editor once at start, as a later editor resize would.
        componentMovedOrResized (*editor, false, true);
    }
}

StandaloneContent::~StandaloneContent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor is told before the editor is deleted.
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

juce::ComponentBoundsConstrainer* StandaloneContent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

void StandaloneContent::resized()
{
    auto area = getLocalBounds();
    strip.setBounds (area.removeFromBottom (PerformanceStrip::preferredHeight));

    if (editor == nullptr)
        return;

    // The editor keeps the content's top-left corner; when it resized itself the
    // content has just followed it, otherwise it takes the space above the strip.
    if (followingEditor)
        editor->setTopLeftPosition (0, 0);
    else
        editor->setBoundsConstrained (area);
}

void StandaloneContent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Set only during this setSize, so the resized() it triggers only pins the editor at the
    // corner instead of resizing it again, which would call back here.
    const juce::ScopedValueSetter<bool> following (followingEditor, true);
    if (editor != nullptr)
        setSize (editor->getWidth(), editor->getHeight() + PerformanceStrip::preferredHeight);
}

bool StandaloneContent::keyPressed (const juce::KeyPress& key)
{
    return strip.handleUnusedKeyPress (key);
}

bool StandaloneContent::keyStateChanged (bool isKeyDown)
{
    return strip.handleUnusedKeyStateChange (isKeyDown);
}

} // namespace slivver::standalone

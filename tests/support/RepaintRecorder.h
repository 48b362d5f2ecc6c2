#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace slivver::testing
{
/** Records every repaint request a component makes, without a window: installed as
    the component's cached image, it sees each invalidated area (a whole-component
    repaint arrives as the full bounds). The request still travels on to the parent.
    Remove it (setCachedComponentImage (nullptr)) before painting the component. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }

    void releaseResources() override {}

    /** Pixels requested so far, counting overlaps as often as they were requested. */
    std::int64_t requestedPixels() const
    {
        std::int64_t total = 0;
        for (const auto& a : areas)
            total += (std::int64_t) a.getWidth() * a.getHeight();
        return total;
    }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> areas;
};

/** Installs a recorder on a component and returns it (the component owns it). */
inline RepaintRecorder& recordRepaints (juce::Component& c)
{
    auto* recorder = new RepaintRecorder (c);
    c.setCachedComponentImage (recorder);
    recorder->areas.clear(); // installing it repaints the component once
    return *recorder;
}
} // namespace slivver::testing

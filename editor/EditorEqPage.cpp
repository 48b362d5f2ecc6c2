#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EqGraphGeometry.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;

constexpr float logMinFrequency = EqGraphGeometry::logMinFrequency;
constexpr float logFrequencySpan = EqGraphGeometry::logFrequencySpan;
constexpr int fftSize = 8192;

juce::RangedAudioParameter* bandParameter (const SlivverAudioProcessor& processor, int band, Band control)
{
    if (band < 0 || band >= slivver::layout::numEqBands)
        return nullptr;

    return processor.eqParameters[10 + band * slivver::layout::numEqBandControls + (int) control];
}

void setWithGesture (juce::RangedAudioParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

bool isBandActive (const SlivverAudioProcessor& processor, int band)
{
    return processor.getEqBandValue (band, Band::active) >= 0.5f;
}

/** The leading decimal number of a text; anything after it is ignored. */
double leadingNumber (const juce::String& text)
{
    return text.trimStart().initialSectionContainingOnly ("+-0123456789.").getDoubleValue();
}

const std::vector<float>& hannWindow()
{
    static const std::vector<float> window = []
    {
        std::vector<float> w ((size_t) fftSize);
        for (int i = 0; i < fftSize; ++i)
            w[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i /
                                                    (float) (fftSize - 1));
        return w;
    }();
    return window;
}

/** One 8192-point transform shared by every editor; performing it is const and keeps
    no state between calls. */
const juce::dsp::FFT& spectrumTransform()
{
    static const juce::dsp::FFT fft (13);
    return fft;
}

/** The range parameter's real value, 0 when the band has none. */
float bandRange (const SlivverAudioProcessor& processor, int band)
{
    return processor.getEqBandValue (band, Band::range);
}

bool isGainlessBand (const SlivverAudioProcessor& processor, int band)
{
    return EqGraphGeometry::isGainlessType (juce::roundToInt (processor.getEqBandValue (band, Band::type)));
}

void setRealValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void beginGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void endGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}
} // namespace

void SlivverAudioProcessorEditor::selectEqBand (int band)
{
    selectedEqBand = (unsigned int) band <= 6u ? band : 7;

    for (auto& attachment : eqSliderAttachments)
        attachment.reset();
    eqTypeAttachment.reset();

    static constexpr Band controls[] = { Band::frequency, Band::gain, Band::width, Band::range };
    static constexpr int decimals[] = { 0, 1, 2, 1 };

    for (size_t k = 0; k < eqBandSliders.size(); ++k)
    {
        auto& slider = eqBandSliders[k];
        auto* parameter = bandParameter (audioProcessor, selectedEqBand, controls[k]);

        if (parameter == nullptr)
            continue;

        slider.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
        eqSliderAttachments[k] =
            std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);

        const int places = decimals[k];
        // juce::String (value, 0) would fall back to its default formatting ("2649.74"), so
        // whole numbers are rounded here.
        slider.textFromValueFunction = [places] (double value)
        { return places == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, places); };
        slider.valueFromTextFunction = [] (const juce::String& text) { return leadingNumber (text); };
        slider.updateText();
    }

    if (auto* type = bandParameter (audioProcessor, selectedEqBand, Band::type))
        eqTypeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*type, eqTypeBox, nullptr);

    repaint();
}

juce::Point<float> SlivverAudioProcessorEditor::getEqNodePosition (int band) const
{
    return EqGraphGeometry::forEditorSize (getWidth(), getHeight()).nodePosition (audioProcessor, band);
}

void SlivverAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // A press without its release (a lost mouse-up) must not leave a gesture open.
    endEqGraphDrag();

    const auto geometry = EqGraphGeometry::forEditorSize (getWidth(), getHeight());
    const auto p = event.getEventRelativeTo (this).position;

    if (!showEqPage || p.x < geometry.gx - 26.0f || p.x >= geometry.gx + geometry.gw + 26.0f ||
        p.y < 202.0f || p.y >= geometry.bottom() + 26.0f)
        return;

    const auto grabNode = [this] (int band)
    {
        draggedEqBand = band;
        selectEqBand (band);
        beginGesture (bandParameter (audioProcessor, band, Band::frequency));
        beginGesture (bandParameter (audioProcessor, band, Band::gain));
    };

    // A press on a node grabs it; the first band in index order wins, not the nearest.
    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        if (isBandActive (audioProcessor, b) && p.getDistanceSquaredFrom (getEqNodePosition (b)) < 64.0f)
        {
            grabNode (b);
            return;
        }
    }

    // Then the range handles, the nearest within 14 pixels.
    float best = 196.0f;

    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        if (!isBandActive (audioProcessor, b) || isGainlessBand (audioProcessor, b))
            continue;

        const auto node = getEqNodePosition (b);
        const float range = bandRange (audioProcessor, b);

        for (const bool upper : { true, false })
        {
            const juce::Point<float> handle (node.x, geometry.rangeTipY (node, range, upper));
            const float distance = p.getDistanceSquaredFrom (handle);

            if (distance < best)
            {
                best = distance;
                rangeDragBand = b;
                rangeDragUp = upper;
            }
        }
    }

    if (rangeDragBand >= 0)
    {
        selectEqBand (rangeDragBand);
        rangeDragStartY = p.y;

        // A handle only ever moves the range on its own side of zero.
        const float v = bandRange (audioProcessor, rangeDragBand);
        rangeDragStartValue = (rangeDragUp ? v > 0.0f : v < 0.0f) ? v : 0.0f;
        beginGesture (bandParameter (audioProcessor, rangeDragBand, Band::range));
        return;
    }

    // Last, the nearest node within 24 pixels.
    int nearest = -1;
    float nearestDistance = 576.0f;

    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        if (!isBandActive (audioProcessor, b))
            continue;

        const float distance = p.getDistanceSquaredFrom (getEqNodePosition (b));

        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = b;
        }
    }

    if (nearest >= 0)
        grabNode (nearest);
}

void SlivverAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    const auto p = event.getEventRelativeTo (this).position;

    if (rangeDragBand >= 0)
    {
        // Four pixels per dB, upwards positive; near zero snaps to exactly zero.
        float v = rangeDragStartValue + (p.y - rangeDragStartY) * -0.25f;
        v = rangeDragUp ? juce::jlimit (0.0f, 12.0f, v) : juce::jlimit (-12.0f, 0.0f, v);

        if (std::abs (v) < 0.15f)
            v = 0.0f;

        setRealValue (bandParameter (audioProcessor, rangeDragBand, Band::range), v);
        repaint();
        return;
    }

    if (draggedEqBand < 0)
        return;

    const auto geometry = EqGraphGeometry::forEditorSize (getWidth(), getHeight());
    const float nx = (p.x - geometry.gx) / geometry.gw;
    const float gain = juce::jlimit (-18.0f, 18.0f, (geometry.centreY() - p.y) * 36.0f / geometry.gh);

    // Left of the graph: the smallest frequency above 30 Hz.
    float frequency =
        nx < 0.0f ? 30.000002f : std::exp (juce::jmin (nx, 1.0f) * logFrequencySpan + logMinFrequency);

    auto* frequencyParameter = bandParameter (audioProcessor, draggedEqBand, Band::frequency);

    if (frequencyParameter != nullptr)
    {
        const auto& range = frequencyParameter->getNormalisableRange();
        frequency = juce::jlimit (range.start, range.end, frequency);
        setRealValue (frequencyParameter, frequency);
    }

    if (!isGainlessBand (audioProcessor, draggedEqBand))
        setRealValue (bandParameter (audioProcessor, draggedEqBand, Band::gain), gain);

    repaint();
}

void SlivverAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    endEqGraphDrag();
}

void SlivverAudioProcessorEditor::endEqGraphDrag()
{
    if (rangeDragBand >= 0)
    {
        endGesture (bandParameter (audioProcessor, rangeDragBand, Band::range));
        rangeDragBand = -1;
    }
    else if (draggedEqBand >= 0)
    {
        endGesture (bandParameter (audioProcessor, draggedEqBand, Band::frequency));
        endGesture (bandParameter (audioProcessor, draggedEqBand, Band::gain));
        draggedEqBand = -1;
    }
}

void SlivverAudioProcessorEditor::addEqBand()
{
    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        if (isBandActive (audioProcessor, b))
            continue;

        setWithGesture (bandParameter (audioProcessor, b, Band::active), 1.0f);
        selectEqBand (b);
        repaint();
        return;
    }
}

void SlivverAudioProcessorEditor::removeEqBand()
{
    setWithGesture (bandParameter (audioProcessor, selectedEqBand, Band::active), 0.0f);

    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        if (isBandActive (audioProcessor, b))
        {
            selectEqBand (b);
            break;
        }
    }

    repaint();
}

void SlivverAudioProcessorEditor::updateOutputSpectrum()
{
    const auto& taps = audioProcessor.analysisTaps;
    const auto& window = hannWindow();

    // Work buffers on the stack (the real transform needs twice the points).
    float transform[2 * fftSize];
    const auto written = taps.spectrumWriteCount.load();
    bool silent = true;

    for (int j = 0; j < fftSize; ++j)
    {
        float sample = 0.0f;

        // The ring is read while the audio thread writes it; a torn block only
        // disturbs one frame of the display. Before 8192 samples exist, the
        // missing start of the window reads as silence.
        if (written >= (std::uint64_t) (fftSize - j))
            sample = taps.spectrumFifo[(size_t) ((written - (std::uint64_t) (fftSize - j)) % fftSize)].load();

        transform[j] = sample * window[(size_t) j];
        silent = silent && transform[j] == 0.0f;
    }

    float magnitudes[fftSize / 2] = {};

    // Silence transforms to zeros: the transform is skipped then (the usual case while
    // no note is held), with the same result.
    if (!silent || repaintWholeEditorEveryTick)
    {
        std::fill (transform + fftSize, transform + 2 * fftSize, 0.0f);

        // Leaves |X[k]| in transform[k] for k = 0..4096.
        spectrumTransform().performFrequencyOnlyForwardTransform (transform, true);

        for (int k = 1; k <= fftSize / 2 - 2; ++k)
            magnitudes[k] = 0.25f * transform[k - 1] + 0.5f * transform[k] + 0.25f * transform[k + 1];
    }

    const double sampleRate = juce::jmax (audioProcessor.getSampleRate(), 44100.0);

    for (size_t l = 0; l < spectrumDb.size(); ++l)
    {
        const float frequency = std::exp ((float) l * logFrequencySpan / 383.0f + logMinFrequency);
        const float bin = juce::jlimit (1.0f, 4093.0f, (float) (frequency * fftSize / sampleRate));
        const int i = (int) bin;
        const float t = bin - (float) i;

        // A full-scale sine reads about 1.0 (the window halves the peak of 4096).
        const float a = (magnitudes[i] + (magnitudes[i + 1] - magnitudes[i]) * t) / 2048.0f;
        // A non-finite output (NaN or infinity from a broken signal) reads as silence, so the
        // smoothed levels can never get stuck at NaN.
        const float level =
            a > 0.0f && std::isfinite (a) ? juce::jmax (20.0f * std::log10 (a), -100.0f) : -100.0f;

        // Fast rise, slow fall.
        auto& stored = spectrumDb[l];
        stored += (level - stored) * (level > stored ? 0.72f : 0.2f);
    }
}

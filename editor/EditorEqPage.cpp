#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;

constexpr float logMinFrequency = 3.4011974f; // ln 30
constexpr float logFrequencySpan = 6.50229f;  // ln (20000 / 30)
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

bool isGainlessType (int type) noexcept
{
    return type == 1 || type == 2 || type == 5;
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

/** In-place iterative radix-2 forward transform. */
void forwardFft (std::complex<float>* data)
{
    for (int i = 1, j = 0; i < fftSize; ++i)
    {
        int bit = fftSize >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (int len = 2; len <= fftSize; len <<= 1)
    {
        const float angle = -juce::MathConstants<float>::twoPi / (float) len;
        const std::complex<float> step (std::cos (angle), std::sin (angle));

        for (int start = 0; start < fftSize; start += len)
        {
            std::complex<float> twiddle (1.0f, 0.0f);

            for (int k = 0; k < len / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + len / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + len / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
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
        slider.textFromValueFunction = [places] (double value) { return juce::String (value, places); };
        slider.valueFromTextFunction = [] (const juce::String& text) { return leadingNumber (text); };
        slider.updateText();
    }

    if (auto* type = bandParameter (audioProcessor, selectedEqBand, Band::type))
        eqTypeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*type, eqTypeBox, nullptr);

    repaint();
}

juce::Point<float> SlivverAudioProcessorEditor::getEqNodePosition (int band) const
{
    const auto geometry = columnGeometry (getWidth(), getHeight());
    const float gx = (float) (geometry.x0 + 51);
    const float gw = (float) (geometry.cw - 152);
    const float gh = (float) (geometry.ch - 430);
    const auto gainToY = [gh] (float gain) { return gain * gh / -36.0f + (gh * 0.5f + 228.0f); };

    if (band < 0 || band >= slivver::layout::numEqBands)
        return { gx, gainToY (0.0f) };

    const float frequency = audioProcessor.getEqBandValue (band, Band::frequency);
    const int type = juce::roundToInt (audioProcessor.getEqBandValue (band, Band::type));
    const float gain = isGainlessType (type) ? 0.0f : audioProcessor.getEqBandValue (band, Band::gain);
    const float x = frequency < 30.0f ? gx
                                      : gx + (std::log (juce::jmin (frequency, 20000.0f)) - logMinFrequency) *
                                                 gw / logFrequencySpan;
    return { x, gainToY (gain) };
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

    std::vector<std::complex<float>> bins ((size_t) fftSize);
    const auto written = taps.spectrumWriteCount.load();

    for (int j = 0; j < fftSize; ++j)
    {
        float sample = 0.0f;

        // The ring is read while the audio thread writes it; a torn block only
        // disturbs one frame of the display.
        if (written >= (std::uint64_t) (fftSize - j))
            sample = taps.spectrumFifo[(size_t) ((written - (std::uint64_t) (fftSize - j)) % fftSize)].load();

        bins[(size_t) j] = { sample * window[(size_t) j], 0.0f };
    }

    forwardFft (bins.data());

    std::vector<float> magnitudes ((size_t) fftSize / 2, 0.0f);
    for (int k = 1; k <= fftSize / 2 - 2; ++k)
        magnitudes[(size_t) k] = 0.25f * std::abs (bins[(size_t) k - 1]) +
                                 0.5f * std::abs (bins[(size_t) k]) + 0.25f * std::abs (bins[(size_t) k + 1]);

    const double sampleRate = juce::jmax (audioProcessor.getSampleRate(), 44100.0);

    for (size_t l = 0; l < spectrumDb.size(); ++l)
    {
        const float frequency = std::exp ((float) l * logFrequencySpan / 383.0f + logMinFrequency);
        const float bin = juce::jlimit (1.0f, 4093.0f, (float) (frequency * fftSize / sampleRate));
        const int i = (int) bin;
        const float t = bin - (float) i;
        const float a =
            (magnitudes[(size_t) i] + (magnitudes[(size_t) i + 1] - magnitudes[(size_t) i]) * t) / 2048.0f;
        const float level = a > 0.0f ? juce::jmax (20.0f * std::log10 (a), -100.0f) : -100.0f;

        auto& stored = spectrumDb[l];
        stored += (level - stored) * (level > stored ? 0.72f : 0.2f);
    }
}

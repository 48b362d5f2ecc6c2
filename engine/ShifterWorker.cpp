#include "engine/ShifterWorker.h"

#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace slivver
{
namespace
{
constexpr int numChannels = 2;

// Room for this much audio (over a second at 48 kHz) on each side of the worker,
// however small the blocks: a worker that falls this far behind is stalled, not slow.
constexpr std::int64_t minimumRingSamples = 65536;
constexpr int commandCapacity = 8192;     // segments: a few per block at most
constexpr int workerRealtimePriority = 4; // JUCE's 0..10 scale; below a host's audio threads

int nextPowerOfTwo (std::int64_t n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

struct Command
{
    enum class Type : int
    {
        segment, // shift the next `length` samples of the input ring by `factor`
        skip,    // `length` samples that were never handed over: output silence for them
        reset
    };
    Type type = Type::segment;
    int length = 0;
    double factor = 1.0;
};

/** A multi-channel ring addressed by absolute sample positions. */
struct Ring
{
    std::array<std::vector<float>, numChannels> channels;
    int capacity = 0; // a power of two
    int mask = 0;

    void allocate (int size)
    {
        capacity = size;
        mask = size - 1;
        for (auto& channel : channels)
            channel.assign ((size_t) size, 0.0f);
    }

    void write (std::int64_t position, const float* const* data, int offset, int count) noexcept
    {
        for (int done = 0; done < count;)
        {
            const int slot = (int) ((position + done) & mask);
            const int run = std::min (count - done, capacity - slot);
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (channels[(size_t) ch].data() + slot, data[ch] + offset + done,
                             sizeof (float) * (size_t) run);
            done += run;
        }
    }

    void read (std::int64_t position, float* const* data, int offset, int count) const noexcept
    {
        for (int done = 0; done < count;)
        {
            const int slot = (int) ((position + done) & mask);
            const int run = std::min (count - done, capacity - slot);
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (data[ch] + offset + done, channels[(size_t) ch].data() + slot,
                             sizeof (float) * (size_t) run);
            done += run;
        }
    }

    void clear (std::int64_t position, int count) noexcept
    {
        count = std::min (count, capacity);
        for (int done = 0; done < count;)
        {
            const int slot = (int) ((position + done) & mask);
            const int run = std::min (count - done, capacity - slot);
            for (auto& channel : channels)
                std::fill_n (channel.data() + slot, run, 0.0f);
            done += run;
        }
    }
};
} // namespace

struct ShifterWorker::Impl : private juce::Thread
{
    Impl()
        : juce::Thread ("Slivver pitch shifter")
    {
        sem_init (&wakeUp, 0, 0);
    }

    ~Impl() override
    {
        stop();
        sem_destroy (&wakeUp);
    }

    PitchShifter* shifter = nullptr;
    int handOver = 0;

    // Audio thread -> worker.
    Ring input;
    std::vector<Command> commands;
    std::atomic<std::uint64_t> commandsWritten{ 0 }, commandsRead{ 0 };
    std::atomic<std::int64_t> inputWritten{ 0 }, inputRead{ 0 };

    // Worker -> audio thread. Output positions run `handOver` ahead of stream positions:
    // the first handOver samples of output are the silence the ring starts with.
    Ring output;
    std::atomic<std::int64_t> outputWritten{ 0 };

    // Audio thread only.
    std::int64_t streamPushed = 0; // samples handed over or skipped
    std::int64_t outputRead = 0;
    std::int64_t pendingSkip = 0;
    bool pendingReset = false;

    // What the samples between the reader and the stream's end are: pushed audio or
    // pushed silence, as runs (neighbours of one kind merged), oldest first.
    struct Span
    {
        std::int64_t length = 0;
        bool audible = false;
    };
    static constexpr int maxSpans = 256;
    std::array<Span, maxSpans> spans{};
    int firstSpan = 0, numSpans = 0;
    std::atomic<std::int64_t> shortfall{ 0 }, dropped{ 0 };

    // Worker only.
    std::array<std::vector<float>, numChannels> scratchIn, scratchOut;
    std::int64_t workerOutputPosition = 0;

    sem_t wakeUp;

    void start (PitchShifter& s, int maxSamplesPerBlock, int handOverSamples)
    {
        stop();
        shifter = &s;
        handOver = handOverSamples;

        const int inputCapacity = nextPowerOfTwo (
            std::max<std::int64_t> ({ 4 * (std::int64_t) maxSamplesPerBlock,
                                      (std::int64_t) handOverSamples * 2, minimumRingSamples }));
        input.allocate (inputCapacity);
        output.allocate (nextPowerOfTwo ((std::int64_t) inputCapacity + handOverSamples));
        commands.assign ((size_t) commandCapacity, Command{});
        for (int ch = 0; ch < numChannels; ++ch)
        {
            scratchIn[(size_t) ch].assign ((size_t) inputCapacity, 0.0f);
            scratchOut[(size_t) ch].assign ((size_t) inputCapacity, 0.0f);
        }

        commandsWritten = commandsRead = 0;
        inputWritten = inputRead = 0;
        outputWritten = handOver;
        workerOutputPosition = handOver;
        streamPushed = outputRead = pendingSkip = 0;
        firstSpan = numSpans = 0;
        appendSpan (handOver, false); // the silence the output starts with
        pendingReset = false;
        shortfall = dropped = 0;
        while (sem_trywait (&wakeUp) == 0)
        {
        }

        // A real-time thread where the system allows one (below a host's audio
        // threads), otherwise the highest ordinary priority.
        juce::Thread::RealtimeOptions options;
        options.priority = workerRealtimePriority;
        if (!startRealtimeThread (options))
            startThread (juce::Thread::Priority::highest);
    }

    void stop()
    {
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            sem_post (&wakeUp);
            // The worker leaves between two segments; one segment is milliseconds.
            stopThread (10000);
        }
        shifter = nullptr;
    }

    bool running() const noexcept { return shifter != nullptr && isThreadRunning(); }

    // Audio thread ----------------------------------------------------------------

    std::uint64_t commandSpace() const noexcept
    {
        return (std::uint64_t) commandCapacity - (commandsWritten.load (std::memory_order_relaxed) -
                                                  commandsRead.load (std::memory_order_acquire));
    }

    void writeCommand (const Command& command) noexcept
    {
        const auto index = commandsWritten.load (std::memory_order_relaxed);
        commands[(size_t) (index % (std::uint64_t) commandCapacity)] = command;
        commandsWritten.store (index + 1, std::memory_order_release);
    }

    /** Hands over what could not be sent before; false while the rings are still full. */
    bool sendPending() noexcept
    {
        if (pendingReset)
        {
            if (commandSpace() == 0)
                return false;
            writeCommand ({ Command::Type::reset, 0, 1.0 });
            pendingReset = false;
        }
        // A skip only moves the output on and a reset only touches the shifter, so
        // the two commute: their order here does not matter.
        while (pendingSkip > 0)
        {
            if (commandSpace() == 0)
                return false;
            const int length = (int) std::min<std::int64_t> (pendingSkip, input.capacity);
            writeCommand ({ Command::Type::skip, length, 1.0 });
            pendingSkip -= length;
        }
        return true;
    }

    void appendSpan (std::int64_t length, bool audible) noexcept
    {
        if (numSpans > 0)
        {
            auto& last = spans[(size_t) ((firstSpan + numSpans - 1) % maxSpans)];
            // Merge with a neighbour of the same kind; if there is no room for a new
            // run (hundreds of phrases within one hand-over), blur the last one.
            if (last.audible == audible || numSpans == maxSpans)
            {
                last.length += length;
                return;
            }
        }
        spans[(size_t) ((firstSpan + numSpans) % maxSpans)] = { length, audible };
        ++numSpans;
    }

    int takeSpans (int count, ShifterWorker::AudibleRanges& audible) noexcept
    {
        int numRanges = 0;
        for (int done = 0; done < count && numSpans > 0;)
        {
            auto& span = spans[(size_t) firstSpan];
            const int run = (int) std::min<std::int64_t> (span.length, count - done);
            if (span.audible)
            {
                if (numRanges > 0 &&
                    audible[(size_t) numRanges - 1].start + audible[(size_t) numRanges - 1].length == done)
                    audible[(size_t) numRanges - 1].length += run;
                else if (numRanges < ShifterWorker::maxAudibleRanges)
                    audible[(size_t) numRanges++] = { done, run };
                else
                    audible[(size_t) numRanges - 1].length =
                        done + run - audible[(size_t) numRanges - 1].start;
            }
            done += run;
            span.length -= run;
            if (span.length == 0)
            {
                firstSpan = (firstSpan + 1) % maxSpans;
                --numSpans;
            }
        }
        return numRanges;
    }

    void pushSilence (int count) noexcept
    {
        if (count <= 0)
            return;
        pendingSkip += count;
        sendPending();
        streamPushed += count;
        appendSpan (count, false);
    }

    void push (const float* const* data, int count, double factor) noexcept
    {
        if (count <= 0)
            return;
        appendSpan (count, true);

        const auto written = inputWritten.load (std::memory_order_relaxed);
        const auto space = input.capacity - (written - inputRead.load (std::memory_order_acquire));
        const bool fits = count <= space && streamPushed + count + handOver - outputRead <= output.capacity;

        if (sendPending() && fits && commandSpace() > 0)
        {
            input.write (written, data, 0, count);
            inputWritten.store (written + count, std::memory_order_release);
            writeCommand ({ Command::Type::segment, count, factor });
        }
        else
        {
            pendingSkip += count;
            dropped.fetch_add (count, std::memory_order_relaxed);
        }
        streamPushed += count;
    }

    void requestReset() noexcept
    {
        pendingReset = true;
        sendPending();
    }

    int pull (float* const* data, int count, ShifterWorker::AudibleRanges& audible) noexcept
    {
        if (count <= 0)
            return 0;
        const int numRanges = takeSpans (count, audible);

        const auto written = outputWritten.load (std::memory_order_acquire);
        const int available = (int) std::clamp<std::int64_t> (written - outputRead, 0, count);
        output.read (outputRead, data, 0, available);
        if (available < count)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::fill (data[ch] + available, data[ch] + count, 0.0f);
            shortfall.fetch_add (count - available, std::memory_order_relaxed);
        }
        outputRead += count;

        sendPending();
        return numRanges;
    }

    bool waitUntilIdle (int timeoutMs) noexcept
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            if (commandsRead.load (std::memory_order_acquire) ==
                commandsWritten.load (std::memory_order_relaxed))
                return true;
            if (!running() || std::chrono::steady_clock::now() >= deadline)
                return false;
            sem_post (&wakeUp);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    // Worker ------------------------------------------------------------------------

    void run() override
    {
        while (!threadShouldExit())
        {
            executeQueuedCommands();
            // stop() and waitUntilIdle() post to cut the wait short; the audio thread never does.
            waitAtMost (ShifterWorker::pollPeriodMs);
        }
    }

    void executeQueuedCommands() noexcept
    {
        while (!threadShouldExit())
        {
            const auto index = commandsRead.load (std::memory_order_relaxed);
            if (index == commandsWritten.load (std::memory_order_acquire))
                break;
            execute (commands[(size_t) (index % (std::uint64_t) commandCapacity)]);
            commandsRead.store (index + 1, std::memory_order_release);
        }
    }

    void waitAtMost (int milliseconds) noexcept
    {
        timespec deadline{};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        deadline.tv_nsec += (long) milliseconds * 1000000L;
        deadline.tv_sec += deadline.tv_nsec / 1000000000L;
        deadline.tv_nsec %= 1000000000L;
        while (sem_clockwait (&wakeUp, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR)
        {
        }
    }

    void execute (const Command& command) noexcept
    {
        switch (command.type)
        {
        case Command::Type::reset:
            shifter->reset();
            return;

        case Command::Type::skip:
            output.clear (workerOutputPosition, command.length);
            workerOutputPosition += command.length;
            outputWritten.store (workerOutputPosition, std::memory_order_release);
            return;

        case Command::Type::segment:
        {
            std::array<float*, numChannels> in{}, out{};
            for (int ch = 0; ch < numChannels; ++ch)
            {
                in[(size_t) ch] = scratchIn[(size_t) ch].data();
                out[(size_t) ch] = scratchOut[(size_t) ch].data();
            }
            const auto readPosition = inputRead.load (std::memory_order_relaxed);
            input.read (readPosition, in.data(), 0, command.length);
            inputRead.store (readPosition + command.length, std::memory_order_release);

            // Every segment is shifted, even one whose output is already overdue after
            // a stall: the shifter's state stays what it would be without the worker.
            // The very calls the audio thread would have made, so the output is the same.
            shifter->setTransposeFactor (command.factor);
            const std::array<const float*, numChannels> constIn{ in[0], in[1] };
            shifter->process (constIn.data(), out.data(), command.length);

            output.write (workerOutputPosition, out.data(), 0, command.length);
            workerOutputPosition += command.length;
            outputWritten.store (workerOutputPosition, std::memory_order_release);
            return;
        }
        }
    }
};

ShifterWorker::ShifterWorker()
    : impl (std::make_unique<Impl>())
{
}

ShifterWorker::~ShifterWorker()
{
    release();
}

void ShifterWorker::prepare (PitchShifter& shifter, int maxSamplesPerBlock, int handOverSamples)
{
    maxSamplesPerBlock = std::max (1, maxSamplesPerBlock);
    handOver = std::max (handOverSamples, maxSamplesPerBlock);
    impl->start (shifter, maxSamplesPerBlock, handOver);
}

void ShifterWorker::release()
{
    impl->stop();
}

bool ShifterWorker::isRunning() const noexcept
{
    return impl->running();
}

void ShifterWorker::requestReset() noexcept
{
    impl->requestReset();
}

void ShifterWorker::push (const float* const* input, int numSamples, double factor) noexcept
{
    impl->push (input, numSamples, factor);
}

void ShifterWorker::pushSilence (int numSamples) noexcept
{
    impl->pushSilence (numSamples);
}

int ShifterWorker::pull (float* const* output, int numSamples, AudibleRanges& audible) noexcept
{
    return impl->pull (output, numSamples, audible);
}

bool ShifterWorker::waitUntilIdle (int timeoutMs) noexcept
{
    return impl->waitUntilIdle (timeoutMs);
}

std::int64_t ShifterWorker::getShortfallSamples() const noexcept
{
    return impl->shortfall.load (std::memory_order_relaxed);
}

std::int64_t ShifterWorker::getDroppedSamples() const noexcept
{
    return impl->dropped.load (std::memory_order_relaxed);
}

} // namespace slivver

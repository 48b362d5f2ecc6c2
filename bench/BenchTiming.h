#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// What the real-time benchmarks share: run lengths, the audio thread's priority and
// the percentiles they report.
namespace slivver::bench
{
/** Seconds of audio per run: SLIVVER_BENCH_SECONDS if set, else the given default. */
inline double secondsOfAudio (double defaultSeconds = 60.0)
{
    if (const char* text = std::getenv ("SLIVVER_BENCH_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return defaultSeconds;
}

/** With SLIVVER_BENCH_REALTIME=1 the calling thread (the "audio thread" here) runs
    at a real-time priority, as a host's audio thread does. */
inline void maybeRunAsAudioThread()
{
    if (const char* text = std::getenv ("SLIVVER_BENCH_REALTIME"); text != nullptr && text[0] == '1')
    {
        sched_param parameter{};
        parameter.sched_priority = 70;
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameter);
    }
}

/** The p-quantile (0..1) of a non-empty set of values, nearest rank. */
inline double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1.0, std::ceil (p * values.size()) - 1.0);
    return values[index];
}
} // namespace slivver::bench

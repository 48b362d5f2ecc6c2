/* jack-timebase-master: a JACK client that becomes the transport's timebase master,
 * publishing bar, beat and tick in 4/4 at a fixed tempo from frame 0, moves the
 * transport to frame 0 and starts it rolling. It runs until SIGINT or SIGTERM and
 * then leaves JACK without stopping the transport, as a master that quits would.
 *
 *   jack-timebase-master BPM [CLIENT-NAME]
 */
#include <jack/jack.h>
#include <jack/transport.h>

#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static const int beatsPerBar = 4;
static const double ticksPerBeat = 1920.0;
static volatile sig_atomic_t quitRequested = 0;

static void onSignal (int signalNumber)
{
    (void) signalNumber;
    quitRequested = 1;
}

/* Bar, beat and tick of the cycle's first frame, from the frame alone, so that a
 * relocation needs no state. */
static void timebase (jack_transport_state_t state, jack_nframes_t numFrames, jack_position_t* position,
                      int newPosition, void* argument)
{
    (void) state;
    (void) numFrames;
    (void) newPosition;
    const double bpm = *(const double*) argument;
    const double beats = (double) position->frame * bpm / (60.0 * (double) position->frame_rate);
    const long wholeBeats = (long) floor (beats);

    position->valid = JackPositionBBT;
    position->beats_per_bar = (float) beatsPerBar;
    position->beat_type = 4.0f;
    position->ticks_per_beat = ticksPerBeat;
    position->beats_per_minute = bpm;
    position->bar = (int32_t) (wholeBeats / beatsPerBar + 1);
    position->beat = (int32_t) (wholeBeats % beatsPerBar + 1);
    position->tick = (int32_t) ((beats - (double) wholeBeats) * ticksPerBeat);
    position->bar_start_tick = (double) (position->bar - 1) * beatsPerBar * ticksPerBeat;
}

int main (int argc, char** argv)
{
    if (argc < 2 || atof (argv[1]) <= 0.0)
    {
        fprintf (stderr, "usage: jack-timebase-master BPM [CLIENT-NAME]\n");
        return 2;
    }
    static double bpm;
    bpm = atof (argv[1]);
    const char* name = argc > 2 ? argv[2] : "timebase-master";

    jack_status_t status;
    jack_client_t* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "jack-timebase-master: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    if (jack_set_timebase_callback (client, 0, timebase, &bpm) != 0 || jack_activate (client) != 0)
    {
        fprintf (stderr, "jack-timebase-master: could not become the timebase master\n");
        jack_client_close (client);
        return 1;
    }

    signal (SIGINT, onSignal);
    signal (SIGTERM, onSignal);

    jack_transport_locate (client, 0);
    jack_transport_start (client);
    printf ("timebase master at %.2f BPM, transport started\n", bpm);
    fflush (stdout);

    while (!quitRequested)
        usleep (20000);

    jack_release_timebase (client);
    jack_client_close (client);
    return 0;
}

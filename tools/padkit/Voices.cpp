/*
 * Synthesizes single notes for the renderer, with one function per instrument that fills the given
 * buffer sample by sample from oscillators, filters and envelopes. A table built on first use ties
 * each voice name to its parameter defaults, its render function and a tail function. The caller
 * finds the entry by name, adds the tail to the held length to size the buffer, then calls render.
 * Oscillators and filters are local to a call, so notes share no state, and randomness comes only
 * from the generator passed in.
 */
#include "Voices.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace padkit {

// Throws instead of falling back to a default, so a name read by a voice but absent from its
// parameters shows up at once. The keys have to match those listed in MakeVoices.
double VoiceParams::operator()(const char* name) const {
    auto it = _values.find(name);
    if (it == _values.end())
        throw std::logic_error(std::string("voice parameter missing: ") + name);
    return it->second;
}

namespace {

using P = VoiceParams;

size_t Frames(const Stereo& out) {
    return out.Frames();
}

// Mono voices write only the left channel and call this last; without it the right channel would
// lack the voice.
void MonoToStereo(Stereo& out) {
    out.r = out.l;
}

// Fade the last `sec` seconds so that a voice never ends on a step.
void EndFade(Stereo& out, double sec) {
    size_t n = out.Frames();
    // Limited to the buffer length, because a one-shot may hand over a note cut shorter than the
    // fade. The last sample gets gain 0 and the gain rises going backwards.
    size_t f = std::min(n, static_cast<size_t>(sec * kSampleRate));
    for (size_t i = 0; i < f; ++i) {
        double g = static_cast<double>(i) / static_cast<double>(f);
        out.l[n - 1 - i] *= static_cast<float>(g);
        out.r[n - 1 - i] *= static_cast<float>(g);
    }
}

// ---------------------------------------------------------------- drums

void Kick(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc osc;
    Svf clickF;
    double tune = p("tune"), decay = p("decay"), pitch = p("pitch"), pdecay = p("pdecay");
    double click = p("click"), drive = p("drive");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // The pitch falls exponentially onto tune: with the defaults it starts at 50 * 3.5 = 175
        // Hz and is near 96 Hz after 40 ms.
        double f = tune * (1.0 + (pitch - 1.0) * std::exp(-t / pdecay));
        // The 1.5 ms ramp keeps the body from starting on a step; the attack noise and the 1400 Hz
        // tick are added separately without it.
        double amp = std::min(1.0, t / 0.0015) * std::exp(-t / decay);
        double body = osc.Sine(f) * amp;
        double c = clickF.Bp(rng.Noise(), 3500, 0.8) * std::exp(-t / 0.004) * click * 3.0;
        double tr = std::sin(kTwoPi * 1400 * t) * std::exp(-t / 0.0025) * click;
        // Velocity is applied after the saturation, so soft and loud hits have the same distortion
        // and differ only in level.
        out.l[i] = static_cast<float>(Saturate(body + c + tr, drive) * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

void Snare(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc a, b;
    Svf hp, lp;
    double tune = p("tune"), tone = p("tone"), noise = p("noise"), decay = p("decay");
    double bright = p("bright");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // Both sines start 35 % sharp and settle within a few hundredths of a second; at tune 190
        // the lower one begins at 256.5 Hz.
        double drop = 1.0 + 0.35 * std::exp(-t / 0.012);
        double body =
            (a.Sine(tune * drop) + 0.6 * b.Sine(tune * 1.62 * drop)) * std::exp(-t / 0.07) * tone;
        // Only the noise follows the decay parameter, while the body above always fades with a 70
        // ms constant. A longer decay therefore lengthens the rattle, not the tone.
        double n = lp.Lp(hp.Hp(rng.Noise(), 1200), bright) * noise * std::min(1.0, t / 0.001) *
                   std::exp(-t / decay);
        out.l[i] = static_cast<float>(Saturate(body + n, 1.3) * e.vel);
    }
    EndFade(out, 0.03);
    MonoToStereo(out);
}

void Clap(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Svf bp, hp;
    double freq = p("freq"), decay = p("decay");
    const double bursts[] = {0.0, 0.0095, 0.019, 0.029};
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double env = 0;
        // Takes the maximum rather than the sum, so each burst restarts the envelope at 1 and
        // overlapping bursts don't get louder.
        for (double b : bursts)
            if (t >= b)
                env = std::max(env, std::exp(-(t - b) / 0.0045));
        // The long tail starts with the last burst at 0.75, so it stays hidden under the burst at
        // first and takes over after about 1.3 ms with the default decay.
        if (t >= bursts[3])
            env = std::max(env, 0.75 * std::exp(-(t - bursts[3]) / decay));
        double n = hp.Hp(bp.Bp(rng.Noise(), freq, 1.1), 600) * 2.2;
        out.l[i] = static_cast<float>(n * env * e.vel);
    }
    EndFade(out, 0.03);
    MonoToStereo(out);
}

// Six detuned square partials, as analogue machines make their metal.
double Metal(std::array<Osc, 6>& oscs, double tune) {
    // Despite the name these are frequencies in Hz at tune 1. They share no simple harmonic
    // relation, which gives a metallic sound instead of a pitch.
    static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0;
    for (int k = 0; k < 6; ++k)
        s += oscs[k].Square(ratios[k] * tune);
    // Dividing by the count keeps the sum within the range of a single square wave.
    return s / 6.0;
}

void Hat(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    std::array<Osc, 6> oscs;
    Svf bp, hp, hp2;
    double decay = p("decay"), tone = p("tone"), metal = p("metal"), tune = p("tune");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // metal crossfades between the two sources: 1 is squares only, 0 is noise only. Noise is
        // drawn in either case.
        double src = Metal(oscs, tune) * metal + rng.Noise() * (1.0 - metal);
        // Two high-passes at the same cutoff in series give a steeper slope than one, so less of
        // the low squares leaks through.
        double s = hp2.Hp(hp.Hp(bp.Bp(src, 10000, 0.9), tone), tone);
        double env = std::min(1.0, t / 0.0008) * std::exp(-t / decay);
        out.l[i] = static_cast<float>(s * env * 2.4 * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

void Cymbal(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    std::array<Osc, 6> oscs;
    Svf hpl, hpr, bpl;
    double decay = p("decay"), tone = p("tone"), tune = p("tune");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double m = Metal(oscs, tune);
        double env = std::min(1.0, t / 0.002) * std::exp(-t / decay);
        // The channels share the metal source but draw their own noise and are filtered
        // differently, which makes the cymbal wide. It must not go through MonoToStereo, which
        // would overwrite the right side.
        double l = hpl.Hp(bpl.Bp(m, 8000, 0.6) + rng.Noise() * 0.5, tone);
        double r = hpr.Hp(m * 0.5 + rng.Noise() * 0.7, tone);
        out.l[i] = static_cast<float>(l * env * 1.5 * e.vel);
        out.r[i] = static_cast<float>(r * env * 1.5 * e.vel);
    }
    EndFade(out, 0.05);
}

void Tom(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc osc;
    Svf nf;
    double tune = p("tune"), decay = p("decay");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // Starts 60 % above tune, 176 Hz for the default 110, and falls with a 50 ms constant.
        double f = tune * (1.0 + 0.6 * std::exp(-t / 0.05));
        // The stick noise sits four times above the drum's pitch and so moves along when tune
        // changes.
        double s = osc.Sine(f) * std::exp(-t / decay) +
                   nf.Bp(rng.Noise(), tune * 4, 1.0) * std::exp(-t / 0.01) * 0.4;
        out.l[i] = static_cast<float>(Saturate(s, 1.2) * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

void Rim(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc a, b;
    Svf nf;
    double tune = p("tune");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // Both decays are fixed, which is why this voice can have a constant tail: after 0.15 s
        // the 18 ms decay is down to about 0.0002.
        double s = (a.Sine(tune) * 0.7 + b.Square(tune * 0.31) * 0.3) * std::exp(-t / 0.018) +
                   nf.Bp(rng.Noise(), 3200, 2.0) * std::exp(-t / 0.006) * 1.5;
        out.l[i] = static_cast<float>(s * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

void Shaker(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Svf hp, lp;
    double attack = p("attack"), decay = p("decay"), tone = p("tone");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // Both branches meet at 1 when t reaches attack. With attack 0 the first branch is never
        // taken, so there is no division by zero.
        double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        double s = lp.Lp(hp.Hp(rng.Noise(), tone, 0.9), 12000);
        out.l[i] = static_cast<float>(s * env * 1.8 * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

void Conga(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc osc;
    Svf nf;
    double tune = p("tune"), decay = p("decay"), slap = p("slap");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // A small, quick drop: 220 Hz starts at 259.6 Hz and settles with a 12 ms constant.
        double f = tune * (1.0 + 0.18 * std::exp(-t / 0.012));
        double s = osc.Sine(f) * std::exp(-t / decay) +
                   nf.Bp(rng.Noise(), 1800, 1.2) * std::exp(-t / 0.005) * slap;
        out.l[i] = static_cast<float>(Saturate(s, 1.1) * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

// ---------------------------------------------------------------- basses

void Sub(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    Osc osc;
    double f = MidiToHz(e.midi), drive = p("drive"), release = p("release");
    Envelope adsr(0.004, 0.3, 0.85, release, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double env = adsr.Next();
        // The envelope goes in before the saturation, so the added harmonics thin out as the note
        // fades; velocity comes afterwards and changes level only.
        out.l[i] = static_cast<float>(Saturate(osc.Sine(f) * env, drive) * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

void Bass(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    // Fixed start phases make every bass note begin alike; the offset of 0.31 cycles keeps the two
    // saws from starting in step.
    Osc a(0.0), b(0.31), s(0.0), q(0.0);
    Svf f1, f2;
    double hz = MidiToHz(e.midi), cutoff = p("cutoff"), env = p("env"), fdecay = p("fdecay");
    double res = p("res"), sub = p("sub"), square = p("square"), detune = p("detune");
    double decay = p("decay"), sustain = p("sustain"), drive = p("drive");
    // Converts cents to a frequency ratio: 8 cents is about 1.0046.
    double dr = std::pow(2.0, detune / 1200.0);
    Envelope adsr(0.003, decay, sustain, 0.05, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double osc =
            (1.0 - square) * 0.5 * (a.Saw(hz) + b.Saw(hz * dr)) + square * q.Square(hz * 1.0005);
        // The filter opens at the attack and closes again: with the defaults from 220 * 6 = 1320
        // Hz down towards 220 Hz.
        double c = cutoff * (1.0 + env * std::exp(-t / fdecay));
        // From here on q is the filter resonance and hides the oscillator q, so the square wave
        // has to be read above this line.
        double q = 0.7 + res * 6.0;
        double y = f2.Lp(f1.Lp(osc, c, q), c * 1.5, 0.6);
        // The sine is added after the filters, so a low cutoff doesn't take away the fundamental.
        y += s.Sine(hz) * sub;
        double amp = adsr.Next();
        out.l[i] = static_cast<float>(Saturate(y * amp, drive) * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

void Bass808(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    Osc osc;
    double target = MidiToHz(e.midi), from = MidiToHz(e.prevMidi), glide = p("glide");
    double decay = p("decay"), drive = p("drive"), punch = p("punch");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double f = target;
        if (glide > 0 && t < glide) {
            double u = t / glide;
            // Smoothstep makes the glide start and stop gently. The power below interpolates in
            // pitch rather than Hz: halfway from 55 to 110 Hz is about 77.8 Hz.
            u = u * u * (3 - 2 * u);
            f = from * std::pow(target / from, u);
        }
        f *= 1.0 + punch * std::exp(-t / 0.02);
        double amp = std::min(1.0, t / 0.002) * std::exp(-t / decay);
        // The extra decay begins at factor 1 when the held length is over, so there is no jump. It
        // shortens the note even if decay would let it ring on.
        if (t > e.lengthSec)
            amp *= std::exp(-(t - e.lengthSec) / 0.06);
        out.l[i] = static_cast<float>(Saturate(osc.Sine(f) * amp, drive) * e.vel);
    }
    EndFade(out, 0.01);
    MonoToStereo(out);
}

// ---------------------------------------------------------------- keys and pads

void Pad(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    // The fraction is dropped. At least one voice is needed, since the sum is divided by this
    // count below.
    const int voices = static_cast<int>(p("voices"));
    double hz = MidiToHz(e.midi), detune = p("detune"), cutoff = p("cutoff");
    double attack = p("attack"), release = p("release"), bright = p("bright");
    std::vector<Osc> oscs;
    std::vector<double> ratio, panL, panR;
    for (int v = 0; v < voices; ++v) {
        // Random start phases keep the saws from lining up into a hard, buzzing attack.
        oscs.emplace_back(rng.Uniform());
        // Spreads the voices evenly from -1 to 1: five give -1, -0.5, 0, 0.5, 1. One voice stays
        // in the centre, which also avoids dividing by zero.
        double spread = voices > 1 ? (2.0 * v / (voices - 1) - 1.0) : 0.0;
        ratio.push_back(std::pow(2.0, spread * detune / 1200.0));
        // Pan follows detune: the lowest voice is 95 % left and the highest 95 % right, with the
        // two gains adding up to 1.
        panL.push_back(1.0 - (0.5 + 0.45 * spread));
        panR.push_back(0.5 + 0.45 * spread);
    }
    Svf fl, fr;
    Envelope adsr(attack, 1.0, 0.9, release, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double l = 0, r = 0;
        for (int v = 0; v < voices; ++v) {
            double s = oscs[v].Saw(hz * ratio[v]);
            l += s * panL[v];
            r += s * panR[v];
        }
        double env = adsr.Next();
        // The amplitude envelope also opens the filter, so the pad brightens as it swells: with
        // the defaults from 1400 Hz up to 2240 Hz at full level.
        double c = cutoff * (1.0 + bright * env);
        out.l[i] = static_cast<float>(fl.Lp(l, c, 0.8) * env / voices * 1.6 * e.vel);
        out.r[i] = static_cast<float>(fr.Lp(r, c, 0.8) * env / voices * 1.6 * e.vel);
    }
    EndFade(out, 0.05);
}

void Stab(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc a(rng.Uniform()), b(rng.Uniform()), c(rng.Uniform());
    Svf fl, fr;
    double hz = MidiToHz(e.midi), cutoff = p("cutoff"), env = p("env"), fdecay = p("fdecay");
    double decay = p("decay"), det = std::pow(2.0, p("detune") / 1200.0);
    Envelope adsr(0.002, decay, p("sustain"), 0.08, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // One saw is tuned up and the other down by the same amount, each on its own side, 20
        // cents apart with the default 10. The square an octave below feeds both sides and holds
        // the centre.
        double s1 = a.Saw(hz * det), s2 = b.Saw(hz / det), s3 = c.Square(hz * 0.5);
        // With the defaults the filter falls from 500 * 9 = 4500 Hz towards 500 Hz, much faster
        // than the tone itself fades.
        double cut = cutoff * (1.0 + env * std::exp(-t / fdecay));
        double amp = adsr.Next();
        out.l[i] = static_cast<float>(fl.Lp(s1 + 0.3 * s3, cut, 1.2) * amp * 0.6 * e.vel);
        out.r[i] = static_cast<float>(fr.Lp(s2 + 0.3 * s3, cut, 1.2) * amp * 0.6 * e.vel);
    }
    EndFade(out, 0.02);
}

// Two-operator FM electric piano with a little bell and tremolo.
void EPiano(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    Osc car, mod, bell, bmod;
    double hz = MidiToHz(e.midi), index = p("index"), decay = p("decay");
    double trem = p("tremolo"), release = p("release");
    Decay idxEnv(0.45), bellEnv(0.05), ampEnv(decay), relEnv(release);
    double rel = 1.0;
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // The modulation fades from 1.65 with the default index but keeps a floor of 0.25, so a
        // long note mellows without becoming a pure sine.
        double idx = index * idxEnv.Next() + 0.25;
        double m = mod.Sine(hz) * idx;
        // Phase modulation: m is in radians and the phase in cycles, hence the division by 2 pi.
        double cv = SinCycles(car.Phase() + m / kTwoPi);
        // Called only to advance the carrier phase that the line above reads; the result is not
        // needed. bell.Sine below does the same for the bell.
        car.Sine(hz);
        double bm = bmod.Sine(hz * 14.0) * 0.8;
        double bv = SinCycles(bell.Phase() + bm / kTwoPi) * bellEnv.Next() * 0.12;
        bell.Sine(hz);
        // The release envelope is stepped only once the held length is over, so it starts from its
        // beginning at that moment; until then rel stays 1.
        if (t > e.lengthSec)
            rel = relEnv.Next();
        double amp = std::min(1.0, t / 0.003) * ampEnv.Next() * rel;
        double tr = 1.0 - trem * 0.5 * (1.0 + SinCycles(4.5 * t));
        double v = (cv + bv) * amp;
        // The tremolo moves the sides in opposite directions, and their gains always add up to 2.
        // With trem 0.3 the left runs from 0.973 to 1 while the right runs from 1.027 to 1, so the
        // sound sways instead of pulsing.
        out.l[i] = static_cast<float>(v * (1.0 - 0.3 * trem + 0.3 * trem * tr) * e.vel);
        out.r[i] = static_cast<float>(v * (1.0 - 0.3 * trem + 0.3 * trem * (2.0 - tr)) * e.vel);
    }
    EndFade(out, 0.03);
}

void Pluck(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc a(rng.Uniform()), b(rng.Uniform());
    Svf f;
    double hz = MidiToHz(e.midi), cutoff = p("cutoff"), env = p("env"), decay = p("decay");
    double square = p("square"), res = p("res");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double s = (1 - square) * a.Saw(hz) + square * b.Square(hz * 1.003, 0.35);
        // The filter closes with half the time constant of the amplitude, so the note turns dull
        // before it gets quiet, much like a plucked string.
        double c = cutoff * (1.0 + env * std::exp(-t / (decay * 0.5)));
        double amp = std::min(1.0, t / 0.002) * std::exp(-t / decay);
        // Ends short notes early with a 50 ms constant; a note held longer than its decay hardly
        // changes.
        if (t > e.lengthSec)
            amp *= std::exp(-(t - e.lengthSec) / 0.05);
        out.l[i] = static_cast<float>(f.Lp(s, c, 0.7 + res * 4) * amp * 0.8 * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

void Lead(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    // Each square takes the start phase of its saw, so blending them with the square parameter
    // mixes aligned waves. This depends on a and b being declared first.
    Osc a(rng.Uniform()), b(rng.Uniform()), qa(a.Phase()), qb(b.Phase()), lfo;
    Svf fl, fr;
    double target = MidiToHz(e.midi), from = MidiToHz(e.prevMidi), glide = p("glide");
    double cutoff = p("cutoff"), vib = p("vibrato"), det = std::pow(2.0, p("detune") / 1200.0);
    double square = p("square"), release = p("release");
    Envelope adsr(0.01, 0.3, 0.75, release, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double f = target;
        // Moves evenly in pitch from the previous note. For the first note both frequencies are
        // equal and nothing glides.
        if (glide > 0 && t < glide)
            f = from * std::pow(target / from, t / glide);
        // The vibrato grows over the first 0.4 s, so short notes stay steady. Its full depth at
        // vib 1 is 0.6 %, about 10 cents.
        double v = 1.0 + vib * std::min(1.0, t / 0.4) * lfo.Sine(5.2) * 0.006;
        double s1 = (1 - square) * a.Saw(f * v * det) + square * qa.Square(f * v * det);
        double s2 = (1 - square) * b.Saw(f * v / det) + square * qb.Square(f * v / det);
        double env = adsr.Next();
        // The cutoff follows the envelope between 0.6 and 1.4 times the parameter, so the lead is
        // brightest at its attack.
        double c = cutoff * (0.6 + 0.8 * env);
        out.l[i] = static_cast<float>(fl.Lp(s1, c, 0.9) * env * 0.7 * e.vel);
        out.r[i] = static_cast<float>(fr.Lp(s2, c, 0.9) * env * 0.7 * e.vel);
    }
    EndFade(out, 0.02);
}

void Bell(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    Osc car, mod;
    double hz = MidiToHz(e.midi), ratio = p("ratio"), index = p("index"), decay = p("decay");
    Decay modEnv(decay * 0.35), ampEnv(decay), relEnv(0.1);
    double rel = 1.0;
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // The modulation dies away in about a third of the tone's decay time, so the clangorous
        // strike gives way to a purer ring.
        double m = mod.Sine(hz * ratio) * index * modEnv.Next();
        double v = SinCycles(car.Phase() + m / kTwoPi);
        car.Sine(hz);
        // The release waits one decay time beyond the held length, so a bell written as a short
        // step still rings out.
        if (t > e.lengthSec + decay)
            rel = relEnv.Next();
        double amp = std::min(1.0, t / 0.001) * ampEnv.Next() * rel;
        out.l[i] = static_cast<float>(v * amp * 0.8 * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

void Flute(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc a, b, lfo;
    Svf nf;
    double hz = MidiToHz(e.midi), breath = p("breath"), vib = p("vibrato");
    Envelope adsr(0.06, 0.4, 0.8, 0.15, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double v = 1.0 + vib * std::min(1.0, t / 0.3) * lfo.Sine(5.0) * 0.005;
        // The breath noise is centred an octave above the note, so it follows the melody; the
        // envelope below shapes it together with the tone.
        double s =
            a.Sine(hz * v) + 0.18 * b.Sine(hz * 2 * v) + nf.Bp(rng.Noise(), hz * 2, 2.0) * breath;
        double env = adsr.Next();
        out.l[i] = static_cast<float>(s * env * 0.7 * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

// Formant "vox": a buzzing glottal source through three vowel resonances.
void Vox(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    // One row per vowel, holding its three resonance frequencies in Hz. The digits 1 to 5 of the
    // vowels parameter select the rows.
    static const double formants[5][3] = {{800, 1150, 2900},
                                          {400, 1700, 2600},
                                          {300, 2200, 3000},
                                          {450, 800, 2830},
                                          {330, 700, 2500}};
    static const double gains[3] = {1.0, 0.55, 0.3};
    int vowels = static_cast<int>(p("vowels"));  // digits: sequence of vowel indices
    std::vector<int> seq;
    // Reads the decimal digits from the right and inserts each at the front to keep the written
    // order: 132 becomes rows 0, 2, 1. A digit 0 counts as the first row and digits above 5 as the
    // last.
    for (int v = vowels; v > 0; v /= 10)
        seq.insert(seq.begin(), std::min(4, v % 10 - 1 < 0 ? 0 : v % 10 - 1));
    // The value 0 yields no digits; one entry is needed for the modulo below.
    if (seq.empty())
        seq.push_back(0);
    // The hit number picks the vowel, so successive hits sing through the sequence and then start
    // over. The notes of one chord share an index and so a vowel.
    int va = seq[e.index % seq.size()];
    int vb = seq[(e.index + 1) % seq.size()];
    double morph = p("morph");
    Osc src, lfo;
    Svf f[3], body;
    double target = MidiToHz(e.midi), from = MidiToHz(e.prevMidi);
    double glide = p("glide"), vib = p("vibrato"), release = p("release"), breath = p("breath");
    Envelope adsr(0.015, 0.2, 0.85, release, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double hz = target;
        if (glide > 0 && t < glide)
            hz = from * std::pow(target / from, t / glide);
        hz *= 1.0 + vib * std::min(1.0, t / 0.25) * lfo.Sine(5.6) * 0.008;
        double x = src.Saw(hz) * 0.6 + rng.Noise() * breath;
        // morph 1 arrives at the next vowel when the held length ends, 2 arrives halfway through,
        // and 0.5 gets only halfway there. The 0.05 s minimum keeps very short notes from dividing
        // by almost nothing.
        double u = morph > 0 ? std::min(1.0, t / std::max(0.05, e.lengthSec) * morph) : 0.0;
        double y = 0;
        for (int k = 0; k < 3; ++k) {
            double fc = formants[va][k] + (formants[vb][k] - formants[va][k]) * u;
            // Higher formants are narrower, with Q 6, 8 and 10, and quieter. The breath noise is
            // already part of x, so it takes on the vowel as well.
            y += f[k].Bp(x, fc, 6.0 + k * 2) * gains[k];
        }
        // A little of the source below the first formant gives the voice its chest.
        y += body.Lp(x, hz * 1.5, 0.7) * 0.35;
        double env = adsr.Next();
        out.l[i] = static_cast<float>(y * env * 2.5 * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

// ---------------------------------------------------------------- textures

void Crackle(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Svf hissF, rumbleF, popFl, popFr;
    double rate = p("rate"), hiss = p("hiss");
    double popL = 0, popR = 0;
    for (size_t i = 0; i < Frames(out); ++i) {
        // A chance per sample of rate / 44100 gives rate pops a second on average, at irregular
        // distances.
        if (rng.Uniform() < rate / kSampleRate) {
            // Cubing favours small values: a draw of 0.5 becomes 0.1625, so most pops are faint
            // and a few come close to 0.95.
            double a = std::pow(rng.Uniform(), 3.0) * 0.9 + 0.05;
            double s = rng.Uniform() < 0.5 ? -a : a;
            double pan = rng.Uniform();
            popL += s * (1 - pan);
            popR += s * pan;
        }
        double h = hissF.Bp(rng.Noise(), 4500, 0.5) * hiss;
        double rum = rumbleF.Lp(rng.Noise(), 60) * hiss * 3;
        out.l[i] = static_cast<float>((h + rum + popFl.Hp(popL, 700)) * e.vel);
        out.r[i] = static_cast<float>((h + rum + popFr.Hp(popR, 700)) * e.vel);
        // Each pop shrinks to below 1 % within eight samples, leaving a tick. Pops that fall close
        // together add up.
        popL *= 0.55;
        popR *= 0.55;
    }
    EndFade(out, 0.01);
}

void Wind(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Svf fl, fr;
    double lo = p("low"), hi = p("high"), q = p("q");
    double len = std::max(0.1, e.lengthSec);
    double c = lo;
    // Short, equal fades: a texture that spans a whole loop crossfades with itself at the join.
    Envelope adsr(std::min(0.4, len * 0.3), 1.0, 1.0, 0.25, e.lengthSec);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // The cutoff is updated every 64 samples, about 1.5 ms, which spares a cosine and a power
        // on the samples between.
        if (i % 64 == 0) {
            // Rises to 1 in the middle of the note and returns to 0 at its end, so the wind starts
            // and ends at the low cutoff and a loop meets itself in the same colour.
            double u = 0.5 - 0.5 * std::cos(kTwoPi * std::min(1.0, t / len));
            // Sweeps evenly in pitch, so both limits must be above zero: halfway between 300 and
            // 3000 Hz is about 949 Hz.
            c = lo * std::pow(hi / lo, u);
        }
        double env = adsr.Next();
        out.l[i] = static_cast<float>(fl.Bp(rng.Noise(), c, q) * env * e.vel);
        out.r[i] = static_cast<float>(fr.Bp(rng.Noise(), c * 1.07, q) * env * e.vel);
    }
    EndFade(out, 0.05);
}

// ---------------------------------------------------------------- effects

void Impact(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Osc boom;
    Svf nl, nr;
    double tune = p("tune"), decay = p("decay"), noise = p("noise");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // The boom drops from four times tune, 180 Hz with the default 45, onto tune itself.
        double f = tune * (1.0 + 3.0 * std::exp(-t / 0.08));
        double b = boom.Sine(f) * std::exp(-t / decay);
        double c = 300 + 9000 * std::exp(-t / 0.25);
        // The noise fades twice as fast as the boom, so the hit ends on the low tone alone.
        double env = std::exp(-t / (decay * 0.5));
        double l = nl.Lp(rng.Noise(), c) * env * noise;
        double r = nr.Lp(rng.Noise(), c) * env * noise;
        // Both sides share the boom but have separate noise, which keeps the bass centred and the
        // burst wide.
        out.l[i] = static_cast<float>(Saturate(b + l, 1.8) * e.vel);
        out.r[i] = static_cast<float>(Saturate(b + r, 1.8) * e.vel);
    }
    EndFade(out, 0.2);
}

void Riser(const P& p, const NoteEvent& e, Rng& rng, Stereo& out) {
    Svf fl, fr;
    Osc s1, s2;
    double lo = p("low"), hi = p("high"), tone = p("tone"), down = p("down");
    double len = std::max(0.2, e.lengthSec);
    double hz = MidiToHz(e.midi);
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        // Stays at 1 once the length is reached, so an upward riser holds its peak into the tail,
        // where the end fade closes it.
        double u = std::min(1.0, t / len);
        if (down > 0)
            u = 1.0 - u;
        // Squaring u saves most of the sweep for the end: halfway through, the default range has
        // only got from 250 to about 612 Hz.
        double c = lo * std::pow(hi / lo, u * u);
        // A rise begins at a tenth of its level, whereas a fall reaches complete silence at the
        // end of its length.
        double amp = down > 0 ? std::pow(u, 1.5) : (0.1 + 0.9 * u * u);
        double pitch = hz * std::pow(2.0, u * 2.0);
        double l = fl.Bp(rng.Noise(), c, 2.5) * 1.5 + s1.Saw(pitch) * tone * 0.3;
        double r = fr.Bp(rng.Noise(), c * 1.05, 2.5) * 1.5 + s2.Saw(pitch * 1.01) * tone * 0.3;
        out.l[i] = static_cast<float>(l * amp * e.vel);
        out.r[i] = static_cast<float>(r * amp * e.vel);
    }
    EndFade(out, 0.08);
}

void Zap(const P& p, const NoteEvent& e, Rng&, Stereo& out) {
    Osc osc;
    double from = p("from"), to = p("to"), time = p("time");
    for (size_t i = 0; i < Frames(out); ++i) {
        double t = i / kSampleRate;
        double f = to + (from - to) * std::exp(-t / time);
        // The level decays three times as slowly as the pitch, so the low end of the drop is still
        // heard.
        out.l[i] = static_cast<float>(
            Saturate(osc.Square(f, 0.3) * std::exp(-t / (time * 3)), 1.5) * 0.6 * e.vel);
    }
    EndFade(out, 0.02);
    MonoToStereo(out);
}

std::vector<VoiceInfo> MakeVoices() {
    std::vector<VoiceInfo> v;
    // The defaults double as the list of parameters a voice knows. A name read by its render or
    // tail function needs an entry here, otherwise the lookup throws while rendering.
    auto add = [&](std::string name, bool melodic, int octave,
                   std::vector<std::pair<std::string, double>> params, VoiceRender r, VoiceTail t) {
        v.push_back(VoiceInfo{std::move(name), melodic, octave, std::move(params), r, t});
    };
    // Tails are given in multiples of the decay constant: five leave about 0.7 % of the level, six
    // about 0.25 %. Too short a tail makes the end fade audible; too long a one only costs time.
    add("kick", false, 0,
        {{"tune", 50},
         {"decay", 0.17},
         {"pitch", 3.5},
         {"pdecay", 0.04},
         {"click", 0.4},
         {"drive", 1.6}},
        Kick, [](const P& p) { return p("decay") * 5 + 0.05; });
    add("snare", false, 0,
        {{"tune", 190}, {"tone", 0.6}, {"noise", 0.9}, {"decay", 0.16}, {"bright", 9000}}, Snare,
        [](const P& p) { return p("decay") * 6 + 0.1; });
    add("clap", false, 0, {{"freq", 1200}, {"decay", 0.14}}, Clap,
        [](const P& p) { return p("decay") * 6 + 0.06; });
    add("hat", false, 0, {{"decay", 0.045}, {"tone", 7500}, {"metal", 0.55}, {"tune", 1.0}}, Hat,
        [](const P& p) { return p("decay") * 7 + 0.01; });
    add("cymbal", false, 0, {{"decay", 1.2}, {"tone", 5000}, {"tune", 1.3}}, Cymbal,
        [](const P& p) { return p("decay") * 6; });
    add("tom", false, 0, {{"tune", 110}, {"decay", 0.25}}, Tom,
        [](const P& p) { return p("decay") * 6; });
    add("rim", false, 0, {{"tune", 1700}}, Rim, [](const P&) { return 0.15; });
    add("shaker", false, 0, {{"attack", 0.012}, {"decay", 0.045}, {"tone", 5000}}, Shaker,
        [](const P& p) { return p("attack") + p("decay") * 7; });
    add("conga", false, 0, {{"tune", 220}, {"decay", 0.16}, {"slap", 0.3}}, Conga,
        [](const P& p) { return p("decay") * 6; });
    add("sub", true, 2, {{"drive", 1.2}, {"release", 0.04}}, Sub,
        [](const P& p) { return p("release") * 6; });
    add("bass", true, 2,
        {{"cutoff", 220},
         {"env", 5},
         {"fdecay", 0.12},
         {"res", 0.2},
         {"sub", 0.5},
         {"square", 0},
         {"detune", 8},
         {"decay", 0.25},
         {"sustain", 0.6},
         {"drive", 1.5}},
        Bass, [](const P&) { return 0.3; });
    add("808", true, 1, {{"glide", 0}, {"decay", 0.9}, {"drive", 2.2}, {"punch", 0.6}}, Bass808,
        [](const P&) { return 0.45; });
    add("pad", true, 4,
        {{"voices", 5},
         {"detune", 14},
         {"cutoff", 1400},
         {"attack", 0.35},
         {"release", 0.7},
         {"bright", 0.6}},
        Pad, [](const P& p) { return p("release") * 5; });
    add("stab", true, 4,
        {{"cutoff", 500},
         {"env", 8},
         {"fdecay", 0.08},
         {"decay", 0.2},
         {"sustain", 0.2},
         {"detune", 10}},
        Stab, [](const P&) { return 0.5; });
    add("epiano", true, 4, {{"index", 1.4}, {"decay", 1.6}, {"tremolo", 0.3}, {"release", 0.25}},
        EPiano, [](const P& p) { return p("release") * 6; });
    add("pluck", true, 5,
        {{"cutoff", 500}, {"env", 8}, {"decay", 0.3}, {"square", 0.3}, {"res", 0.15}}, Pluck,
        [](const P& p) { return p("decay") * 5; });
    add("lead", true, 5,
        {{"glide", 0},
         {"cutoff", 3000},
         {"vibrato", 1},
         {"detune", 8},
         {"square", 0},
         {"release", 0.15}},
        Lead, [](const P& p) { return p("release") * 6; });
    add("bell", true, 5, {{"ratio", 3.5}, {"index", 2.0}, {"decay", 0.8}}, Bell,
        [](const P& p) { return p("decay") * 6; });
    // The tail is six times the release of 0.15 fixed in Flute, so the two have to change
    // together.
    add("flute", true, 5, {{"breath", 0.15}, {"vibrato", 1}}, Flute, [](const P&) { return 0.9; });
    add("vox", true, 4,
        {{"vowels", 1},
         {"morph", 0},
         {"glide", 0},
         {"vibrato", 1},
         {"release", 0.12},
         {"breath", 0.05}},
        Vox, [](const P& p) { return p("release") * 6; });
    add("crackle", false, 0, {{"rate", 18}, {"hiss", 0.03}}, Crackle,
        [](const P&) { return 0.05; });
    add("wind", false, 0, {{"low", 300}, {"high", 3000}, {"q", 1.5}}, Wind,
        [](const P&) { return 1.5; });
    add("impact", false, 0, {{"tune", 45}, {"decay", 0.9}, {"noise", 0.6}}, Impact,
        [](const P& p) { return p("decay") * 5; });
    add("riser", true, 3, {{"low", 250}, {"high", 9000}, {"tone", 0.4}, {"down", 0}}, Riser,
        [](const P&) { return 0.1; });
    // Fifteen times time is five times the amplitude constant, which Zap sets to time * 3.
    add("zap", false, 0, {{"from", 2400}, {"to", 80}, {"time", 0.05}}, Zap,
        [](const P& p) { return p("time") * 15; });
    return v;
}

// Built once on the first call and never changed, so the pointers handed out by FindVoice stay
// valid until the program ends.
const std::vector<VoiceInfo>& Voices() {
    static const std::vector<VoiceInfo> voices = MakeVoices();
    return voices;
}

}  // namespace

// Names must match exactly, including case. An unknown name gives nullptr, which callers have to
// rule out before using the entry.
const VoiceInfo* FindVoice(const std::string& name) {
    for (const auto& v : Voices())
        if (v.name == name)
            return &v;
    return nullptr;
}

std::vector<std::string> VoiceNames() {
    std::vector<std::string> names;
    for (const auto& v : Voices())
        names.push_back(v.name);
    return names;
}

}  // namespace padkit

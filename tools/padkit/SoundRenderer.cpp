/*
 * Turns one sound of a parsed recipe into audio. Each layer's step string becomes a list of hits,
 * each hit one or more pitches, and each pitch a note rendered by the layer's voice and added to
 * the layer buffer. Loops then fold their tails back while one-shots are cut to length, layer
 * effects and gain follow, and the summed layers pass through the sound's own effects. Random
 * seeds are derived from recipe seed, sound, layer and note, so a render is repeatable.
 */
#include "SoundRenderer.h"

#include <algorithm>
#include <cmath>

#include "Voices.h"

namespace padkit {

size_t SoundFrames(const PresetRecipe& recipe, const SoundSpec& sound) {
    if (sound.loop)
        return recipe.BarFrames() * static_cast<size_t>(sound.bars);
    return static_cast<size_t>(std::llround(sound.seconds * kSampleRate));
}

// Division rounds down for negative degrees too, so step stays in 0..6: degree -1 gives octave -1
// and step 6, degree -7 gives octave -1 and step 0.
int DegreeToMidi(const PresetRecipe& recipe, int degree) {
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int step = degree - oct * 7;
    return recipe.tonic + recipe.scale[step] + 12 * oct;
}

// The progression repeats for as long as the sound lasts: with 4 chords of 2 bars each, bar 9
// gives 9 / 2 = 4, which wraps to the first chord. bar must not be negative.
int ChordRootAt(const PresetRecipe& recipe, int bar) {
    size_t idx = static_cast<size_t>(bar / recipe.chordBars) % recipe.progression.size();
    return recipe.progression[idx] - 1;
}

namespace {

struct Hit {
    double step = 0;  // position in steps
    double hold = 1;  // held length in steps
    double vel = 1;
    int digit = 1;  // 1..9, chord-relative scale step
    int octaveShift = 0;
};

// Parses the step string, tiled to `total` steps (or played once when total is 0).
std::vector<Hit> ParseHits(const LayerSpec& layer, size_t total) {
    // Octave marks take no step, so "x-.<3" is four steps long: a note at 0 held one step longer,
    // a rest, and digit 3 at step 3 an octave down.
    std::vector<Hit> pattern;
    int shift = 0;
    size_t pos = 0;
    for (char c : layer.steps) {
        if (c == '<') {
            --shift;
            continue;
        }
        if (c == '>') {
            ++shift;
            continue;
        }
        if (c == '-') {
            // A tie counts only while the previous note still reaches this step. With len 1 the
            // dash in "x.-" is just a rest, and so is a leading dash.
            if (!pattern.empty() && pattern.back().step + pattern.back().hold >= pos)
                pattern.back().hold += 1;
        } else if (c != '.') {
            Hit h;
            h.step = static_cast<double>(pos);
            h.hold = layer.len;
            h.vel = c == 'X' ? 1.0 : (c == 'o' ? layer.vel * 0.55 : layer.vel);
            h.digit = (c >= '1' && c <= '9') ? c - '0' : 1;
            h.octaveShift = shift;
            pattern.push_back(h);
            // A shift applies to one note only, but rests and ties before that note leave it
            // pending.
            shift = 0;
        }
        ++pos;
    }
    size_t len = pos;
    std::vector<Hit> hits;
    // Only whole repeats are placed: a 12-step pattern in 32 steps plays twice and leaves the last
    // 8 steps empty. With a nonzero total the pattern needs at least one step, or this divides by
    // zero.
    size_t reps = total == 0 ? 1 : total / len;
    for (size_t r = 0; r < reps; ++r)
        for (Hit h : pattern) {
            h.step += static_cast<double>(r * len);
            hits.push_back(h);
        }
    return hits;
}

// Stacks every second scale step on the root and folds each note into the octave from center - 6
// up to center + 5. For A minor around 64, 57 60 64 67 becomes 60 64 67 69. Notes that land on the
// same pitch merge, so the result can be shorter than size.
std::vector<int> ChordTones(const PresetRecipe& recipe, int rootDegree, int size, int center) {
    std::vector<int> notes;
    for (int k = 0; k < size; ++k) {
        int m = DegreeToMidi(recipe, rootDegree + 2 * k);
        while (m < center - 6)
            m += 12;
        while (m >= center + 6)
            m -= 12;
        notes.push_back(m);
    }
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
}

// Grows the buffer when a note rings past its end; RenderLayer relies on this to have loop tails
// left to fold back.
void AddNote(Stereo& buf, size_t start, const Stereo& note, double gl, double gr) {
    if (buf.Frames() < start + note.Frames())
        buf.Resize(start + note.Frames());
    for (size_t i = 0; i < note.Frames(); ++i) {
        buf.l[start + i] += static_cast<float>(note.l[i] * gl);
        buf.r[start + i] += static_cast<float>(note.r[i] * gr);
    }
}

Stereo RenderLayer(const PresetRecipe& recipe, const SoundSpec& sound, const LayerSpec& layer,
                   size_t frames, uint64_t seed) {
    const VoiceInfo* info = FindVoice(layer.voice);
    VoiceParams params(layer.params);
    const double barFrames = static_cast<double>(recipe.BarFrames());
    // Kept fractional, since a bar of 88200 frames on grid 4 has steps of 5512.5 frames. Rounding
    // happens once per note, so errors don't add up along the pattern.
    const double stepFrames = barFrames / (4.0 * layer.grid);
    const size_t total = sound.loop ? static_cast<size_t>(sound.bars) * 4 * layer.grid : 0;
    const double swing = layer.swing.value_or(recipe.swing);
    std::vector<Hit> hits = ParseHits(layer, total);

    Rng rng(seed);
    Stereo buf(frames);
    double prevMidi = -1;
    int arpCounter = 0;
    int lastChordBar = -1;
    int noteIndex = 0;
    const double tail = info->tail(params);
    const double pan = layer.pan;
    // Equal-power panning scaled so that the centre has gain 1 on both sides; hard left gives
    // about 1.41 and 0.
    const double gl = std::cos((pan + 1) * kPi / 4) * std::sqrt(2.0);
    const double gr = std::sin((pan + 1) * kPi / 4) * std::sqrt(2.0);

    for (const Hit& h : hits) {
        double frame = h.step * stepFrames;
        // Swing delays the off-beat sixteenths (the off-beat eighths on an eighth grid).
        if (swing > 0) {
            // On grid 8, steps 2 and 3 are sixteenths 1.0 and 1.5, so both halves of an off-beat
            // sixteenth move together. Grids 3 and 6 are multiplied by 0 and stay straight.
            double sixteenths = h.step * 4.0 / layer.grid;
            if (layer.grid == 2 && static_cast<long>(h.step) % 2 == 1)
                frame += swing * stepFrames;
            else if (layer.grid != 2 && std::fmod(sixteenths, 2.0) >= 1.0)
                frame += swing * barFrames / 16.0 * (layer.grid == 3 || layer.grid == 6 ? 0 : 1);
        }
        if (layer.human > 0)
            frame += rng.Bipolar() * layer.human / 1000.0 * kSampleRate;
        double vel = h.vel;
        if (layer.humanVel > 0)
            vel = std::clamp(vel + rng.Bipolar() * layer.humanVel, 0.05, 1.0);
        double holdSec = h.hold * stepFrames / kSampleRate;
        // Taken from the written step, not from the shifted frame, so swing and random timing
        // can't push a note onto the next bar's chord.
        int bar = static_cast<int>(h.step * stepFrames / barFrames);

        std::vector<double> pitches;
        if (info->melodic) {
            int root = ChordRootAt(recipe, bar);
            int octave = 12 * (layer.octave - 3 + h.octaveShift);
            if (layer.mode == "chord") {
                for (int m : ChordTones(recipe, root, layer.chordSize, layer.center + octave - 12))
                    pitches.push_back(m);
            } else if (layer.mode == "arp") {
                // The arpeggio restarts only when the root differs from that of the last note's
                // bar; a repeated chord lets the figure run on.
                if (bar != lastChordBar && ChordRootAt(recipe, std::max(0, lastChordBar)) != root)
                    arpCounter = 0;
                lastChordBar = bar;
                std::vector<int> base = ChordTones(recipe, root, layer.chordSize, layer.center);
                std::vector<int> pool;
                for (int o = 0; o < layer.arpOctaves; ++o)
                    for (int m : base)
                        pool.push_back(m + 12 * o + octave - 12);
                int n = static_cast<int>(pool.size());
                int idx = 0;
                if (layer.arp == "up")
                    idx = arpCounter % n;
                else if (layer.arp == "down")
                    idx = n - 1 - arpCounter % n;
                else if (layer.arp == "updown") {
                    // Four notes give period 6 and the order 0 1 2 3 2 1, without doubling the end
                    // notes. The minimum of 1 avoids a modulo by zero for a single note.
                    int period = std::max(1, 2 * n - 2);
                    int k = arpCounter % period;
                    idx = k < n ? k : period - k;
                } else
                    idx = static_cast<int>(rng.Uniform() * n) % n;
                pitches.push_back(pool[idx]);
                ++arpCounter;
            } else {
                // Lines keep to one register: the chord root is taken within half an octave of
                // the tonic, and the written steps count up from there.
                int rootMidi = DegreeToMidi(recipe, root);
                int placed = rootMidi;
                while (placed >= recipe.tonic + 6)
                    placed -= 12;
                while (placed < recipe.tonic - 6)
                    placed += 12;
                // The interval is measured within the scale, then added to the placed root. In A
                // minor with root F, 65 is placed at 53, and digit 3 adds 4 semitones to give 57.
                int step = DegreeToMidi(recipe, root + h.digit - 1) - rootMidi;
                pitches.push_back(placed + step + octave);
            }
        } else {
            pitches.push_back(60);
        }

        double chordGain =
            pitches.size() > 1 ? 1.0 / std::sqrt(static_cast<double>(pitches.size())) : 1.0;
        for (double midi : pitches) {
            NoteEvent e;
            e.midi = midi;
            // The first note has no predecessor and gets its own pitch, which makes a glide stand
            // still. Later notes start from the last pitch of the previous hit.
            e.prevMidi = prevMidi < 0 ? midi : prevMidi;
            e.lengthSec = holdSec;
            e.vel = vel * chordGain;
            e.index = noteIndex;
            size_t noteFrames = static_cast<size_t>((holdSec + tail) * kSampleRate) + 1;
            long start = std::lround(frame);
            if (sound.loop) {
                long L = static_cast<long>(frames);
                // Random timing can make start negative, and % keeps the sign, hence the second
                // modulo: -100 becomes L - 100, near the end of the loop.
                start = ((start % L) + L) % L;
            } else {
                start = std::max(0L, start);
                if (static_cast<size_t>(start) >= frames)
                    continue;
                // The note buffer is cut before rendering, so the voice's own end fade falls
                // inside what remains and a shortened note still ends at zero.
                noteFrames = std::min(noteFrames, frames - static_cast<size_t>(start));
            }
            Stereo note(noteFrames);
            // Every note gets a generator of its own, so how much noise a voice draws doesn't
            // disturb the timing and velocity draws of rng.
            Rng noteRng(seed * 31 + static_cast<uint64_t>(noteIndex) * 1000003ull +
                        static_cast<uint64_t>(midi));
            info->render(params, e, noteRng, note);
            AddNote(buf, static_cast<size_t>(start), note, gl, gr);
        }
        if (!pitches.empty())
            prevMidi = pitches.back();
        ++noteIndex;
    }

    if (sound.loop) {
        // Wrap the tails that ring past the end back onto the start.
        for (size_t i = frames; i < buf.Frames(); ++i) {
            // The modulo also handles tails longer than the loop, which pile up over several
            // rounds. Effects follow the fold so that they hear the complete loop.
            buf.l[i % frames] += buf.l[i];
            buf.r[i % frames] += buf.r[i];
        }
        buf.Resize(frames);
        EffectContext ctx{static_cast<double>(recipe.bpm), frames};
        ApplyEffectsCyclic(layer.fx, ctx, buf);
    } else {
        buf.Resize(frames);
        EffectContext ctx{static_cast<double>(recipe.bpm), 0};
        ApplyEffects(layer.fx, ctx, buf);
    }
    float g = static_cast<float>(DbToGain(layer.gainDb));
    for (size_t i = 0; i < frames; ++i) {
        buf.l[i] *= g;
        buf.r[i] *= g;
    }
    return buf;
}

}  // namespace

Stereo RenderSound(const PresetRecipe& recipe, size_t soundIndex) {
    const SoundSpec& sound = recipe.sounds.at(soundIndex);
    size_t frames = SoundFrames(recipe, sound);
    Stereo mix(frames);
    for (size_t li = 0; li < sound.layers.size(); ++li) {
        // List positions are part of the seed, so moving a sound or layer within the recipe
        // changes its random details.
        uint64_t seed = recipe.seed * 1000003ull + soundIndex * 7919ull + li * 104729ull;
        Stereo layer = RenderLayer(recipe, sound, sound.layers[li], frames, seed);
        for (size_t i = 0; i < frames; ++i) {
            mix.l[i] += layer.l[i];
            mix.r[i] += layer.r[i];
        }
    }
    if (sound.loop) {
        ApplyEffectsCyclic(sound.fx, EffectContext{static_cast<double>(recipe.bpm), frames}, mix);
    } else {
        ApplyEffects(sound.fx, EffectContext{static_cast<double>(recipe.bpm), 0}, mix);
        // A clean tail: the last 25 % (at most 400 ms) fades to silence.
        size_t fade = std::min(frames / 4, static_cast<size_t>(0.4 * kSampleRate));
        for (size_t i = 0; i < fade; ++i) {
            // i counts back from the last frame: the gain is 0 there and rises along a half cosine
            // towards 1 at the start of the fade.
            double u = static_cast<double>(i) / fade;
            float g = static_cast<float>(0.5 + 0.5 * std::cos(kPi * (1.0 - u)));
            mix.l[frames - 1 - i] *= g;
            mix.r[frames - 1 - i] *= g;
        }
        // Also silences the end of sounds under four frames, where fade is 0. At least one frame
        // is required.
        mix.l[frames - 1] = mix.r[frames - 1] = 0.0f;
    }
    return mix;
}

}  // namespace padkit

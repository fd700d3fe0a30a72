/*
 * Runs a recipe's effect chain over a stereo buffer in place, each effect working on the output of
 * the one before. A table holds the effect names with their parameter values, and ApplyEffects
 * maps the same names to functions, so a new effect has to be added in both places. Filter, delay
 * and reverb state lives only for one call. For seamless loops, ApplyEffectsCyclic runs the chain
 * over several copies in a row and keeps the last, while modulation is locked to the loop length
 * so that the copies line up.
 */
#include "Effects.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace padkit {

namespace {

using Params = std::map<std::string, double>;

// Values in the effect table are not consulted here: the caller must have filled in every
// parameter an effect reads, or the render stops with an exception.
double Get(const Params& p, const char* name) {
    auto it = p.find(name);
    if (it == p.end())
        throw std::logic_error(std::string("effect parameter missing: ") + name);
    return it->second;
}

// Frequency of an LFO with the requested period in beats, adjusted so a loop holds a
// whole number of cycles.
double LockedRate(double periodBeats, const EffectContext& ctx) {
    double periodFrames = periodBeats * 60.0 / ctx.bpm * kSampleRate;
    if (ctx.loopFrames > 0) {
        // At least one cycle is kept. At 120 BPM a period of 3 beats is 66150 frames; in a loop of
        // 88200 that is 1.33 cycles, rounded to 1, so the rate becomes 0.5 Hz.
        double cycles = std::max(1.0, std::round(ctx.loopFrames / periodFrames));
        periodFrames = ctx.loopFrames / cycles;
    }
    return kSampleRate / periodFrames;
}

double LfoPhase(size_t i, double rateHz, const EffectContext& ctx) {
    // Wrapping the index gives each repeated copy of the loop the same phases, and working from
    // the index instead of a running sum avoids drift.
    size_t idx = ctx.loopFrames > 0 ? i % ctx.loopFrames : i;
    double ph = idx * rateHz / kSampleRate;
    return ph - std::floor(ph);
}

void Filter(const Params& p, const EffectContext& ctx, Stereo& b, bool high) {
    Svf fl, fr;
    double freq = Get(p, "freq"), q = Get(p, "q"), mod = Get(p, "mod"), period = Get(p, "period");
    double rate = period > 0 ? LockedRate(period, ctx) : 0.0;
    for (size_t i = 0; i < b.Frames(); ++i) {
        double c = freq;
        if (mod != 0 && rate > 0) {
            double ph = LfoPhase(i, rate, ctx);
            // mod is the sweep in octaves, starting at freq and peaking at mid-cycle: 1000 Hz with
            // mod 2 reaches 2000 at a quarter cycle and 4000 at half. A negative mod sweeps
            // downwards.
            c = freq * std::pow(2.0, mod * 0.5 * (1.0 - std::cos(kTwoPi * ph)));
        }
        if (high) {
            b.l[i] = static_cast<float>(fl.Hp(b.l[i], c, q));
            b.r[i] = static_cast<float>(fr.Hp(b.r[i], c, q));
        } else {
            b.l[i] = static_cast<float>(fl.Lp(b.l[i], c, q));
            b.r[i] = static_cast<float>(fr.Lp(b.r[i], c, q));
        }
    }
}

void Eq(const Params& p, Stereo& b, Biquad::Kind kind) {
    Biquad l(kind, Get(p, "freq"), Get(p, "q"), Get(p, "gain"));
    // Copied before any sample is processed, so the right side gets the same coefficients but its
    // own clear state.
    Biquad r = l;
    for (size_t i = 0; i < b.Frames(); ++i) {
        b.l[i] = static_cast<float>(l.Process(b.l[i]));
        b.r[i] = static_cast<float>(r.Process(b.r[i]));
    }
}

void Drive(const Params& p, Stereo& b) {
    double amount = Get(p, "amount"), mix = Get(p, "mix");
    for (size_t i = 0; i < b.Frames(); ++i) {
        // Full scale stays at full scale while quieter samples are lifted: with amount 2, an input
        // of 0.1 becomes about 0.205. An amount of 0 or less leaves the signal as it is.
        b.l[i] = static_cast<float>(b.l[i] * (1 - mix) + Saturate(b.l[i], amount) * mix);
        b.r[i] = static_cast<float>(b.r[i] * (1 - mix) + Saturate(b.r[i], amount) * mix);
    }
}

void Crush(const Params& p, Stereo& b) {
    double levels = std::pow(2.0, Get(p, "bits") - 1);
    // The lower limit of 1 keeps the modulo below from dividing by zero. A hold of 4 takes a new
    // value 11025 times a second.
    int hold = std::max(1, static_cast<int>(Get(p, "hold")));
    double mix = Get(p, "mix");
    float hl = 0, hr = 0;
    for (size_t i = 0; i < b.Frames(); ++i) {
        if (i % hold == 0) {
            hl = static_cast<float>(std::round(b.l[i] * levels) / levels);
            hr = static_cast<float>(std::round(b.r[i] * levels) / levels);
        }
        b.l[i] = static_cast<float>(b.l[i] * (1 - mix) + hl * mix);
        b.r[i] = static_cast<float>(b.r[i] * (1 - mix) + hr * mix);
    }
}

// Reads a delay line at a fractional delay (linear interpolation).
float ReadFrac(const std::vector<float>& line, size_t write, double delay) {
    size_t n = line.size();
    double pos = static_cast<double>(write) - delay;
    // The position must be non-negative before the cast to size_t. With 10 slots, write 2 and
    // delay 3.5, it goes from -1.5 to 8.5, the mean of slots 8 and 9.
    while (pos < 0)
        pos += n;
    size_t i0 = static_cast<size_t>(pos) % n;
    size_t i1 = (i0 + 1) % n;
    double fr = pos - std::floor(pos);
    return static_cast<float>(line[i0] * (1 - fr) + line[i1] * fr);
}

// Chorus and wow share one modulated delay; wow moves both sides together.
void ModDelay(const Params& p, const EffectContext& ctx, Stereo& b, bool wow) {
    double depth = Get(p, "depth") * kSampleRate / 1000.0;
    double rate = LockedRate(Get(p, "period"), ctx);
    double mix = Get(p, "mix");
    double base = wow ? depth + 2 : 0.012 * kSampleRate;
    // The longest read is base + depth behind the write position, so the spare slots keep it
    // inside the line.
    size_t n = static_cast<size_t>(base + depth + 8);
    std::vector<float> dl(n, 0.0f), dr(n, 0.0f);
    size_t w = 0;
    for (size_t i = 0; i < b.Frames(); ++i) {
        dl[w] = b.l[i];
        dr[w] = b.r[i];
        double ph = LfoPhase(i, rate, ctx);
        double ml = std::sin(kTwoPi * ph);
        // For chorus the right side runs a quarter cycle ahead, which spreads the sound between
        // the channels.
        double mr = wow ? ml : std::sin(kTwoPi * ph + kPi / 2);
        float l = ReadFrac(dl, w, base + depth * (0.5 + 0.5 * ml));
        float r = ReadFrac(dr, w, base + depth * (0.5 + 0.5 * mr));
        b.l[i] = static_cast<float>(b.l[i] * (1 - mix) + l * mix);
        b.r[i] = static_cast<float>(b.r[i] * (1 - mix) + r * mix);
        w = (w + 1) % n;
    }
}

void Delay(const Params& p, const EffectContext& ctx, Stereo& b) {
    double steps = Get(p, "steps"), fb = Get(p, "feedback"), mix = Get(p, "mix");
    bool ping = Get(p, "pingpong") > 0;
    double damp = Get(p, "damp");
    // A step is a quarter of a beat: 3 steps at 120 BPM last 0.375 s, or 16538 frames after
    // rounding.
    size_t d = static_cast<size_t>(std::round(steps * 60.0 / ctx.bpm / 4.0 * kSampleRate));
    d = std::max<size_t>(1, d);
    std::vector<float> dl(d, 0.0f), dr(d, 0.0f);
    Svf fl, fr, hl, hr;
    size_t w = 0;
    for (size_t i = 0; i < b.Frames(); ++i) {
        // The line is exactly one delay long, so the slot about to be overwritten holds the signal
        // from d frames ago. It must be read before the write.
        float ol = dl[w], orr = dr[w];
        double inL = b.l[i], inR = b.r[i];
        // Filtering sits only in the feedback path: the first echo keeps its full band, and later
        // ones lose more highs and lows with each pass.
        double fbl = hl.Hp(fl.Lp(ol, damp), 150) * fb;
        double fbr = hr.Hp(fr.Lp(orr, damp), 150) * fb;
        if (ping) {
            // The mono sum enters the left line and feedback crosses over, so echoes land left,
            // right, left.
            dl[w] = static_cast<float>(0.5 * (inL + inR) + fbr);
            dr[w] = static_cast<float>(fbl);
        } else {
            dl[w] = static_cast<float>(inL + fbl);
            dr[w] = static_cast<float>(inR + fbr);
        }
        b.l[i] = static_cast<float>(inL + ol * mix);
        b.r[i] = static_cast<float>(inR + orr * mix);
        w = (w + 1) % d;
    }
}

// Schroeder/Moorer reverb: eight damped combs and four allpasses per side.
class Reverb {
  public:
    Reverb(double size, double damp, int spread) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int aps[4] = {556, 441, 341, 225};
        for (int k = 0; k < 8; ++k)
            _comb[k].assign(combs[k] + spread, 0.0f);
        for (int k = 0; k < 4; ++k)
            _ap[k].assign(aps[k] + spread, 0.0f);
        // Size 0 gives 0.7 and size 1 gives 0.98; the value must stay below 1 for the tail to die
        // away. ApplyEffectsCyclic repeats this formula, so change both together.
        _fb = 0.7 + 0.28 * size;
        _damp = damp;
    }
    float Process(float x) {
        double out = 0;
        for (int k = 0; k < 8; ++k) {
            auto& c = _comb[k];
            size_t& idx = _ci[k];
            float y = c[idx];
            // A one-pole low-pass inside the loop makes high frequencies fade faster as damp
            // rises.
            _store[k] = static_cast<float>(y * (1 - _damp) + _store[k] * _damp);
            c[idx] = static_cast<float>(x + _store[k] * _fb);
            idx = (idx + 1) % c.size();
            out += y;
        }
        for (int k = 0; k < 4; ++k) {
            auto& a = _ap[k];
            size_t& idx = _ai[k];
            float buf = a[idx];
            float y = static_cast<float>(-out + buf);
            a[idx] = static_cast<float>(out + buf * 0.5);
            idx = (idx + 1) % a.size();
            out = y;
        }
        return static_cast<float>(out);
    }

  private:
    std::array<std::vector<float>, 8> _comb;
    std::array<std::vector<float>, 4> _ap;
    std::array<size_t, 8> _ci{};
    std::array<size_t, 4> _ai{};
    std::array<float, 8> _store{};
    double _fb = 0.8, _damp = 0.3;
};

void ReverbFx(const Params& p, Stereo& b) {
    double mix = Get(p, "mix"), width = Get(p, "width");
    Reverb rl(Get(p, "size"), Get(p, "damp"), 0), rr(Get(p, "size"), Get(p, "damp"), 23);
    // The extra slot prevents an empty line at zero predelay. Slots are read before being written,
    // so 15 ms becomes 662 frames.
    size_t pre = static_cast<size_t>(Get(p, "predelay") / 1000.0 * kSampleRate) + 1;
    std::vector<float> pl(pre, 0.0f), pr(pre, 0.0f);
    Svf hpl, hpr;
    size_t w = 0;
    for (size_t i = 0; i < b.Frames(); ++i) {
        float inL = pl[w], inR = pr[w];
        pl[w] = static_cast<float>(hpl.Hp(b.l[i], 200));
        pr[w] = static_cast<float>(hpr.Hp(b.r[i], 200));
        w = (w + 1) % pre;
        // Eight recirculating combs are summed later, so their input is scaled down first.
        double in = (inL + inR) * 0.5 * 0.03;
        double wl = rl.Process(static_cast<float>(in + (inL - inR) * 0.01));
        double wr = rr.Process(static_cast<float>(in - (inL - inR) * 0.01));
        // Width 0 sends the same tail to both sides, and 1 leaves it unchanged.
        double mid = (wl + wr) * 0.5, side = (wl - wr) * 0.5 * width;
        b.l[i] = static_cast<float>(b.l[i] + (mid + side) * mix * 3.0);
        b.r[i] = static_cast<float>(b.r[i] + (mid - side) * mix * 3.0);
    }
}

// Side-chain style ducking on every beat, as if keyed by a four-to-the-floor kick.
void Pump(const Params& p, const EffectContext& ctx, Stereo& b) {
    double depth = Get(p, "depth"), release = std::max(0.02, Get(p, "release"));
    double beat = 60.0 / ctx.bpm * kSampleRate;
    // Duck curve over one beat: 0 at both ends (so beats join without a step), a 10 ms
    // smooth dive to full depth, then an exponential recovery.
    const double floorExp = std::exp(-1.0 / release);
    // Expressed as a fraction of the beat: at 120 BPM, 441 of 22050 frames give 0.02.
    const double attack = 0.010 * kSampleRate / beat;
    for (size_t i = 0; i < b.Frames(); ++i) {
        size_t idx = ctx.loopFrames > 0 ? i % ctx.loopFrames : i;
        double ph = std::fmod(static_cast<double>(idx), beat) / beat;
        // Rescaled to run from 1 at the start of the beat to exactly 0 at its end; the smoothstep
        // below then pulls the start to 0 as well.
        double duck = (std::exp(-ph / release) - floorExp) / (1.0 - floorExp);
        double a = std::min(1.0, ph / attack);
        duck *= a * a * (3 - 2 * a);
        double g = 1.0 - depth * duck;
        b.l[i] = static_cast<float>(b.l[i] * g);
        b.r[i] = static_cast<float>(b.r[i] * g);
    }
}

void Gain(const Params& p, Stereo& b) {
    float g = static_cast<float>(DbToGain(Get(p, "db")));
    for (size_t i = 0; i < b.Frames(); ++i) {
        b.l[i] *= g;
        b.r[i] *= g;
    }
}

void Width(const Params& p, Stereo& b) {
    double w = Get(p, "amount");
    for (size_t i = 0; i < b.Frames(); ++i) {
        // Only the side part is scaled, so left plus right stays the same. Left 1 and right 0 at
        // amount 1.3 become 1.15 and -0.15, which shows that peaks can grow.
        double m = (b.l[i] + b.r[i]) * 0.5, s = (b.l[i] - b.r[i]) * 0.5 * w;
        b.l[i] = static_cast<float>(m + s);
        b.r[i] = static_cast<float>(m - s);
    }
}

const std::vector<EffectInfo>& Effects() {
    static const std::vector<EffectInfo> effects = {
        {"lp", {{"freq", 2000}, {"q", 0.707}, {"mod", 0}, {"period", 0}}},
        {"hp", {{"freq", 100}, {"q", 0.707}, {"mod", 0}, {"period", 0}}},
        {"peak", {{"freq", 1000}, {"q", 1.0}, {"gain", 0}}},
        {"lowshelf", {{"freq", 200}, {"q", 0.707}, {"gain", 0}}},
        {"highshelf", {{"freq", 6000}, {"q", 0.707}, {"gain", 0}}},
        {"drive", {{"amount", 2}, {"mix", 1}}},
        {"crush", {{"bits", 12}, {"hold", 1}, {"mix", 0.5}}},
        {"chorus", {{"depth", 4}, {"period", 4}, {"mix", 0.5}}},
        {"wow", {{"depth", 1.2}, {"period", 8}, {"mix", 1}}},
        {"delay",
         {{"steps", 3}, {"feedback", 0.35}, {"mix", 0.3}, {"pingpong", 1}, {"damp", 5000}}},
        {"reverb", {{"size", 0.6}, {"damp", 0.4}, {"mix", 0.2}, {"predelay", 15}, {"width", 1.0}}},
        {"pump", {{"depth", 0.6}, {"release", 0.25}}},
        {"gain", {{"db", 0}}},
        {"width", {{"amount", 1.3}}},
    };
    return effects;
}

}  // namespace

// Returns null for an unknown name. Otherwise the pointer refers to the static table, so it stays
// valid and must not be freed.
const EffectInfo* FindEffect(const std::string& name) {
    for (const auto& e : Effects())
        if (e.name == name)
            return &e;
    return nullptr;
}

std::vector<std::string> EffectNames() {
    std::vector<std::string> names;
    for (const auto& e : Effects())
        names.push_back(e.name);
    return names;
}

// Order matters, as each entry changes the buffer for the next. An unknown type throws only when
// it is reached, after earlier effects have already been applied.
void ApplyEffects(const std::vector<EffectSpec>& chain, const EffectContext& ctx, Stereo& buf) {
    for (const auto& fx : chain) {
        const auto& p = fx.params;
        const std::string& t = fx.type;
        if (t == "lp")
            Filter(p, ctx, buf, false);
        else if (t == "hp")
            Filter(p, ctx, buf, true);
        else if (t == "peak")
            Eq(p, buf, Biquad::Kind::Peak);
        else if (t == "lowshelf")
            Eq(p, buf, Biquad::Kind::LowShelf);
        else if (t == "highshelf")
            Eq(p, buf, Biquad::Kind::HighShelf);
        else if (t == "drive")
            Drive(p, buf);
        else if (t == "crush")
            Crush(p, buf);
        else if (t == "chorus")
            ModDelay(p, ctx, buf, false);
        else if (t == "wow")
            ModDelay(p, ctx, buf, true);
        else if (t == "delay")
            Delay(p, ctx, buf);
        else if (t == "reverb")
            ReverbFx(p, buf);
        else if (t == "pump")
            Pump(p, ctx, buf);
        else if (t == "gain")
            Gain(p, buf);
        else if (t == "width")
            Width(p, buf);
        else
            throw std::logic_error("unknown effect " + t);
    }
}

void ApplyEffectsCyclic(const std::vector<EffectSpec>& chain, const EffectContext& ctx,
                        Stereo& loop) {
    if (chain.empty())
        return;
    size_t n = loop.Frames();
    // The first copies only warm the state up, so what enters the kept copy is the loop's
    // own steady-state tail.
    // Warm-up copies needed so that what is left of the state from before the kept copy
    // is 70 dB down: one loop is enough unless a room or an echo rings longer than that.
    const double loopSec = n / kSampleRate;
    int copies = 2;
    for (const auto& fx : chain) {
        double ringSec = 0;
        if (fx.type == "reverb") {
            double fb = 0.7 + 0.28 * fx.params.at("size");
            double dbPerSec = -20.0 * std::log10(fb) * kSampleRate / 1350.0;  // mean comb length
            // Size 0.6 gives a feedback of 0.868, a loss of about 40 dB per second, hence a ring
            // of about 1.74 s.
            ringSec = 70.0 / dbPerSec;
        } else if (fx.type == "delay") {
            // The floor keeps the logarithm finite and the divisor non-zero when feedback is 0.
            double fb = std::max(1e-3, fx.params.at("feedback"));
            double stepSec = fx.params.at("steps") * 60.0 / ctx.bpm / 4.0;
            ringSec = 70.0 / (-20.0 * std::log10(fb)) * stepSec;
        }
        // The longest single ring decides, not the sum. A ring of 2.88 s over a 2 s loop asks for
        // 3 copies: two to warm up and one to keep.
        if (ringSec > loopSec)
            copies = std::max(copies, 2 + static_cast<int>(ringSec / loopSec));
    }
    copies = std::min(copies, 4);
    Stereo tiled(n * copies);
    for (int c = 0; c < copies; ++c) {
        std::copy(loop.l.begin(), loop.l.end(), tiled.l.begin() + c * n);
        std::copy(loop.r.begin(), loop.r.end(), tiled.r.begin() + c * n);
    }
    EffectContext c2 = ctx;
    // Set on a copy of the context, so that LFOs and pump restart with each tile whatever length
    // the caller passed.
    c2.loopFrames = n;
    ApplyEffects(chain, c2, tiled);
    std::copy(tiled.l.end() - n, tiled.l.end(), loop.l.begin());
    std::copy(tiled.r.end() - n, tiled.r.end(), loop.r.begin());
}

}  // namespace padkit

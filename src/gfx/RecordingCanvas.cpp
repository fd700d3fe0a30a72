/*
 * Writes drawing calls into a flat byte stream and later plays them back, whole or only inside
 * given rectangles. Begin swaps the last recording into _previous; each drawing method then opens
 * a record with PutOp, appends its arguments with Put and closes it with EndCall, which adds a
 * Call holding the record's place, clip and bounds. Damage walks the calls of both recordings and
 * collects the bounds of those that do not match. Both forms of Replay hand the records to Draw,
 * whose reads must follow the order and types of the writes.
 */
#include "gfx/RecordingCanvas.h"

#include <cmath>
#include <cstring>
#include <string>

namespace gfx {

namespace {

// The first byte of each record. A new operation needs a method that writes it and a case in Draw,
// or in the full Replay if, like the clip operations, it makes no Call.
enum Op : uint8_t {
    kSize,
    kClear,
    kFillRoundedRect,
    kStrokeRoundedRect,
    kFillCircle,
    kDrawLine,
    kDrawImage,
    kDrawText,
    kPushClip,
    kPopClip,
    kFillClip,
};

// Reads the stream back in the order it was written. The stream carries no types, so each Get must
// name the type that was Put at that place.
class Reader {
  public:
    Reader(const std::vector<uint8_t>& bytes, size_t at = 0) : _bytes(bytes), _at(at) {}
    bool AtEnd() const { return _at >= _bytes.size(); }
    void Seek(size_t at) { _at = at; }
    template <class T>
    T Get() {
        T value;
        // Values lie packed wherever the one before ended, so they are copied out rather than read
        // through a possibly misaligned pointer.
        std::memcpy(&value, _bytes.data() + _at, sizeof(T));
        _at += sizeof(T);
        return value;
    }
    // The view points into the stream itself and holds only while those bytes stay unchanged.
    std::string_view Text(size_t n) {
        std::string_view s(reinterpret_cast<const char*>(_bytes.data() + _at), n);
        _at += n;
        return s;
    }

  private:
    const std::vector<uint8_t>& _bytes;
    size_t _at = 0;
};

// Far enough outside any canvas; keeps the float-to-int conversions defined.
constexpr double kLimit = 1 << 24;

// A finite value is clamped before the cast, since casting a double that does not fit an int is
// undefined; infinities become plus or minus 2^24.
int Floor(double v) {
    return std::isfinite(v) ? static_cast<int>(std::floor(std::clamp(v, -kLimit, kLimit)))
                            : (v > 0 ? static_cast<int>(kLimit) : -static_cast<int>(kLimit));
}
int Ceil(double v) {
    return std::isfinite(v) ? static_cast<int>(std::ceil(std::clamp(v, -kLimit, kLimit)))
                            : (v > 0 ? static_cast<int>(kLimit) : -static_cast<int>(kLimit));
}

// The pixels a shape spanning [l, r) x [t, b) can touch: its whole pixels and, for the
// canvas's antialiased rims and rounding, `pad` more on every side. NaN spans everything.
PixelRect Box(double l, double t, double r, double b, int pad) {
    if (std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b))
        return PixelRect{-static_cast<int>(kLimit), -static_cast<int>(kLimit),
                         static_cast<int>(kLimit), static_cast<int>(kLimit)};
    // Taking the smaller and the larger edge keeps the box right when a width or height is
    // negative. With pad 1, a shape from 10.3 to 20.2 gives 9 to 22.
    return PixelRect{Floor(std::min(l, r)) - pad, Floor(std::min(t, b)) - pad,
                     Ceil(std::max(l, r)) + pad, Ceil(std::max(t, b)) + pad};
}

// Merges rectangles that overlap, or whose union wastes little, and then the closest pairs
// until at most `limit` are left.
void Merge(std::vector<PixelRect>& rects, size_t limit) {
    constexpr long long kSlack = 48 * 48;  // drawn for nothing rather than one more region
    std::vector<PixelRect> out;
    out.reserve(rects.size());
    for (PixelRect r : rects) {
        // A grown r may now reach boxes that were already passed over, so the scan starts again
        // after each merge.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < out.size(); ++i) {
                const PixelRect u = r.Union(out[i]);
                // Two 10 x 10 boxes in a row, 40 pixels apart, have a 60 x 10 union: 600 is within
                // 200 + 2304, so they merge. Two 100 x 100 boxes 100 pixels apart give 30000
                // against 22304 and stay separate.
                if (r.Overlaps(out[i]) || u.Area() <= r.Area() + out[i].Area() + kSlack) {
                    r = u;
                    out[i] = out.back();
                    out.pop_back();
                    merged = true;
                    break;
                }
            }
        }
        out.push_back(r);
    }
    // Still too many: each round joins the pair whose union adds the least area. Boxes may overlap
    // afterwards, which does no harm: a region drawn twice ends the same, because its replay
    // begins with the clear.
    while (out.size() > limit) {
        size_t bestA = 0, bestB = 1;
        long long best = -1;
        for (size_t a = 0; a < out.size(); ++a)
            for (size_t b = a + 1; b < out.size(); ++b) {
                const long long waste = out[a].Union(out[b]).Area() - out[a].Area() - out[b].Area();
                if (best < 0 || waste < best) {
                    best = waste;
                    bestA = a;
                    bestB = b;
                }
            }
        out[bestA] = out[bestA].Union(out[bestB]);
        out[bestB] = out.back();
        out.pop_back();
    }
    rects.swap(out);
}

}  // namespace

// Appends the raw bytes of the value, so T must be trivially copyable. Recordings are compared by
// these bytes, not by value: 0.0 and -0.0 count as different.
template <class T>
void RecordingCanvas::Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    _frame.ops.insert(_frame.ops.end(), p, p + sizeof(T));
}

// Marks where the record starts. EndCall takes the record's size from here, so no other PutOp may
// come between the two.
void RecordingCanvas::PutOp(uint8_t op) {
    _callAt = static_cast<uint32_t>(_frame.ops.size());
    _frame.ops.push_back(op);
}

// The clip in force, in canvas pixels. PushClip stores boxes already cut to the ones around them,
// so the top of the stack is enough.
PixelRect RecordingCanvas::ClipBox() const {
    return _clips.empty() ? PixelRect{0, 0, _frame.width, _frame.height} : _clips.back();
}

void RecordingCanvas::EndCall(PixelRect bounds, PixelRect clip) {
    Call call;
    call.at = _callAt;
    call.size = static_cast<uint32_t>(_frame.ops.size()) - _callAt;
    // DrawImage adds its pointer after this, so the present count is the index its image will get.
    // Other calls carry the number without using it.
    call.image = static_cast<uint32_t>(_frame.images.size());
    call.clip = clip;
    call.bounds = bounds.Intersect(call.clip);
    _frame.calls.push_back(call);
}

// The swap also reuses the buffers of the recording before last, since clear keeps a vector's
// capacity. The size is taken from the target here and holds for the whole recording.
void RecordingCanvas::Begin() {
    std::swap(_previous, _frame);
    _frame.ops.clear();
    _frame.images.clear();
    _frame.calls.clear();
    _frame.width = Width();
    _frame.height = Height();
    _frame.startsWithClear = false;
    _clips.clear();
    // The size is part of what is drawn: a resized output draws again.
    PutOp(kSize);
    Put(_frame.width);
    Put(_frame.height);
}

// For the first recording the previous stream is empty while this one already holds its size, so
// the answer is false.
bool RecordingCanvas::SameAsPrevious() const {
    return _frame.ops == _previous.ops;
}

int RecordingCanvas::Width() const {
    return _target ? _target->Width() : 0;
}
int RecordingCanvas::Height() const {
    return _target ? _target->Height() : 0;
}

void RecordingCanvas::Clear(Color c) {
    // Only a clear ahead of the other drawing calls counts. Clips pushed earlier make no Call and
    // do not matter.
    if (_frame.calls.empty())
        _frame.startsWithClear = true;
    PutOp(kClear);
    Put(c);
    // Clearing ignores the clip.
    const PixelRect all{0, 0, _frame.width, _frame.height};
    EndCall(all, all);
}
void RecordingCanvas::FillClip(Color c) {
    PutOp(kFillClip);
    Put(c);
    EndCall(ClipBox(), ClipBox());
}
void RecordingCanvas::FillRoundedRect(RectF r, float radius, Color c) {
    PutOp(kFillRoundedRect);
    Put(r);
    Put(radius);
    Put(c);
    EndCall(Box(r.x, r.y, r.x + r.w, r.y + r.h, 1), ClipBox());
}
void RecordingCanvas::StrokeRoundedRect(RectF r, float radius, float thickness, Color c) {
    PutOp(kStrokeRoundedRect);
    Put(r);
    Put(radius);
    Put(thickness);
    Put(c);
    // The stroke lies inside the rectangle's edge, so its thickness does not widen the bounds.
    EndCall(Box(r.x, r.y, r.x + r.w, r.y + r.h, 1), ClipBox());
}
void RecordingCanvas::FillCircle(float cx, float cy, float radius, Color c) {
    PutOp(kFillCircle);
    Put(cx);
    Put(cy);
    Put(radius);
    Put(c);
    EndCall(Box(cx - radius, cy - radius, cx + radius, cy + radius, 1), ClipBox());
}
void RecordingCanvas::DrawLine(float x0, float y0, float x1, float y1, float thickness, Color c) {
    PutOp(kDrawLine);
    Put(x0);
    Put(y0);
    Put(x1);
    Put(y1);
    Put(thickness);
    Put(c);
    // Half the thickness lies on either side of the line, with a pixel more for the soft rim. A
    // thickness of 3 gives 2.5, so a line starting at x = 10 has bounds from floor(7.5) - 1 = 6.
    const double pad = std::abs(static_cast<double>(thickness)) * 0.5 + 1;
    EndCall(Box(std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad,
                std::max(y0, y1) + pad, 1),
            ClipBox());
}
void RecordingCanvas::DrawImage(const Image& image, RectF dst, Color tint, float cornerRadius) {
    PutOp(kDrawImage);
    // Images never change their pixels, and their ids are never reused.
    Put(image.Id());
    Put(dst);
    Put(tint);
    Put(cornerRadius);
    // The canvas draws at least one pixel, at rounded edges.
    EndCall(Box(dst.x, dst.y, dst.x + std::max(dst.w, 1.0f), dst.y + std::max(dst.h, 1.0f), 1),
            ClipBox());
    // Only the pointer is kept, so the image must live until the recording has been replayed.
    // Pointers in _previous are not followed: calls are compared by the id in the stream.
    _frame.images.push_back(&image);
}
SizeF RecordingCanvas::MeasureText(std::string_view utf8, float pixelSize, FontFace face) {
    return _target ? _target->MeasureText(utf8, pixelSize, face) : SizeF{};
}
void RecordingCanvas::DrawText(std::string_view utf8, float x, float yTop, float pixelSize,
                               FontFace face, Color c) {
    PutOp(kDrawText);
    // The length goes first so that a reader knows how many bytes of text follow.
    Put(utf8.size());
    _frame.ops.insert(_frame.ops.end(), utf8.begin(), utf8.end());
    Put(x);
    Put(yTop);
    Put(pixelSize);
    Put(face.bold);
    Put(face.condensed);
    Put(c);
    // Measured only when its bounds are needed (a changed frame): an unchanged one costs no
    // measuring.
    EndCall(PixelRect{}, ClipBox());
    // The bounds just stored are an empty placeholder. This flag makes Bounds replace them, so
    // code that needs a call's bounds must go through Bounds.
    _frame.calls.back().measured = false;
}

// Works for a call of either recording. A text's record is read up to its face and measured, and
// the result is kept in the call's mutable fields, so the next request returns at once.
const PixelRect& RecordingCanvas::Bounds(const Frame& frame, const Call& call) const {
    if (call.measured)
        return call.bounds;
    // The 1 skips the operation byte; the reads then follow the writes in DrawText.
    Reader in(frame.ops, call.at + 1);
    const auto n = in.Get<size_t>();
    const std::string_view text = in.Text(n);
    const auto x = in.Get<float>();
    const auto yTop = in.Get<float>();
    const auto pixelSize = in.Get<float>();
    const auto bold = in.Get<bool>();
    const auto condensed = in.Get<bool>();
    if (_target) {
        // The rendered line can reach past its advance (overhangs, rounding): half an em
        // more.
        const SizeF extent = _target->MeasureText(text, pixelSize, FontFace(bold, condensed));
        // Size 24 gives 12 + 2 = 14 pixels on every side. Sizes above 1024 are padded as 1024.
        const int pad = std::isfinite(pixelSize) ? Ceil(std::min(pixelSize, 1024.0f) * 0.5) + 2 : 0;
        call.bounds = Box(x, yTop, static_cast<double>(x) + extent.w,
                          static_cast<double>(yTop) + extent.h, pad)
                          .Intersect(call.clip);
    } else {
        call.bounds = call.clip;  // nothing to measure with: all it may reach
    }
    call.measured = true;
    return call.bounds;
}

void RecordingCanvas::PushClip(RectF r) {
    PutOp(kPushClip);
    Put(r);
    // As the canvas keeps it: rounded edges, within the clip around it.
    auto round = [](float v) {
        return std::isfinite(v)
                   ? static_cast<int>(std::lround(std::clamp<double>(v, -kLimit, kLimit)))
                   : 0;
    };
    // The edges are rounded, not the width: x = 10.4 with w = 5.2 gives 10 to 16. An edge that is
    // not finite becomes 0.
    const PixelRect box{round(r.x), round(r.y), round(r.x + r.w), round(r.y + r.h)};
    _clips.push_back(box.Intersect(ClipBox()));
}
// The pop is written down even when the stack is empty, and a full Replay passes it on to the
// canvas.
void RecordingCanvas::PopClip() {
    PutOp(kPopClip);
    if (!_clips.empty())
        _clips.pop_back();
}

// The sizes must match first, because memcmp reads ca.size bytes from both streams. The clip is
// compared separately since a drawing record does not contain it.
bool RecordingCanvas::SameCall(const Frame& a, const Call& ca, const Frame& b, const Call& cb) {
    if (ca.size != cb.size || !(ca.clip == cb.clip))
        return false;
    return std::memcmp(a.ops.data() + ca.at, b.ops.data() + cb.at, ca.size) == 0;
}

std::vector<PixelRect> RecordingCanvas::Damage() const {
    const PixelRect all{0, 0, _frame.width, _frame.height};
    // An empty previous stream means there is no earlier recording. Without an opening clear,
    // redrawing a region would blend onto the old pixels.
    if (_frame.width != _previous.width || _frame.height != _previous.height ||
        _previous.ops.empty() || !_frame.startsWithClear)
        return {all};
    const std::vector<Call>& was = _previous.calls;
    const std::vector<Call>& now = _frame.calls;
    // Calls are matched in order (the same prefix, the same suffix, and in between in step,
    // with a short look-ahead for calls that came or went). Every pixel that no unmatched
    // call touches is drawn by the same calls in the same order, so it is unchanged.
    size_t head = 0;
    while (head < was.size() && head < now.size() &&
           SameCall(_previous, was[head], _frame, now[head]))
        ++head;
    // Stopping at size - head keeps a call from being matched from both ends. With A B C D before
    // and A B X D now, head is 2 and tail is 1, which leaves C against X.
    size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           SameCall(_previous, was[was.size() - 1 - tail], _frame, now[now.size() - 1 - tail]))
        ++tail;
    std::vector<PixelRect> boxes;
    // Calls that are clipped away or lie off the canvas have an empty box and add nothing.
    auto add = [this, &boxes, &all](const Frame& f, const Call& c) {
        const PixelRect b = Bounds(f, c).Intersect(all);
        if (!b.Empty())
            boxes.push_back(b);
    };
    constexpr size_t kLookAhead = 8;
    size_t i = head, j = head;
    const size_t iEnd = was.size() - tail, jEnd = now.size() - tail;
    while (i < iEnd && j < jEnd) {
        if (SameCall(_previous, was[i], _frame, now[j])) {
            ++i;
            ++j;
            continue;
        }
        bool resynced = false;
        // The nearest match wins. If B was next before and N B comes now, was[i] equals now[j +
        // 1], so only N is damaged and B matches in the next round. A poor match costs larger
        // regions, not wrong pixels, because each call skipped over is added.
        for (size_t k = 1; k <= kLookAhead && !resynced; ++k) {
            if (i + k < iEnd && SameCall(_previous, was[i + k], _frame, now[j])) {
                for (size_t g = i; g < i + k; ++g)
                    add(_previous, was[g]);
                i += k;
                resynced = true;
            } else if (j + k < jEnd && SameCall(_previous, was[i], _frame, now[j + k])) {
                for (size_t g = j; g < j + k; ++g)
                    add(_frame, now[g]);
                j += k;
                resynced = true;
            }
        }
        // No match within eight calls: both calls count as changed and both sides step on.
        if (!resynced) {
            add(_previous, was[i++]);
            add(_frame, now[j++]);
        }
    }
    // Calls left over on one side have no partner on the other.
    for (; i < iEnd; ++i)
        add(_previous, was[i]);
    for (; j < jEnd; ++j)
        add(_frame, now[j]);
    Merge(boxes, kMaxRegions);
    return boxes;
}

// Walks the stream rather than the list of calls, because pushes and pops are recorded only there.
void RecordingCanvas::Replay(Canvas& canvas) const {
    Reader in(_frame.ops);
    size_t call = 0;
    while (!in.AtEnd()) {
        switch (in.Get<uint8_t>()) {
            case kSize:
                // The size serves comparison only; these reads just move past it.
                in.Get<int>();
                in.Get<int>();
                break;
            case kPushClip:
                canvas.PushClip(in.Get<RectF>());
                break;
            case kPopClip:
                canvas.PopClip();
                break;
            default:
                // A drawing call: the next of the calls, drawn from its record.
                Draw(canvas, _frame.calls[call], false);
                // Draw reads through a Reader of its own, so this one has to be moved past the
                // record.
                in.Seek(_frame.calls[call].at + _frame.calls[call].size);
                ++call;
                break;
        }
    }
}

void RecordingCanvas::Replay(Canvas& canvas, const std::vector<PixelRect>& regions) const {
    for (const PixelRect& region : regions) {
        // Each call is drawn under its own clip within the region; the clip changes only
        // between calls under different clips.
        bool clipped = false;
        PixelRect clip;
        // Recorded order is kept, so later calls cover earlier ones just as in a full replay.
        for (const Call& call : _frame.calls) {
            if (!Bounds(_frame, call).Overlaps(region))
                continue;
            const PixelRect want = call.clip.Intersect(region);
            // The last clip is popped before the next is pushed, so at most one from here is on
            // the canvas at a time. Nested clips need no stack of their own, as call.clip is
            // already cut to those around it.
            if (!clipped || !(want == clip)) {
                if (clipped)
                    canvas.PopClip();
                canvas.PushClip(want.ToRectF());
                clip = want;
                clipped = true;
            }
            Draw(canvas, call, true);
        }
        if (clipped)
            canvas.PopClip();
    }
}

// Needs nothing but the call's own record, so a replay may skip the calls it does not want.
// Setting the clip is left to the caller.
void RecordingCanvas::Draw(Canvas& canvas, const Call& call, bool inRegion) const {
    Reader in(_frame.ops, call.at);
    switch (in.Get<uint8_t>()) {
        case kClear:
            // Within a region, clearing stays inside it.
            if (inRegion)
                canvas.FillClip(in.Get<Color>());
            else
                canvas.Clear(in.Get<Color>());
            break;
        case kFillClip:
            canvas.FillClip(in.Get<Color>());
            break;
        case kFillRoundedRect: {
            // Fields are read into locals first: C++ does not fix the order in which arguments are
            // evaluated, so only the last read may stand in the call itself.
            auto r = in.Get<RectF>();
            auto radius = in.Get<float>();
            canvas.FillRoundedRect(r, radius, in.Get<Color>());
            break;
        }
        case kStrokeRoundedRect: {
            auto r = in.Get<RectF>();
            auto radius = in.Get<float>();
            auto thickness = in.Get<float>();
            canvas.StrokeRoundedRect(r, radius, thickness, in.Get<Color>());
            break;
        }
        case kFillCircle: {
            auto cx = in.Get<float>();
            auto cy = in.Get<float>();
            auto radius = in.Get<float>();
            canvas.FillCircle(cx, cy, radius, in.Get<Color>());
            break;
        }
        case kDrawLine: {
            auto x0 = in.Get<float>();
            auto y0 = in.Get<float>();
            auto x1 = in.Get<float>();
            auto y1 = in.Get<float>();
            auto thickness = in.Get<float>();
            canvas.DrawLine(x0, y0, x1, y1, thickness, in.Get<Color>());
            break;
        }
        case kDrawImage: {
            // The id serves comparison; the image itself is found through the call's index.
            in.Get<uint64_t>();
            auto dst = in.Get<RectF>();
            auto tint = in.Get<Color>();
            auto radius = in.Get<float>();
            canvas.DrawImage(*_frame.images[call.image], dst, tint, radius);
            break;
        }
        case kDrawText: {
            auto n = in.Get<size_t>();
            std::string_view text = in.Text(n);
            auto x = in.Get<float>();
            auto y = in.Get<float>();
            auto size = in.Get<float>();
            auto bold = in.Get<bool>();
            auto condensed = in.Get<bool>();
            canvas.DrawText(text, x, y, size, FontFace(bold, condensed), in.Get<Color>());
            break;
        }
        default:
            break;  // cannot happen: only this class writes the stream
    }
}

}  // namespace gfx

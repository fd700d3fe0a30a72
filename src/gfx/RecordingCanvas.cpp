#include "gfx/RecordingCanvas.h"

#include <cstring>
#include <string>

namespace gfx {

namespace {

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
};

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& bytes) : _bytes(bytes) {}
    bool AtEnd() const { return _at >= _bytes.size(); }
    template <class T>
    T Get() {
        T value;
        std::memcpy(&value, _bytes.data() + _at, sizeof(T));
        _at += sizeof(T);
        return value;
    }
    std::string_view Text(size_t n) {
        std::string_view s(reinterpret_cast<const char*>(_bytes.data() + _at), n);
        _at += n;
        return s;
    }

  private:
    const std::vector<uint8_t>& _bytes;
    size_t _at = 0;
};

}  // namespace

template <class T>
void RecordingCanvas::Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    _ops.insert(_ops.end(), p, p + sizeof(T));
}

void RecordingCanvas::PutOp(uint8_t op) {
    _ops.push_back(op);
}

void RecordingCanvas::Begin() {
    _previous.swap(_ops);
    _ops.clear();
    _images.clear();
    // The size is part of what is drawn: a resized output draws again.
    PutOp(kSize);
    Put(Width());
    Put(Height());
}

bool RecordingCanvas::SameAsPrevious() const {
    return _ops == _previous;
}

int RecordingCanvas::Width() const {
    return _target ? _target->Width() : 0;
}
int RecordingCanvas::Height() const {
    return _target ? _target->Height() : 0;
}

void RecordingCanvas::Clear(Color c) {
    PutOp(kClear);
    Put(c);
}
void RecordingCanvas::FillRoundedRect(RectF r, float radius, Color c) {
    PutOp(kFillRoundedRect);
    Put(r);
    Put(radius);
    Put(c);
}
void RecordingCanvas::StrokeRoundedRect(RectF r, float radius, float thickness, Color c) {
    PutOp(kStrokeRoundedRect);
    Put(r);
    Put(radius);
    Put(thickness);
    Put(c);
}
void RecordingCanvas::FillCircle(float cx, float cy, float radius, Color c) {
    PutOp(kFillCircle);
    Put(cx);
    Put(cy);
    Put(radius);
    Put(c);
}
void RecordingCanvas::DrawLine(float x0, float y0, float x1, float y1, float thickness, Color c) {
    PutOp(kDrawLine);
    Put(x0);
    Put(y0);
    Put(x1);
    Put(y1);
    Put(thickness);
    Put(c);
}
void RecordingCanvas::DrawImage(const Image& image, RectF dst, Color tint, float cornerRadius) {
    PutOp(kDrawImage);
    // Images never change their pixels, and their ids are never reused.
    Put(image.Id());
    Put(dst);
    Put(tint);
    Put(cornerRadius);
    _images.push_back(&image);
}
SizeF RecordingCanvas::MeasureText(std::string_view utf8, float pixelSize, FontFace face) {
    return _target ? _target->MeasureText(utf8, pixelSize, face) : SizeF{};
}
void RecordingCanvas::DrawText(std::string_view utf8, float x, float yTop, float pixelSize,
                               FontFace face, Color c) {
    PutOp(kDrawText);
    Put(utf8.size());
    _ops.insert(_ops.end(), utf8.begin(), utf8.end());
    Put(x);
    Put(yTop);
    Put(pixelSize);
    Put(face.bold);
    Put(face.condensed);
    Put(c);
}
void RecordingCanvas::PushClip(RectF r) {
    PutOp(kPushClip);
    Put(r);
}
void RecordingCanvas::PopClip() {
    PutOp(kPopClip);
}

void RecordingCanvas::Replay(Canvas& canvas) const {
    Reader in(_ops);
    size_t image = 0;
    while (!in.AtEnd()) {
        switch (in.Get<uint8_t>()) {
            case kSize:
                in.Get<int>();
                in.Get<int>();
                break;
            case kClear:
                canvas.Clear(in.Get<Color>());
                break;
            case kFillRoundedRect: {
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
                in.Get<uint64_t>();
                auto dst = in.Get<RectF>();
                auto tint = in.Get<Color>();
                auto radius = in.Get<float>();
                canvas.DrawImage(*_images[image++], dst, tint, radius);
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
            case kPushClip:
                canvas.PushClip(in.Get<RectF>());
                break;
            case kPopClip:
                canvas.PopClip();
                break;
            default:
                return;  // cannot happen: only this class writes the stream
        }
    }
}

}  // namespace gfx

/*
 * Keeps the text as UTF-8 together with a caret and an anchor, both byte offsets; the bytes
 * between them are the selection. InsertText and HandleKey edit through ReplaceSelection and then
 * raise the change events through Changed. Focus is not stored here: IsFocused asks the
 * EventSystem, and Select and Deselect go through it. Focus gain, typing and keys restart
 * _focusTime, from which Draw works out the caret's blink.
 */
#include "ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "core/FrameClock.h"
#include "scene/SceneObject.h"
#include "ui/EventSystem.h"
#include "ui/Input.h"
#include "ui/TextMeasurer.h"
#include "ui/Viewport.h"

namespace ui {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits tells them from the
// first byte of a character.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back one byte, then on to the first byte of that character. In "aé" (bytes 61 C3 A9),
// index 3 goes to 2, which is a continuation byte, and ends at 1. Index 0 stays 0.
size_t PrevCodePoint(const std::string& s, size_t i) {
    if (i == 0)
        return 0;
    --i;
    while (i > 0 && IsContinuation(s[i]))
        --i;
    return i;
}

size_t NextCodePoint(const std::string& s, size_t i) {
    if (i >= s.size())
        return s.size();
    ++i;
    while (i < s.size() && IsContinuation(s[i]))
        ++i;
    return i;
}

// Counts the bytes that start a character, so "aé" gives 2 although it is 3 bytes long.
size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if (!IsContinuation(c))
            ++n;
    return n;
}

}  // namespace

InputField::InputField() {
    _color = gfx::Color{0xE8 / 255.0f, 0xEA / 255.0f, 0xF0 / 255.0f, 1};
}

void InputField::SetText(std::string text) {
    if (text == _text)
        return;
    SetTextWithoutNotify(std::move(text));
    Changed();
}

void InputField::SetTextWithoutNotify(std::string text) {
    _text = std::move(text);
    _caret = _anchor = _text.size();
}

bool InputField::IsFocused() const {
    return EventSystem::Instance().Focused() == this;
}

void InputField::Select() {
    if (IsFocused()) {
        OnFocusGained();  // selecting again re-selects and notifies, as a new press does
        return;
    }
    EventSystem::Instance().SetFocus(this);
}

void InputField::Deselect() {
    if (IsFocused())
        EventSystem::Instance().SetFocus(nullptr);
}

std::string InputField::SelectedText() const {
    const size_t a = std::min(_caret, _anchor), b = std::max(_caret, _anchor);
    return _text.substr(a, b - a);
}

// Offsets past the end are clamped to the text size, so SelectedText and ReplaceSelection stay
// within the string.
void InputField::SetSelection(size_t anchor, size_t caret) {
    _anchor = std::min(anchor, _text.size());
    _caret = std::min(caret, _text.size());
}

bool InputField::OnPointerDown(const scene::PointerEvent&) {
    if (!_interactable)
        return false;
    // The event system focuses the component that took the press; a press on the field
    // that already has focus selects it again.
    if (IsFocused())
        OnFocusGained();
    return true;
}

// The selection is set before the events run, so a listener already sees the whole text selected.
void InputField::OnFocusGained() {
    _anchor = 0;
    _caret = _text.size();
    _focusTime = core::FrameClock::Instance().TimeSinceStart();
    OnSelect.Raise();
    onSelect.Invoke();
}

// Collapses the selection to the caret before the listeners receive the final text.
void InputField::OnFocusLost() {
    _anchor = _caret;
    OnEndEdit.Raise(_text);
    onEndEdit.Invoke1(_text);
}

void InputField::OnDisable() {
    Deselect();
}

// Puts the new text where the selection was, or at the caret when nothing is selected, and leaves
// the caret behind it. It raises no events; the callers do that.
void InputField::ReplaceSelection(std::string_view with) {
    const size_t a = std::min(_caret, _anchor), b = std::max(_caret, _anchor);
    std::string insert(with);
    if (_characterLimit > 0) {
        // Room is the limit minus the characters that stay. With limit 5 and "ell" selected in
        // "hello", 2 stay and 3 may be inserted. The inner min stops the unsigned subtraction from
        // wrapping when the text is already over the limit, which SetText permits.
        const size_t room =
            static_cast<size_t>(_characterLimit) -
            std::min<size_t>(
                static_cast<size_t>(_characterLimit),
                CodePoints(_text) - CodePoints(std::string_view(_text).substr(a, b - a)));
        // Cuts at whole characters, so the limit never splits a multi-byte one.
        size_t bytes = 0, n = 0;
        while (bytes < insert.size() && n < room) {
            bytes = NextCodePoint(insert, bytes);
            ++n;
        }
        insert.resize(bytes);
    }
    _text.replace(a, b - a, insert);
    _caret = _anchor = a + insert.size();
}

void InputField::Changed() {
    OnValueChanged.Raise(_text);
    onValueChanged.Invoke1(_text);
}

void InputField::InsertText(std::string_view utf8) {
    if (!_interactable)
        return;
    // Single line: line breaks are not text.
    std::string clean;
    for (char c : utf8)
        if (c != '\n' && c != '\r')
            clean += c;
    if (clean.empty())
        return;
    // At the character limit the insertion can be cut to nothing, and typing over a selection can
    // give the same text; comparing avoids a change event in both cases.
    const std::string before = _text;
    ReplaceSelection(clean);
    if (_text != before)
        Changed();
    _focusTime = core::FrameClock::Instance().TimeSinceStart();
}

void InputField::HandleKey(const std::string& key) {
    if (!_interactable)
        return;
    const bool shift = Input::IsKeyDown("left shift") || Input::IsKeyDown("right shift");
    auto move = [&](size_t to) {
        _caret = to;
        if (!shift)
            _anchor = to;
    };
    _focusTime = core::FrameClock::Instance().TimeSinceStart();
    if (key == "backspace" || key == "delete") {
        // Without a selection, the neighbouring character is selected first, so one path deletes
        // both. At the start (backspace) or end (delete) the anchor equals the caret and nothing
        // happens.
        if (!HasSelection()) {
            if (key == "backspace")
                _anchor = PrevCodePoint(_text, _caret);
            else
                _anchor = NextCodePoint(_text, _caret);
        }
        if (HasSelection()) {
            ReplaceSelection({});
            Changed();
        }
    } else if (key == "left") {
        // Without shift, an arrow key collapses a selection to its edge on that side instead of
        // moving one character further.
        if (HasSelection() && !shift)
            move(std::min(_caret, _anchor));
        else
            move(PrevCodePoint(_text, _caret));
    } else if (key == "right") {
        if (HasSelection() && !shift)
            move(std::max(_caret, _anchor));
        else
            move(NextCodePoint(_text, _caret));
    } else if (key == "home") {
        move(0);
    } else if (key == "end") {
        move(_text.size());
    } else if (key == "return" || key == "keypad enter") {
        // A copy, because a listener may change _text while the events are still being raised.
        const std::string text = _text;
        OnSubmit.Raise(text);
        onSubmit.Invoke1(text);
        Deselect();
    }
}

void InputField::Draw(gfx::Canvas& canvas, const gfx::RectF& r) {
    if (r.Empty())
        return;
    const float s = Viewport::Scale();
    const float px = _fontSize * s;
    const float pad = _padding * s;
    const bool showPlaceholder = _text.empty();
    const std::string& shown = showPlaceholder ? _placeholder : _text;
    // With neither text nor placeholder, "Ag" supplies a line height for the caret.
    const gfx::SizeF full = canvas.MeasureText(shown.empty() ? "Ag" : shown, px, false);
    const float textY = r.y + (r.h - full.h) * 0.5f;
    canvas.PushClip(r);
    const bool focused = IsFocused();
    auto advance = [&](size_t byte) {
        return canvas.MeasureText(std::string_view(_text).substr(0, byte), px, false).w;
    };
    // A text longer than the field slides left so the caret stays in view.
    float shift = 0;
    // For a 300 wide field with padding 16, a caret 400 into the text gives a shift of 400 - 268 =
    // 132.
    if (focused && !showPlaceholder)
        shift = std::max(0.0f, advance(_caret) - (r.w - 2 * pad));
    const float left = r.x + pad - shift;
    auto xAt = [&](size_t byte) { return left + advance(byte); };
    if (focused && HasSelection()) {
        const float x0 = xAt(std::min(_caret, _anchor)), x1 = xAt(std::max(_caret, _anchor));
        canvas.FillRoundedRect(gfx::RectF{x0, textY, x1 - x0, full.h}, 0,
                               gfx::Color{0x3C / 255.0f, 0x78 / 255.0f, 1, 0.45f});
    }
    if (!shown.empty())
        canvas.DrawText(shown, left, textY, px, false,
                        showPlaceholder ? _placeholderColor : DrawColor());
    if (focused && !HasSelection()) {
        // The caret is lit for the first half of each second since _focusTime, so it shows at once
        // after a key press.
        const double t = core::FrameClock::Instance().TimeSinceStart() - _focusTime;
        if (std::fmod(std::max(0.0, t), 1.0) < 0.5) {
            const float x = xAt(_caret);
            canvas.FillRoundedRect(gfx::RectF{x, textY, std::max(1.0f, 3 * s), full.h}, 0,
                                   gfx::Color{0x3C / 255.0f, 0x78 / 255.0f, 1, 1});
        }
    }
    canvas.PopClip();
}

}  // namespace ui

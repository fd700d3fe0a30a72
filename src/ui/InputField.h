#pragma once
// InputField: a single-line text entry. A press focuses it: the whole text is selected and
// OnSelect / onSelect run; typed text replaces the selection; Backspace, Delete, Left,
// Right, Home and End edit and move the caret (Shift extends the selection); Return
// submits and ends editing. It draws its text (or the placeholder while empty), the
// selection and a blinking caret inside its rect; the background is an Image on the same
// object. Registered as "InputField".

#include <string>
#include <string_view>

#include "core/Event.h"
#include "scene/Listeners.h"
#include "ui/Graphic.h"
#include "ui/TextLayout.h"

namespace ui {

class InputField : public Graphic {
  public:
    InputField();

    const std::string& GetText() const { return _text; }
    // Replaces the text (caret to the end, no selection); raises the value-changed events.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    const std::string& Placeholder() const { return _placeholder; }
    void SetPlaceholder(std::string text) { _placeholder = std::move(text); }
    // The colour of the entered text (Graphic colour).
    const gfx::Color& TextColor() const { return GetColor(); }
    void SetTextColor(const gfx::Color& c) { SetColor(c); }
    const gfx::Color& PlaceholderColor() const { return _placeholderColor; }
    void SetPlaceholderColor(const gfx::Color& c) { _placeholderColor = c; }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float s) { _fontSize = s; }
    int CharacterLimit() const { return _characterLimit; }  // code points, 0 = none
    void SetCharacterLimit(int n) { _characterLimit = n; }
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }

    bool IsFocused() const;
    // Focuses the field as a press would (select all, OnSelect).
    void Select();
    // Ends editing (no submit).
    void Deselect();

    // Selection as byte offsets into the text; equal when nothing is selected.
    size_t CaretPosition() const { return _caret; }
    size_t SelectionAnchor() const { return _anchor; }
    bool HasSelection() const { return _caret != _anchor; }
    std::string SelectedText() const;
    void SetSelection(size_t anchor, size_t caret);

    // Editing entry points (Input routes keyboard input of the focused field here).
    void InsertText(std::string_view utf8);
    void HandleKey(const std::string& lowerCaseKeyName);

    core::Event<> OnSelect;
    core::Event<const std::string&> OnValueChanged;
    core::Event<const std::string&> OnSubmit;
    core::Event<const std::string&> OnEndEdit;
    scene::Listeners onSelect, onValueChanged, onSubmit, onEndEdit;

    // Called by the event system.
    void OnFocusGained();
    void OnFocusLost();

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;

    void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) override;

  protected:
    void OnDisable() override;

  private:
    void ReplaceSelection(std::string_view with);
    void Changed();

    std::string _text;
    std::string _placeholder;
    gfx::Color _placeholderColor{0x9A / 255.0f, 0xA0 / 255.0f, 0xB2 / 255.0f, 1};
    float _fontSize = 40;
    float _padding = 16;
    int _characterLimit = 0;
    bool _interactable = true;
    size_t _caret = 0;
    size_t _anchor = 0;
    double _focusTime = 0;
};

}  // namespace ui

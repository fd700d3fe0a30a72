#pragma once
// Registers the ui component types (Image, Text, Button, Slider, Toggle, InputField,
// GridLayout, ScrollView, Mask, AudioSource) with the scene ComponentRegistry. The app calls it
// once at start-up (calling it again is harmless).

namespace ui {

void RegisterComponents();

}  // namespace ui

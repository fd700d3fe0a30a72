#pragma once
// The keyboard map for desktop play: one key per sound id (48 keys, see docs/keyboard.md).
// Sound ids go down the keyboard's columns, four keys each ("1 Q A Z", "2 W S X", ...),
// so a mixer channel's six pads (ids 6c .. 6c+5) take one and a half columns. Keys are SDL
// key names ("Q", "1", ";", "Return").

#include <string>
#include <string_view>

namespace presets {

// The SDL key name of a sound id; "" for ids outside 0..47.
std::string KeyForSoundId(int id);
// The name a pad shows for its key: the key itself for character keys, a symbol for the
// named ones ("⇧R" for Right Shift, "↵" for Return), so it fits a pad's corner.
std::string ShortKeyName(std::string_view sdlKeyName);
// The sound id of an SDL key name (letters in either case); -1 when the key plays nothing.
int SoundIdForKey(std::string_view sdlKeyName);

}  // namespace presets

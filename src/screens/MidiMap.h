#pragma once
// Which MIDI note or control change plays which pad or moves which control of the
// launchpad. The default map suits 8x8 note-grid pad controllers (notes 36..99 from the
// bottom-left pad to the top-right one) and a row of faders and knobs (docs/midi.md); a
// learned binding replaces it for its pad or control. The map ignores the MIDI channel.
// Stored in the key/value store as a versioned JSON string; every entry read back is
// range-checked, and a bad one is logged and left out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {
class KeyValueStore;
}

namespace screens {

struct MidiTarget {
    enum class Kind : uint8_t { None, SoundPad, FxPad, ChannelVolume, ChannelFilter, MasterVolume };
    Kind kind = Kind::None;
    int index = 0;  // sound id 0..47, effect pad 0..15, mixer channel 0..7; 0 for the master

    bool operator==(const MidiTarget&) const = default;
    // A kind's index range is 0..Count(kind) - 1.
    static int Count(Kind kind);
    bool Valid() const { return kind != Kind::None && index >= 0 && index < Count(kind); }
    // "pad 12", "fx 3", "volume 2", "filter 7", "master".
    std::string Describe() const;
};

class MidiMap {
  public:
    static constexpr int kChannels = 8;
    static constexpr int kRows = 6;
    static constexpr int kFxPads = 16;
    // The default grid: note kFirstNote + 8 x row + column, row 0 at the bottom.
    static constexpr int kFirstNote = 36;
    // The default control changes: channel volumes and filters (one CC a channel from the
    // first), the master volume.
    static constexpr int kFirstVolumeCc = 102;
    static constexpr int kFirstFilterCc = 110;
    static constexpr int kMasterVolumeCc = 7;
    // The key/value store's key and the version of the JSON it holds.
    static constexpr const char* STORE_KEY = "midi_map";
    static constexpr int kVersion = 1;

    // Nothing bound.
    MidiMap() = default;
    static MidiMap Default();

    // What a note or a controller number plays (Kind::None for nothing, or a number out of
    // 0..127).
    MidiTarget ForNote(int note) const;
    MidiTarget ForControl(int controller) const;
    // The note / controller bound to a target (the lowest when several are).
    std::optional<int> NoteFor(const MidiTarget& target) const;
    std::optional<int> ControlFor(const MidiTarget& target) const;

    // Binds the number to the target, in place of whatever it played and of the target's
    // other bindings, so a learned pad answers to its new note only. False (nothing changed)
    // for a number or target out of range.
    bool BindNote(int note, const MidiTarget& target);
    bool BindControl(int controller, const MidiTarget& target);

    std::string ToJson() const;
    // A stored map. Entries out of range or of an unknown kind are logged and left out; a
    // text that is no map of this version gives the default map (logged).
    static MidiMap FromJson(std::string_view text);

    // The stored map, or the default one when none is stored (or the store cannot be read).
    static MidiMap Load(os::KeyValueStore& store);
    // Logs and carries on when the store refuses.
    void Save(os::KeyValueStore& store) const;

    bool operator==(const MidiMap&) const = default;

  private:
    void Unbind(const MidiTarget& target);
    std::array<MidiTarget, 128> _notes{};
    std::array<MidiTarget, 128> _controls{};
};

}  // namespace screens

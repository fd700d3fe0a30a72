/*
 * Holds two tables of 128 slots, one indexed by note and one by controller number, so finding what
 * a number plays is a direct index while finding the number of a target is a scan. Binding first
 * clears the target from both tables. Saving writes the valid slots as JSON with kinds by name.
 * Loading checks the document as a whole, falling back to the default map, and then each entry by
 * itself, so one bad entry costs only that binding.
 */
#include "screens/MidiMap.h"

#include <nlohmann/json.hpp>

#include "core/BoundedJson.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/KeyValueStore.h"

namespace screens {

namespace {

using Kind = MidiTarget::Kind;

struct KindName {
    Kind kind;
    const char* name;
};
// These names are the stored form of a kind as well as the text of Describe, so renaming one makes
// bindings already stored under it unreadable. None has no name here, so it cannot be read back as
// a kind.
constexpr KindName kKindNames[] = {{Kind::SoundPad, "pad"},
                                   {Kind::FxPad, "fx"},
                                   {Kind::ChannelVolume, "volume"},
                                   {Kind::ChannelFilter, "filter"},
                                   {Kind::MasterVolume, "master"}};

const char* NameOf(Kind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind)
            return k.name;
    return "none";
}

std::optional<Kind> KindNamed(const std::string& name) {
    for (const KindName& k : kKindNames)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

bool InRange(int number) {
    return number >= 0 && number < 128;
}

// A stored binding list ("notes" or "controls") into `into`; bad entries are logged and
// left out.
void ReadBindings(const nlohmann::json& list, const char* field, const char* numberField,
                  std::array<MidiTarget, 128>& into) {
    // Leaves the table as it was; the other list of the same document is still read.
    if (!list.is_array()) {
        core::Log::Warning(std::string("MIDI map: \"") + field + "\" is not a list; left out");
        return;
    }
    // Entries past the first 1024 are ignored without a log line. When two entries carry the same
    // number, the later one wins.
    for (size_t i = 0; i < list.size() && i < 1024; ++i) {
        const nlohmann::json& entry = list[i];
        // The try sits inside the loop so that a bad entry is skipped and reading goes on with the
        // next.
        try {
            if (!entry.is_object())
                throw core::JsonFieldError("entry is not an object");
            const int number = static_cast<int>(
                core::IntegerIn(entry.value(numberField, nlohmann::json()), numberField, 0, 127));
            const std::string kindName =
                core::StringOf(entry.value("kind", nlohmann::json()), "kind", 16);
            const std::optional<Kind> kind = KindNamed(kindName);
            if (!kind)
                throw core::JsonFieldError("kind " + core::QuoteText(kindName) + " is unknown");
            // The kind is read before the index because it sets the index's upper bound: 47 for a
            // pad, 15 for an effect pad, 7 for a volume or filter, 0 for the master.
            const int count = MidiTarget::Count(*kind);
            const int index = static_cast<int>(
                core::IntegerIn(entry.value("index", nlohmann::json()), "index", 0, count - 1));
            // Reached only after every check, so a rejected entry leaves its slot alone. Other
            // bindings of the same target are kept, unlike in BindNote, so a stored map may hold
            // several numbers for one target.
            into[number] = MidiTarget{*kind, index};
        } catch (const std::exception& e) {
            core::Log::Warning(std::string("MIDI map: ") + field + "[" + std::to_string(i) +
                               "] left out: " + e.what());
        }
    }
}

nlohmann::json WriteBindings(const std::array<MidiTarget, 128>& from, const char* numberField) {
    nlohmann::json list = nlohmann::json::array();
    // Unbound slots are not valid and are skipped. In the default map note 36 becomes {"note": 36,
    // "kind": "fx", "index": 1}.
    for (int n = 0; n < 128; ++n)
        if (from[n].Valid())
            list.push_back(
                {{numberField, n}, {"kind", NameOf(from[n].kind)}, {"index", from[n].index}});
    return list;
}

}  // namespace

// The sizes are 48 sound pads, 16 effect pads, 8 volumes, 8 filters and 1 master. None gives 0,
// which leaves it no valid index.
int MidiTarget::Count(Kind kind) {
    switch (kind) {
        case Kind::SoundPad:
            return MidiMap::kChannels * MidiMap::kRows;
        case Kind::FxPad:
            return MidiMap::kFxPads;
        case Kind::ChannelVolume:
        case Kind::ChannelFilter:
            return MidiMap::kChannels;
        case Kind::MasterVolume:
            return 1;
        case Kind::None:
            break;
    }
    return 0;
}

std::string MidiTarget::Describe() const {
    if (kind == Kind::MasterVolume)
        return "master";
    return std::string(NameOf(kind)) + " " + std::to_string(index);
}

MidiMap MidiMap::Default() {
    MidiMap map;
    // Rows count upwards but sound ids count downwards within a column, hence 7 - row. For column
    // 3, note 39 is effect pad 7, note 47 effect pad 6, note 55 (row 2) sound 6 x 3 + 5 = 23 and
    // note 95 (row 7) sound 18.
    for (int column = 0; column < kChannels; ++column) {
        // The two bottom rows are the column's effect pads (the one nearer the sound pads
        // covers the channel's fifth sound pad on the screen, the lower one its sixth), the
        // six above them its sound pads, top to bottom as on the screen.
        map._notes[kFirstNote + column] = {Kind::FxPad, 2 * column + 1};
        map._notes[kFirstNote + 8 + column] = {Kind::FxPad, 2 * column};
        for (int row = 2; row < 8; ++row)
            map._notes[kFirstNote + 8 * row + column] = {Kind::SoundPad,
                                                         kRows * column + (7 - row)};
        // Volumes take controllers 102 to 109 and filters 110 to 117, so the two runs adjoin
        // without overlapping. More channels would need the first numbers moved apart.
        map._controls[kFirstVolumeCc + column] = {Kind::ChannelVolume, column};
        map._controls[kFirstFilterCc + column] = {Kind::ChannelFilter, column};
    }
    map._controls[kMasterVolumeCc] = {Kind::MasterVolume, 0};
    return map;
}

MidiTarget MidiMap::ForNote(int note) const {
    return InRange(note) ? _notes[note] : MidiTarget{};
}

MidiTarget MidiMap::ForControl(int controller) const {
    return InRange(controller) ? _controls[controller] : MidiTarget{};
}

std::optional<int> MidiMap::NoteFor(const MidiTarget& target) const {
    // Scanning upwards gives the lowest number. Kind and index are both compared, so a default
    // MidiTarget matches the first unbound slot.
    for (int n = 0; n < 128; ++n)
        if (_notes[n] == target)
            return n;
    return std::nullopt;
}

std::optional<int> MidiMap::ControlFor(const MidiTarget& target) const {
    for (int n = 0; n < 128; ++n)
        if (_controls[n] == target)
            return n;
    return std::nullopt;
}

void MidiMap::Unbind(const MidiTarget& target) {
    // Both tables are cleared, so a target learned on a note also loses its controller, and the
    // other way round.
    for (auto* list : {&_notes, &_controls})
        for (MidiTarget& t : *list)
            if (t == target)
                t = MidiTarget{};
}

bool MidiMap::BindNote(int note, const MidiTarget& target) {
    if (!InRange(note) || !target.Valid())
        return false;
    // Must come after the checks, so a refused call changes nothing, and before the assignment,
    // which it would otherwise erase. Binding effect pad 1 to note 60 in the default map frees
    // note 36 and leaves sound pad 4, which note 60 played, without a note.
    Unbind(target);
    _notes[note] = target;
    return true;
}

bool MidiMap::BindControl(int controller, const MidiTarget& target) {
    // The kind is not restricted: a controller may be bound to a pad as well as to a volume or
    // filter.
    if (!InRange(controller) || !target.Valid())
        return false;
    Unbind(target);
    _controls[controller] = target;
    return true;
}

std::string MidiMap::ToJson() const {
    nlohmann::json doc = {{"version", kVersion},
                          {"notes", WriteBindings(_notes, "note")},
                          {"controls", WriteBindings(_controls, "cc")}};
    return doc.dump();
}

MidiMap MidiMap::FromJson(std::string_view text) {
    nlohmann::json doc;
    try {
        doc = core::ParseBoundedJson(text, STORE_KEY, core::JsonLimits{8, 64, 1 << 20});
    } catch (const std::exception& e) {
        core::Log::Warning(std::string("MIDI map: ") + e.what() + "; the default map is used");
        return Default();
    }
    // The object test comes first because value() throws on other JSON types. A missing version
    // reads as null, which differs from kVersion and so also gives the default map.
    if (!doc.is_object() || doc.value("version", nlohmann::json()) != kVersion) {
        core::Log::Warning("MIDI map: not a map of version " + std::to_string(kVersion) +
                           "; the default map is used");
        return Default();
    }
    // Starts empty rather than from the default map, so bindings that were replaced before saving
    // do not come back. A missing list leaves its table unbound.
    MidiMap map;
    ReadBindings(doc.value("notes", nlohmann::json::array()), "notes", "note", map._notes);
    ReadBindings(doc.value("controls", nlohmann::json::array()), "controls", "cc", map._controls);
    return map;
}

MidiMap MidiMap::Load(os::KeyValueStore& store) {
    try {
        // A missing key is the normal first run and gives the default map without a warning.
        if (!store.HasKey(STORE_KEY))
            return Default();
        return FromJson(store.GetString(STORE_KEY));
    } catch (const std::exception& e) {
        core::Log::Warning(std::string("MIDI map not read: ") + e.what() +
                           "; the default map is used");
        return Default();
    }
}

void MidiMap::Save(os::KeyValueStore& store) const {
    // A failure to store leaves this map unchanged and usable.
    try {
        store.SetString(STORE_KEY, ToJson());
    } catch (const std::exception& e) {
        core::Log::Error(std::string("MIDI map not stored: ") + e.what());
    }
}

}  // namespace screens

// The MIDI map: the default grid for 8x8 pad controllers and the default controls, learned
// bindings, the stored JSON read back, and stored entries that are out of range.

#include <gtest/gtest.h>

#include <set>

#include "core/Log.h"
#include "os/KeyValueStore.h"
#include "screens/MidiMap.h"
#include "support/ParamName.h"

namespace {

using screens::MidiMap;
using screens::MidiTarget;
using Kind = MidiTarget::Kind;

TEST(MidiMapTest, TheDefaultGridRunsFromBottomLeftToTopRight) {
    const MidiMap map = MidiMap::Default();
    struct Case {
        int note;
        MidiTarget target;
    };
    const Case cases[] = {
        {36, {Kind::FxPad, 1}},      // bottom left: channel 0's lower effect pad
        {43, {Kind::FxPad, 15}},     // bottom right
        {44, {Kind::FxPad, 0}},      // second row: the effect pads next to the sound pads
        {51, {Kind::FxPad, 14}},     //
        {52, {Kind::SoundPad, 5}},   // third row: each channel's last sound pad
        {59, {Kind::SoundPad, 47}},  //
        {92, {Kind::SoundPad, 0}},   // top left: channel 0's first pad, as on the screen
        {99, {Kind::SoundPad, 42}},  // top right
        {35, {}},                    // below and above the grid: nothing
        {100, {}},
        {-1, {}},
        {128, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.ForNote(c.note), c.target) << "note " << c.note;
    // Every pad has exactly one note.
    std::set<std::pair<Kind, int>> seen;
    for (int note = 36; note < 100; ++note) {
        const MidiTarget t = map.ForNote(note);
        ASSERT_TRUE(t.Valid()) << "note " << note;
        EXPECT_TRUE(seen.insert({t.kind, t.index}).second) << "note " << note << " repeats";
    }
    EXPECT_EQ(seen.size(), 64u);

    const Case controls[] = {{102, {Kind::ChannelVolume, 0}},
                             {109, {Kind::ChannelVolume, 7}},
                             {110, {Kind::ChannelFilter, 0}},
                             {117, {Kind::ChannelFilter, 7}},
                             {7, {Kind::MasterVolume, 0}},
                             {1, {}},
                             {118, {}}};
    for (const Case& c : controls)
        EXPECT_EQ(map.ForControl(c.note), c.target) << "control " << c.note;
}

TEST(MidiMapTest, ABindingReplacesTheTargetsOldOne) {
    MidiMap map = MidiMap::Default();
    const MidiTarget pad3{Kind::SoundPad, 3};
    const int oldNote = *map.NoteFor(pad3);
    ASSERT_TRUE(map.BindNote(20, pad3));
    EXPECT_EQ(map.ForNote(20), pad3);
    EXPECT_EQ(map.ForNote(oldNote), MidiTarget{});
    // Taking a number that played another pad: that pad loses it.
    const MidiTarget pad0 = map.ForNote(92);
    ASSERT_TRUE(map.BindNote(92, pad3));
    EXPECT_EQ(map.ForNote(20), MidiTarget{});
    EXPECT_FALSE(map.NoteFor(pad0).has_value());
    // A control for the pad: its note goes.
    ASSERT_TRUE(map.BindControl(64, pad3));
    EXPECT_FALSE(map.NoteFor(pad3).has_value());
    EXPECT_EQ(map.ControlFor(pad3), 64);
    // Out of range: refused, nothing changes.
    const MidiMap before = map;
    EXPECT_FALSE(map.BindNote(128, pad3));
    EXPECT_FALSE(map.BindNote(-1, pad3));
    EXPECT_FALSE(map.BindNote(10, {Kind::SoundPad, 48}));
    EXPECT_FALSE(map.BindControl(10, {Kind::ChannelVolume, 8}));
    EXPECT_FALSE(map.BindControl(10, {}));
    EXPECT_EQ(map, before);
}

TEST(MidiMapTest, AMapIsStoredAndReadBack) {
    auto& store = os::KeyValueStore::Instance();
    store.DeleteKey(MidiMap::STORE_KEY);  // the binary's store is shared by its tests
    EXPECT_EQ(MidiMap::Load(store), MidiMap::Default()) << "nothing stored: the default map";
    MidiMap map = MidiMap::Default();
    map.BindNote(0, {Kind::FxPad, 9});
    map.BindControl(127, {Kind::MasterVolume, 0});
    map.BindControl(21, {Kind::ChannelFilter, 5});
    map.Save(store);
    EXPECT_EQ(MidiMap::Load(store), map);
    EXPECT_NE(MidiMap::Load(store), MidiMap::Default());
}

struct BadEntry {
    std::string name;
    std::string entry;  // one entry of "notes"
};

class MidiMapStoredFaults : public ::testing::TestWithParam<BadEntry> {};

TEST_P(MidiMapStoredFaults, AnEntryOutOfRangeIsLeftOut) {
    core::LogCapture log;
    const std::string text = R"({"version":1,"notes":[{"note":40,"kind":"pad","index":7},)" +
                             GetParam().entry +
                             R"(],"controls":[{"cc":7,"kind":"master","index":0}]})";
    const MidiMap map = MidiMap::FromJson(text);
    MidiMap expected;
    expected.BindNote(40, {Kind::SoundPad, 7});
    expected.BindControl(7, {Kind::MasterVolume, 0});
    EXPECT_EQ(map, expected) << "the good entries are kept, the bad one left out";
    EXPECT_TRUE(log.ContainsSubstring("MIDI map: notes[1] left out")) << "not logged";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MidiMapStoredFaults,
    ::testing::Values(BadEntry{"note above 127", R"({"note":128,"kind":"pad","index":1})"},
                      BadEntry{"negative note", R"({"note":-1,"kind":"pad","index":1})"},
                      BadEntry{"fractional note", R"({"note":3.5,"kind":"pad","index":1})"},
                      BadEntry{"huge note", R"({"note":1e300,"kind":"pad","index":1})"},
                      BadEntry{"note as text", R"({"note":"41","kind":"pad","index":1})"},
                      BadEntry{"pad 48", R"({"note":41,"kind":"pad","index":48})"},
                      BadEntry{"effect pad 16", R"({"note":41,"kind":"fx","index":16})"},
                      BadEntry{"volume 8", R"({"note":41,"kind":"volume","index":8})"},
                      BadEntry{"master 1", R"({"note":41,"kind":"master","index":1})"},
                      BadEntry{"unknown kind", R"({"note":41,"kind":"laser","index":0})"},
                      BadEntry{"no index", R"({"note":41,"kind":"pad"})"},
                      BadEntry{"not an object", R"([41,"pad",1])"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

TEST(MidiMapStoredFaults, AStoreThatHoldsNoMapGivesTheDefault) {
    const char* texts[] = {"",
                           "not json",
                           "[]",
                           R"({"version":2,"notes":[]})",
                           R"({"notes":[{"note":40,"kind":"pad","index":7}]})",
                           R"({"version":1,"notes":[[[[[[[[[[[]]]]]]]]]]]})"};
    for (const char* text : texts) {
        core::LogCapture log;
        EXPECT_EQ(MidiMap::FromJson(text), MidiMap::Default()) << text;
        EXPECT_TRUE(log.ContainsSubstring("the default map is used")) << text;
    }
    // A list that is not a list: left out, the rest read.
    EXPECT_EQ(MidiMap::FromJson(R"({"version":1,"notes":{},"controls":[]})"), MidiMap());
}

}  // namespace

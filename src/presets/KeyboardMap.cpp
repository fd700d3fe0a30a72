#include "presets/KeyboardMap.h"

#include <array>
#include <cctype>

namespace presets {

namespace {

constexpr int kColumns = 12;
constexpr int kRows = 4;

// US keyboard rows, left to right, as SDL names the keys. The main block has 47
// character keys; Return and Right Shift end the two lower rows, and the backslash takes
// the last place of the bottom row.
constexpr std::array<std::array<const char*, kColumns>, kRows> kKeys{{
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "Return"},
    {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "\\"},
}};

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string KeyForSoundId(int id) {
    if (id < 0 || id >= kColumns * kRows)
        return {};
    return kKeys[id % kRows][id / kRows];
}

std::string ShortKeyName(std::string_view sdlKeyName) {
    struct Short {
        const char* name;
        const char* shown;
    };
    static constexpr Short kShort[] = {
        {"Right Shift", "\u21e7R"}, {"Left Shift", "\u21e7L"}, {"Return", "\u21b5"},
        {"Tab", "\u21e5"},          {"Backspace", "\u232b"},   {"Space", "\u2423"},
    };
    for (const Short& s : kShort)
        if (SameKey(sdlKeyName, s.name))
            return s.shown;
    return std::string(sdlKeyName);
}

int SoundIdForKey(std::string_view sdlKeyName) {
    if (sdlKeyName.empty())
        return -1;
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row)
            if (SameKey(sdlKeyName, kKeys[row][column]))
                return column * kRows + row;
    return -1;
}

}  // namespace presets

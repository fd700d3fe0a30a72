#pragma once
// Builds the content directory from the recipes: every preset's samples (rendered,
// mastered, encoded in parallel; byte-identical on every run), pad grid prefab, cover,
// PresetMeta and manifest, then PresetMetaList, the catalogue and the contact sheet.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Recipe.h"

namespace padkit {

struct BuildOptions {
    std::string outDir;
    std::string recipesDir;
    std::string only;  // build just this preset label (empty: all)
    std::string fontPath;
    int jobs = 0;  // 0: one per hardware thread
};

struct SoundResult {
    std::string key, location, name;
    bool loop = true;
    size_t frames = 0;
    double lufs = 0, truePeak = 0;
    std::vector<uint8_t> bytes;
};

struct PresetResult {
    const PresetRecipe* recipe = nullptr;
    std::vector<SoundResult> sounds;
    uint64_t totalBytes = 0;
    // The loudest one-loop-per-channel mix's true peak (dBTP) as mastered sound by sound,
    // the gain given to the whole kit for it (dB, <= 0) and the peak after that gain.
    double mixPeakBefore = -120, mixGainDb = 0, mixPeak = -120;
};

struct BuildReport {
    std::vector<PresetRecipe> recipes;
    std::vector<PresetResult> presets;
    double seconds = 0;
};

// Recipes of the directory (*.json), in catalogue order ("order" field, then label).
std::vector<PresetRecipe> LoadRecipes(const std::string& dir, const std::string& only);

BuildReport BuildContent(const BuildOptions& options);
void PrintReport(const BuildReport& report, std::ostream& out);

std::string Sha256Hex(const std::vector<uint8_t>& bytes);
uint32_t StreamSerial(const std::string& label, size_t soundIndex);

}  // namespace padkit

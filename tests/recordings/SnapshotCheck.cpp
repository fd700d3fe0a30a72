/*
 * Renders the current scene into an offscreen canvas and checks the pixels against a stored PNG.
 * Constructing the object changes process-wide state, namely the image resolver and the window
 * size, and its destructor undoes this, so it must outlive the drawing it is meant for. Compare
 * reports through its returned text and writes files only when updating references or when a
 * comparison cannot succeed.
 */
#include "SnapshotCheck.h"

#include <cstdlib>
#include <filesystem>

#include "../e2e/SnapshotDiff.h"
#include "app/BuiltinImages.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"
#include "scene/AssetRef.h"
#include "ui/UiRenderer.h"
#include "ui/Viewport.h"

namespace fs = std::filesystem;

namespace recordingstest {

struct SnapshotCheck::Impl {
    gfx::SdlSession session{true};
    gfx::OffscreenRenderer output{540, 960};
    ui::UiRenderer renderer;
    // Read while Impl is being built, which is before the constructor's body changes the window
    // size, so these hold the earlier size for the destructor.
    int width = ui::Viewport::WindowWidth();
    int height = ui::Viewport::WindowHeight();
};

SnapshotCheck::SnapshotCheck() : _impl(std::make_unique<Impl>()) {
    scene::AssetRef::SetResolver(
        [](const std::string& key, std::type_index type) -> std::shared_ptr<const void> {
            // Image keys are answered from the builtin set, and assets of other types resolve to
            // null.
            if (type == std::type_index(typeid(gfx::Image)))
                return app::BuiltinImages::Get(key);
            return nullptr;
        });
    ui::Viewport::SetWindowSize(540, 960);
}

SnapshotCheck::~SnapshotCheck() {
    scene::AssetRef::SetResolver(nullptr);
    ui::Viewport::SetWindowSize(_impl->width, _impl->height);
}

std::string SnapshotCheck::Compare(const std::string& reference) {
    gfx::Canvas& canvas = _impl->output.BeginFrame();
    _impl->renderer.DrawFrame(canvas);
    // The pixels are copied out while the frame is still open.
    std::shared_ptr<gfx::Image> actual = _impl->output.ReadPixels();
    _impl->output.EndFrame();

    const fs::path ref = fs::path(LOOPGRID_SOURCE_DIR) / "tests/e2e/reference" / reference;
    const fs::path out = fs::path(LOOPGRID_BINARY_DIR) / "tests/recordings/out";
    fs::create_directories(out);
    const std::string name = ref.filename().string();
    // Only a value starting with '1' updates, so setting the variable to 0 still compares.
    if (const char* update = std::getenv("LOOPGRID_UPDATE_SNAPSHOTS"); update && *update == '1') {
        fs::create_directories(ref.parent_path());
        actual->SavePng(ref.string());
        return "";
    }
    if (!fs::exists(ref)) {
        actual->SavePng((out / name).string());
        return "no reference " + ref.string() + " (snapshot in " + (out / name).string() + ")";
    }
    std::shared_ptr<gfx::Image> expected = gfx::Image::FromFile(ref.string());
    // CompareSnapshots takes a single width and height for both pixel buffers, so they must agree
    // beforehand.
    if (expected->Width() != actual->Width() || expected->Height() != actual->Height())
        return "the snapshot's size differs from " + ref.string();
    std::vector<uint8_t> diff;
    const e2etest::SnapshotDiff d = e2etest::CompareSnapshots(
        expected->Pixels(), actual->Pixels(), actual->Width(), actual->Height(), &diff);
    if (d.Match())
        return "";
    actual->SavePng((out / name).string());
    gfx::Image::FromRgba(actual->Width(), actual->Height(), std::move(diff))
        ->SavePng((out / ("diff-" + name)).string());
    return name + " differs from its reference: " + std::to_string(d.visiblePixels) +
           " pixels visibly, " + std::to_string(d.solidPixels) + " in solid areas (see " +
           out.string() + ")";
}

}  // namespace recordingstest

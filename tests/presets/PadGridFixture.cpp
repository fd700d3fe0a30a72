/*
 * Builds a whole pad grid in memory for the tests and reads its colours back. PadGridTest::Build
 * assembles a detached screen, the grid with its layout components and the pads, and attaches the
 * tree to the active scene as its last step, so the grid wakes with its data in place. AddPad
 * makes one pad and fills its Colors from ColorFor; ShowsLook then compares what the parts show
 * with that set. The scene owns the objects and the fixture keeps raw pointers, so after a
 * SceneManager reset a test must call Build again before using them.
 */
#include "PadGridFixture.h"

#include "Fixtures.h"
#include "core/MainLoop.h"
#include "presets/DelayFxPadAsset.h"
#include "presets/DistortionFxPadAsset.h"
#include "presets/FlangerFxPadAsset.h"
#include "presets/GridLayoutMerger.h"
#include "presets/LoopPadAsset.h"
#include "presets/LpfFxPadAsset.h"
#include "presets/OneshotPadAsset.h"
#include "presets/PitchFxPadAsset.h"
#include "presets/RegisterComponents.h"
#include "presets/SliderWithRefs.h"
#include "presets/StutterPadAsset.h"
#include "presets/TremoloFxPadAsset.h"
#include "scene/AssetRef.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "ui/ColorConvert.h"
#include "ui/GridLayout.h"
#include "ui/Image.h"
#include "ui/RegisterComponents.h"
#include "ui/Text.h"

namespace presetstest {

using presets::PadAsset;

bool IsLoopId(int id) {
    return enginetest::IsLoopSlot(id);
}

// Looks and parts run from 0 to 3, so red and green stay between 0.1 and 0.7. Pad 3, Active, text
// (part 2) gives red 0.3, green 0.5, blue 0.03. An index above 100 would push blue past 1.
scene::Color ColorFor(int index, Look look, int part) {
    // Distinct per pad (blue), look (red) and part (green); opaque.
    return scene::Color{0.1f + 0.2f * static_cast<float>(look),
                        0.1f + 0.2f * static_cast<float>(part), static_cast<float>(index) / 100.0f,
                        1.0f};
}

namespace {

// Exact comparison without a tolerance: a part matches only if it carries the very value ui::ToGfx
// gives for the Colors field.
bool Same(const gfx::Color& a, const gfx::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

scene::SceneObject* AddImageChild(scene::SceneObject& parent, const char* name) {
    auto* o = scene::SceneObject::Create(name, &parent);
    o->Rect().Stretch();
    auto* image = o->AddComponent<ui::Image>();
    image->SetRaycastTarget(false);
    return o;
}

}  // namespace

// Looks the parts up by object name instead of through the pad's own references, so it also works
// on a pad whose view was not built. The Label and Progress children must exist under exactly
// these names.
Painted ReadPaint(PadAsset& pad) {
    scene::SceneObject* o = pad.Object();
    Painted p;
    p.pad = o->GetComponent<ui::Image>()->GetColor();
    p.text = o->Find("Label")->GetComponent<ui::Text>()->GetColor();
    p.sliderBack = o->Find("Progress/Background")->GetComponent<ui::Image>()->GetColor();
    p.sliderFill = o->Find("Progress/Fill")->GetComponent<ui::Image>()->GetColor();
    return p;
}

// Reads the pad's Colors component on each call, so the pad must still have one.
Painted Expected(PadAsset& pad, Look look) {
    auto* c = pad.Object()->GetComponent<presets::Colors>();
    const scene::Color* set[4][4] = {
        {&c->SliderInactiveBackColor, &c->SliderInactiveFillColor, &c->TextInactiveColor,
         &c->PadInactiveColor},
        {&c->SliderActiveBackColor, &c->SliderActiveFillColor, &c->TextActiveColor,
         &c->PadActiveColor},
        {&c->SliderWaitingBackColor, &c->SliderWaitingFillColor, &c->TextWaitingColor,
         &c->PadWaitingColor},
        {&c->SliderLoadingBackColor, &c->SliderLoadingFillColor, &c->TextLoadingColor,
         &c->PadLoadingColor},
    };
    const auto& row = set[static_cast<int>(look)];
    // Rows are picked by the value of Look and columns fill Painted by position, so the table has
    // to follow the declaration order of both.
    return Painted{ui::ToGfx(*row[0]), ui::ToGfx(*row[1]), ui::ToGfx(*row[2]), ui::ToGfx(*row[3])};
}

bool ShowsLook(PadAsset& pad, Look look) {
    const Painted now = ReadPaint(pad);
    const Painted want = Expected(pad, look);
    return Same(now.pad, want.pad) && Same(now.text, want.text) &&
           Same(now.sliderBack, want.sliderBack) && Same(now.sliderFill, want.sliderFill);
}

template <class T>
T* AddPad(scene::SceneObject& parent, const std::string& name, int index) {
    auto* o = scene::SceneObject::Create(name, &parent);
    o->Rect().sizeDelta = {100, 100};
    o->Rect().z = 3;  // BuildView puts the pad back at depth 0
    o->AddComponent<ui::Image>();
    T* pad = o->template AddComponent<T>();
    pad->Text = name;
    auto* colors = o->AddComponent<presets::Colors>();
    int i = 0;
    for (const auto& f : presets::Colors::AllFields()) {
        // Declared order: 8 slider colours (fill, back per look), 4 pad, 4 text.
        Look look;
        int part;
        // Slot 5 is look 2 (Waiting), slider back; slot 9 is look 1 (Active), pad; slot 14 is look
        // 2, text. Each of the 16 slots gets its own look and part pair, which keeps the colours
        // within one pad distinct.
        if (i < 8) {
            look = static_cast<Look>(i / 2);
            part = (i % 2 == 0) ? 1 : 0;
        } else if (i < 12) {
            look = static_cast<Look>(i - 8);
            part = 3;
        } else {
            look = static_cast<Look>(i - 12);
            part = 2;
        }
        colors->*(f.field) = ColorFor(index, look, part);
        ++i;
    }
    auto* label = scene::SceneObject::Create("Label", o);
    label->Rect().Stretch();
    // Differs from the pad's Text, so a test can tell whether building the view has written the
    // label.
    label->AddComponent<ui::Text>()->SetText("authored");
    auto* progress = scene::SceneObject::Create("Progress", o);
    progress->AddComponent<presets::SliderWithRefs>();
    AddImageChild(*progress, "Background");
    AddImageChild(*progress, "Fill");
    return pad;
}

// The template body lives in this source file, so a pad type that another test file passes to
// AddPad needs an explicit instantiation here or the link fails.
template presets::LoopPadAsset* AddPad<presets::LoopPadAsset>(scene::SceneObject&,
                                                              const std::string&, int);
template presets::OneshotPadAsset* AddPad<presets::OneshotPadAsset>(scene::SceneObject&,
                                                                    const std::string&, int);
template presets::DelayFxPadAsset* AddPad<presets::DelayFxPadAsset>(scene::SceneObject&,
                                                                    const std::string&, int);

void PadGridTest::SetUp() {
    scene::SceneManager::Instance().ResetForTests();
    ui::RegisterComponents();
    presets::RegisterComponents();
}

// The resolver is global and may hold a test's data in its closure; clearing it keeps the next
// test from resolving through it.
void PadGridTest::TearDown() {
    scene::SceneManager::Instance().ResetForTests();
    scene::AssetRef::SetResolver(nullptr);
}

void PadGridTest::Build(const GridOptions& o) {
    options = o;
    soundPads.clear();
    fxPads.clear();
    auto screenOwned = scene::SceneObject::CreateDetached("Screen");
    screenOwned->Rect().Stretch();
    if (o.withHost)
        host = screenOwned->AddComponent<TestHost>();
    gridObject = scene::SceneObject::Create("Grid", screenOwned.get());
    gridObject->Rect().sizeDelta = {o.width, o.height};
    grid = gridObject->AddComponent<presets::PresetAsset>();
    auto meta = std::make_shared<settings::PresetMeta>();
    meta->Label = "test";
    meta->PresetName = "Test Kit";
    meta->Bpm = o.bpm;
    grid->SetPresetMeta(meta);
    for (int i = 0; i < o.references; ++i) {
        grid->SoundReferences.emplace_back("test/sample/" + std::to_string(i));
        grid->SoundPadLabels.push_back("Sound " + std::to_string(i));
    }
    auto* layout = gridObject->AddComponent<ui::GridLayout>();
    layout->startAxis = ui::GridLayout::Axis::Vertical;
    layout->constraint = ui::GridLayout::Constraint::FixedRowCount;
    layout->constraintCount = 6;
    auto* merger = gridObject->AddComponent<presets::GridLayoutMerger>();
    merger->xCount = 8;
    merger->yCount = 6;
    merger->spacing = 10;

    int fx = 0;
    // Effect pads count their index down from 100 (blue 1.00 to 0.85), clear of the sound pads' 0
    // to 47. Sixteen pads cycle through seven types, so delay and stutter occur three times and
    // the other five twice.
    auto addFx = [&] {
        const std::string name = fx == 0 ? "FxPad" : "FxPad (" + std::to_string(fx) + ")";
        PadAsset* pad = nullptr;
        switch (fx % 7) {
            case 0:
                pad = AddPad<presets::DelayFxPadAsset>(*gridObject, name, 100 - fx);
                break;
            case 1:
                pad = AddPad<presets::StutterPadAsset>(*gridObject, name, 100 - fx);
                break;
            case 2:
                pad = AddPad<presets::TremoloFxPadAsset>(*gridObject, name, 100 - fx);
                break;
            case 3:
                pad = AddPad<presets::DistortionFxPadAsset>(*gridObject, name, 100 - fx);
                break;
            case 4:
                pad = AddPad<presets::FlangerFxPadAsset>(*gridObject, name, 100 - fx);
                break;
            case 5:
                pad = AddPad<presets::LpfFxPadAsset>(*gridObject, name, 100 - fx);
                break;
            default:
                pad = AddPad<presets::PitchFxPadAsset>(*gridObject, name, 100 - fx);
                break;
        }
        pad->Object()->SetActive(false);
        fxPads.push_back(pad);
        ++fx;
    };
    for (int id = 0; id < o.soundPads; ++id) {
        const std::string name = "Pad " + std::to_string(id);
        // The cast gives both branches of the conditional a common pointer type; the one-shot
        // pointer then converts implicitly.
        presets::SoundPadAsset* pad =
            IsLoopId(id) ? static_cast<presets::SoundPadAsset*>(
                               AddPad<presets::LoopPadAsset>(*gridObject, name, id))
                         : AddPad<presets::OneshotPadAsset>(*gridObject, name, id);
        pad->SetSoundId(id);
        if (id == o.inactiveSoundPad)
            pad->Object()->SetActive(false);
        soundPads.push_back(pad);
        // After sound pads 4 and 5 of each channel: the run pattern.
        if (o.effectPads && (id % 6 == 4 || id % 6 == 5) && fx < 16)
            addFx();
    }
    // Attaching wakes the grid, which compares its references with its pads and builds their
    // views, so this has to come after the last pad is added. The scene takes ownership here.
    screen = scene::SceneManager::Instance().ActiveScene().AddRoot(std::move(screenOwned));
}

}  // namespace presetstest

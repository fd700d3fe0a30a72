/*
 * Fills the catalogue grid in two stages: a coroutine first gathers every preset's cover into a
 * private list, then publishes the list in one step and tells the scroll view. From then on the
 * scroll view drives the code, creating rows from the template and binding them to item indices.
 * Each row has a views holder, found again by the row's address. A load can outlast the component
 * or be overtaken by a refill, so the coroutine checks for both before it touches shared state.
 */
#include "screens/PresetListGridAdapter.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/Async.h"
#include "kits/KitName.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "screens/PresetListController.h"
#include "screens/PresetListCovers.h"
#include "services/AnalyticsHelper.h"
#include "settings/GlobalSettings.h"
#include "ui/ScrollView.h"

namespace screens {

namespace {

constexpr const char* kTemplateName = "cellTemplate";
// Has no number, so a lookup for "Cell 3" cannot hit a renamed cell.
constexpr const char* kUnboundName = "Cell";

}  // namespace

// Tries the template by really building a cell, so a parse error and a missing view both come back
// as text. An empty result means usable.
std::string PresetListGridAdapter::CellTemplateProblem(const nlohmann::json& templateJson) {
    if (!templateJson.is_object())
        return "expected an object tree";
    try {
        // Built detached and dropped again: no hook runs.
        std::unique_ptr<scene::SceneObject> cell =
            scene::SceneLoader::Build(scene::Prefab(templateJson, kTemplateName));
        return MyGridItemViewsHolder::Problem(*cell);
    } catch (const std::exception& e) {
        return e.what();
    }
}

ui::ScrollView* PresetListGridAdapter::Grid() const {
    return Object() ? Object()->GetComponent<ui::ScrollView>() : nullptr;
}

// The adapter is attached while the data is still empty, so the grid reports 0 items until the
// fill ends.
void PresetListGridAdapter::Start() {
    if (ui::ScrollView* grid = Grid())
        grid->SetAdapter(this);
    _filling = FillGrid();
    core::Spawn(_filling);
}

// The data is emptied before the scroll view is told, so it finds 0 items and cannot bind an old
// preset.
void PresetListGridAdapter::Refill() {
    _data.clear();
    if (ui::ScrollView* grid = Grid())
        grid->NotifyDataChanged(false);
    _filling = FillGrid();
    core::Spawn(_filling);
}

void PresetListGridAdapter::OnDestroy() {
    // Detaches only if the view still uses this adapter; one set later by other code stays in
    // place.
    if (ui::ScrollView* grid = Grid(); grid && grid->Adapter() == this)
        grid->SetAdapter(nullptr);
}

core::Task<void> PresetListGridAdapter::FillGrid() {
    scene::Ref<PresetListGridAdapter> self(this);
    // Held across the loads: `presets` refers into it.
    std::shared_ptr<const settings::PresetMetaList> list =
        settings::GlobalSettings::Instance().PresetsMetaList();
    const std::vector<settings::PresetMetaPtr>& presets = list->presets;
    const size_t n = presets.size();
    // Rounded up to whole rows of two: 5 presets give 6 models, the last left without a preset,
    // while 4 give 4.
    std::vector<MyGridItemModel> models(n + n % 2);
    // A refill started meanwhile reads the list afresh: this fill's list is older then.
    const int generation = ++_generation;
    for (size_t i = 0; i < n; ++i) {
        const settings::PresetMetaPtr& meta = presets[i];
        if (!meta)
            continue;  // an inert cell, like the filler
        std::shared_ptr<const gfx::Image> cover = PresetListCovers::Find(meta->Cover);
        // Only a cover not yet held suspends the fill. A failed load leaves the cover null, and
        // the preset still gets its cell.
        if (!cover) {
            auto loading = PresetListCovers::Load(meta->Cover, meta->Label);
            cover = co_await loading;
            // The component may have been destroyed during the wait, so no member is touched
            // before this check.
            if (!self)
                co_return;
        }
        models[i].sprite = std::move(cover);
        models[i].presetMeta = meta;
    }
    // If Refill ran during fill 1, the counter is now 2 and this older result is dropped.
    if (generation != _generation)
        co_return;
    _data = std::move(models);
    if (ui::ScrollView* grid = Grid())
        grid->NotifyDataChanged(true);
}

scene::SceneObject* PresetListGridAdapter::CreateRowView(scene::SceneObject& content, int) {
    scene::SceneObject* row =
        scene::SceneLoader::Instantiate(scene::Prefab(cellTemplate, kTemplateName), &content);
    _cells.push_back(std::make_unique<MyGridItemViewsHolder>(*row));
    return row;
}

void PresetListGridAdapter::BindRowView(scene::SceneObject& row, int index) {
    MyGridItemViewsHolder* cell = HolderOf(row);
    if (!cell)
        return;
    // Scripts and tests reach a cell by its item; a pooled cell may still carry the name.
    const std::string name = fmt::format("Cell {}", index);
    // Renames other holders of this name until the lookup finds none or this row itself.
    if (scene::SceneObject* content = row.Parent())
        for (scene::SceneObject* other = content->FindChild(name); other && other != &row;
             other = content->FindChild(name))
            other->SetName(kUnboundName);
    row.SetName(name);
    // The index has to be set first, since the update reads its model through it.
    cell->SetItemIndex(index);
    UpdateCellViewsHolder(*cell);
}

void PresetListGridAdapter::UpdateCellViewsHolder(MyGridItemViewsHolder& cell) {
    // An index outside the data throws here, a negative one too, as the cast makes it huge.
    const MyGridItemModel& model = _data.at(static_cast<size_t>(cell.ItemIndex()));
    ui::Image* image = cell.backgroundImage.Get();
    ui::Button* button = cell.button.Get();
    if (!image || !button)
        return;
    // A recycled cell still has its former preset's handler; without this, one tap would choose
    // both.
    button->onClick.Clear();
    if (model.presetMeta) {
        image->SetSprite(model.sprite);
        image->SetColor(model.sprite ? gfx::Color{1, 1, 1, 1} : cell.emptyCoverColor);
        image->SetEnabled(true);
        button->SetEnabled(true);
        button->SetInteractable(true);
        settings::PresetMetaPtr meta = model.presetMeta;
        // The handlers hold a checked reference and their own preset pointer, so a tap after the
        // grid is gone does nothing.
        scene::Ref<PresetListGridAdapter> self(this);
        button->onClick.Add([self, meta](const nlohmann::json&) {
            if (PresetListGridAdapter* adapter = self.Get())
                adapter->OnItemClick(meta);
        });
        // The name stands in for a missing cover only.
        if (ui::Text* name = cell.nameText.Get())
            name->SetText(model.sprite ? "" : meta->PresetName);
        if (ui::Button* del = cell.deleteButton.Get()) {
            // Cleared for built-in presets too, so no earlier kit's delete handler remains.
            del->onClick.Clear();
            const bool imported = kits::KitName::IsImportedLabel(meta->Label);
            if (del->Object())
                del->Object()->SetActive(imported);
            if (imported)
                del->onClick.Add([self, meta](const nlohmann::json&) {
                    if (PresetListGridAdapter* adapter = self.Get())
                        if (PresetListController* screen = adapter->presetListController.Get())
                            screen->OnDeleteKit(meta);
                });
        }
    } else {
        // The filler: nothing drawn, no tap, no focus.
        image->SetSprite(nullptr);
        image->SetEnabled(false);
        button->SetInteractable(false);
        button->SetEnabled(false);
        if (ui::Text* name = cell.nameText.Get())
            name->SetText("");
        if (ui::Button* del = cell.deleteButton.Get(); del && del->Object())
            del->Object()->SetActive(false);
    }
}

void PresetListGridAdapter::OnItemClick(settings::PresetMetaPtr presetMeta) {
    // Sent before the screen is looked up, so the event goes out even when the throw below
    // follows. The preset must not be null.
    services::AnalyticsHelper::PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED(presetMeta->Label);
    PresetListController* screen = presetListController.Get();
    if (!screen)
        throw std::logic_error("the catalogue grid has no PresetListController");
    screen->OnPresetLoad(std::move(presetMeta));
}

MyGridItemViewsHolder* PresetListGridAdapter::HolderOf(scene::SceneObject& row) const {
    for (const auto& cell : _cells)
        if (cell->Root() == &row)
            return cell.get();
    return nullptr;
}

// Null also when the object has no scroll view or the row was not created by this adapter.
MyGridItemViewsHolder* PresetListGridAdapter::CellFor(int index) const {
    ui::ScrollView* grid = Grid();
    scene::SceneObject* row = grid ? grid->RowFor(index) : nullptr;
    return row ? HolderOf(*row) : nullptr;
}

}  // namespace screens

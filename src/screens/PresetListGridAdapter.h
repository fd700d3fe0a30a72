#pragma once
// The grid of the preset catalogue: feeds the virtualised scroll view on its object (two
// columns of cells) with one cell per preset of GlobalSettings' list, plus an inert filler
// cell when the count is odd. The first time the grid starts (once per main scene) it
// loads the presets' covers one after another and then shows every cell at once; a tap on
// a cell chooses that cell's preset through the catalogue screen.
//
// Cells are built from the authored cell template (field "cellTemplate", an object tree in
// the scene format with the views MyGridItemViewsHolder looks for) and named "Cell <item>"
// while they show an item.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "screens/MyGridItemModel.h"
#include "screens/MyGridItemViewsHolder.h"
#include "ui/ScrollViewAdapter.h"

namespace ui {
class ScrollView;
}

namespace screens {

class PresetListController;

class PresetListGridAdapter : public scene::Component, public ui::ScrollViewAdapter {
  public:
    // Settings of the grid object: the screen (field "PresetListController") and the cell
    // template (field "cellTemplate").
    scene::Ref<PresetListController> presetListController;
    nlohmann::json cellTemplate;

    // What is wrong with a cell template, or "" when cells can be built from it.
    static std::string CellTemplateProblem(const nlohmann::json& templateJson);

    // The grid's items in display order; empty until every cover has been loaded.
    const std::vector<MyGridItemModel>& Data() const { return _data; }
    // The scroll view the grid runs on (null when the object has none).
    ui::ScrollView* Grid() const;
    // The views of the cell that shows item `index` now, or null when it is not on screen.
    MyGridItemViewsHolder* CellFor(int index) const;

    // A tap on a preset cell: the analytics event, then the screen chooses the preset.
    void OnItemClick(settings::PresetMetaPtr presetMeta);
    // Reads the preset list again and shows it (a kit was imported or deleted): the cells
    // go, the covers are loaded as on the first start, then every cell shows at once.
    void Refill();
    // Shows the cell's item (new or recycled cell): a preset cell shows its cover and its
    // tap chooses that preset, the filler shows nothing and takes no taps.
    void UpdateCellViewsHolder(MyGridItemViewsHolder& cell);

    // ui::ScrollViewAdapter
    int GetItemCount() override { return static_cast<int>(_data.size()); }
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int index) override;
    void BindRowView(scene::SceneObject& row, int index) override;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    // Loads the covers in list order, one at a time, then fills Data at once.
    core::Task<void> FillGrid();
    MyGridItemViewsHolder* HolderOf(scene::SceneObject& row) const;

    std::vector<MyGridItemModel> _data;
    std::vector<std::unique_ptr<MyGridItemViewsHolder>> _cells;
    core::Task<void> _filling;
    int _generation = 0;
};

}  // namespace screens

#pragma once
// Feeds the records list's virtualised list view (the ui::ScrollView on its object) with
// the records of the store: rows are made from RowTemplate (an embedded prefab that holds
// one RecordsListItemView with its text at "Content/Top/RecordName" and one
// AudioPlayerView), and a row is bound to a record by pointing its player at the file
// (nothing is loaded) and showing the name and the stored length. Visible rows are named
// "Row <index>". Registered as "RecordsListAdapter".

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Task.h"
#include "recordings/MyListItemViewsHolder.h"
#include "recordings/RecordsListTools.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/ScrollView.h"
#include "ui/ScrollViewAdapter.h"

namespace recordings {

class RecordsListAdapter : public scene::Component, public ui::ScrollViewAdapter {
  public:
    using Record = RecordsListTools::Record;

    // The list view's items: replacing them makes the view rebind its rows.
    class ItemStore {
      public:
        ItemStore(ui::ScrollView* view, bool keepVelocityOnCountChange)
            : _view(view), _keepVelocity(keepVelocityOnCountChange) {}
        const std::vector<Record>& Items() const { return _items; }
        int Count() const { return static_cast<int>(_items.size()); }
        void ResetItems(std::vector<Record> items);

      private:
        scene::Ref<ui::ScrollView> _view;
        bool _keepVelocity;
        std::vector<Record> _items;
    };

    // How FocusOn scrolls: smoothly over 2 s, the row's top at the viewport's top less the
    // gap above the row (docs/recordings.md), without cutting short a running scroll.
    static constexpr float kFocusSeconds = 2.0f;
    static constexpr float kFocusItemPivot = 0.0f;
    static constexpr double kFocusWaitSeconds = 2.0;

    // The prefab of a row (checked when the scene loads).
    nlohmann::json RowTemplate;

    // None until the list has started.
    std::unique_ptr<ItemStore> Data;

    void RefreshItems();
    void SetItems(std::vector<Record> items);
    // Scrolls the record into view once the list has started (waiting up to 2 s for it).
    void FocusOn(const std::string& recordName);
    core::Task<void> FocusOnAsync(std::string recordName);

    ui::ScrollView* ListView() const;
    // The views holder of a row view made by this adapter, or null.
    MyListItemViewsHolder* HolderOf(const scene::SceneObject& row);

    int GetItemCount() override { return Data ? Data->Count() : 0; }
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int index) override;
    void BindRowView(scene::SceneObject& row, int index) override;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

  private:
    void UpdateViewsHolder(MyListItemViewsHolder& holder);

    std::vector<std::unique_ptr<MyListItemViewsHolder>> _holders;
};

}  // namespace recordings

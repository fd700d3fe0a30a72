/*
 * Connects the record store to the scrolling list: it keeps a snapshot of the records in Data,
 * builds rows on request and binds them by index. Start creates the snapshot and registers with
 * the view; later activations and RefreshItems read the store again and replace the snapshot,
 * which notifies the view. Each row made here has a holder in _holders that links its scene object
 * to its views and current index. FocusOn finds a record by name in the snapshot and scrolls to
 * it, waiting for Start if needed.
 */
#include "recordings/RecordsListAdapter.h"

#include <chrono>
#include <exception>

#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "framework/Wait.h"
#include "recordings/AudioPlayerView.h"
#include "recordings/RecordsListController.h"
#include "recordings/RecordsListItemView.h"
#include "scene/SceneLoader.h"
#include "scene/SceneObject.h"

namespace recordings {

// The items are replaced before the view is told, because counting and binding rows read them from
// here.
void RecordsListAdapter::ItemStore::ResetItems(std::vector<Record> items) {
    _items = std::move(items);
    if (ui::ScrollView* view = _view.Get())
        view->NotifyDataChanged(_keepVelocity);
}

ui::ScrollView* RecordsListAdapter::ListView() const {
    return GetComponent<ui::ScrollView>();
}

// Data must exist before the view gets its adapter: without it GetItemCount returns 0 and rows are
// left unfilled.
void RecordsListAdapter::Start() {
    ui::ScrollView* view = ListView();
    Data = std::make_unique<ItemStore>(view, true);
    if (view)
        view->SetAdapter(this);
    SetItems(RecordsListTools::GetRecords());
}

void RecordsListAdapter::OnEnable() {
    if (!Data)
        return;  // the first activation comes before the start
    // Reading the store throws when the records directory cannot be used; here the old items stay
    // and a warning is logged, whereas RefreshItems passes the error on to its caller.
    try {
        SetItems(RecordsListTools::GetRecords());
    } catch (const std::exception& e) {
        core::Log::Warning(std::string("records list not refreshed: ") + e.what());
    }
}

void RecordsListAdapter::OnDestroy() {
    // The view is released only if it still uses this adapter, so one set later by someone else
    // stays in place.
    if (ui::ScrollView* view = ListView(); view && view->Adapter() == this)
        view->SetAdapter(nullptr);
}

void RecordsListAdapter::RefreshItems() {
    SetItems(RecordsListTools::GetRecords());
}

// Before Start the items are dropped; Start reads the store itself.
void RecordsListAdapter::SetItems(std::vector<Record> items) {
    if (Data)
        Data->ResetItems(std::move(items));
}

// Rows are matched by address, so a row this adapter did not make gives null.
MyListItemViewsHolder* RecordsListAdapter::HolderOf(const scene::SceneObject& row) {
    for (auto& holder : _holders)
        if (holder->root.Get() == &row)
            return holder.get();
    return nullptr;
}

scene::SceneObject* RecordsListAdapter::CreateRowView(scene::SceneObject& content, int index) {
    // Rows of a destroyed content (scene change) are gone: forget their holders.
    std::erase_if(_holders, [](const auto& h) { return !h->root; });
    scene::SceneObject* row = scene::SceneLoader::Instantiate(RowTemplate, &content);
    row->SetActive(true);
    auto holder = std::make_unique<MyListItemViewsHolder>(row, index);
    holder->CollectViews();
    auto* screen = Object()->GetComponentInParent<RecordsListController>(true);
    for (RecordsListItemView* item : row->GetComponentsInChildren<RecordsListItemView>(true))
        if (!item->recordsListController)
            item->recordsListController = scene::Ref<RecordsListController>(screen);
    _holders.push_back(std::move(holder));
    return row;
}

void RecordsListAdapter::BindRowView(scene::SceneObject& row, int index) {
    MyListItemViewsHolder* holder = HolderOf(row);
    if (!holder)
        return;
    // UpdateViewsHolder picks the record by this index, so it is set first.
    holder->ItemIndex = index;
    // Scripts find visible rows by index; a recycled row keeps no index name.
    const std::string name = "Row " + std::to_string(index);
    // A row last bound to index 3 may still be called "Row 3" when another row is bound to 3; the
    // older one becomes plain "Row", which keeps the name unique among its siblings.
    if (scene::SceneObject* content = row.Parent())
        for (scene::SceneObject* other : content->Children())
            if (other != &row && other->Name() == name)
                other->SetName("Row");
    row.SetName(name);
    try {
        UpdateViewsHolder(*holder);
    } catch (const std::exception& e) {
        // One bad record must not keep the others from showing.
        core::Log::Warning("records list row " + std::to_string(index) + ": " + e.what());
    }
}

void RecordsListAdapter::UpdateViewsHolder(MyListItemViewsHolder& holder) {
    // An index can be stale after the list shrank; such a row keeps its previous content.
    if (!Data || holder.ItemIndex < 0 || holder.ItemIndex >= Data->Count())
        return;
    const Record& item = Data->Items()[static_cast<size_t>(holder.ItemIndex)];
    if (AudioPlayerView* player = holder.audioPlayerView.Get())
        player->LazyLoadAudio(RecordsListTools::GetAbsFilenameForRecord(item.recordName),
                              item.recordLength);
    if (ui::Text* text = holder.RecordName.Get())
        text->SetText(item.recordName);
    if (scene::SceneObject* exportButton = holder.ExportButton.Get())
        exportButton->SetActive(RecordsListTools::HasStems(item.recordName));
}

void RecordsListAdapter::FocusOn(const std::string& recordName) {
    core::Spawn(FocusOnAsync(recordName));
}

// The name is taken by value: the coroutine outlives the caller's string while it waits.
core::Task<void> RecordsListAdapter::FocusOnAsync(std::string recordName) {
    const auto start = core::FrameClock::Instance().WallNow();
    scene::Ref<RecordsListAdapter> self(this);
    auto started = framework::Wait::Until([self, start] {
        const std::chrono::duration<double> waited = core::FrameClock::Instance().WallNow() - start;
        // The wait ends when the adapter is destroyed, has started, or the time is up; the check
        // below gives up in the first and last case.
        return !self || self->Data || waited.count() > kFocusWaitSeconds;
    });
    co_await started;
    if (!self || !Data)
        co_return;
    const auto& items = Data->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        // A record that is not in the snapshot leaves the list where it is.
        if (items[i].recordName != recordName)
            continue;
        if (ui::ScrollView* view = ListView()) {
            // The row's top at the viewport's top less the gap above the row: the list's
            // top padding for the first row (the list at its top), the spacing between rows
            // for the others (the row before ends at the viewport's edge).
            const float viewport = view->ViewportLength();
            const float gap = i == 0 ? view->padTop : view->spacing.y;
            // The offset is a fraction of the viewport: a gap of 20 in a viewport of 800 gives
            // 0.025. A viewport without length yet gives 0 instead of a division by zero.
            const float offset = viewport > 0 ? gap / viewport : 0.0f;
            view->SmoothScrollTo(static_cast<int>(i), kFocusSeconds, offset, kFocusItemPivot, {},
                                 false);
        }
        co_return;
    }
}

}  // namespace recordings

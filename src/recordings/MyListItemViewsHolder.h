#pragma once
// The views of one records-list row: the row's root object, the index of the item bound
// to it, and the views the adapter fills in, collected once when the row is made.

#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Text.h"

namespace recordings {

class AudioPlayerView;

class MyListItemViewsHolder {
  public:
    static constexpr const char* kRecordNamePath = "Content/Top/RecordName";
    static constexpr const char* kExportPath = "Content/Top/Export";

    MyListItemViewsHolder(scene::SceneObject* root, int itemIndex)
        : root(root), ItemIndex(itemIndex) {}
    virtual ~MyListItemViewsHolder() = default;

    scene::Ref<scene::SceneObject> root;
    int ItemIndex = -1;

    // The first player on the row's root or below it.
    scene::Ref<recordings::AudioPlayerView> audioPlayerView;
    // The text at "Content/Top/RecordName" under the root.
    scene::Ref<ui::Text> RecordName;
    // The export button at "Content/Top/Export", shown for records with lossless files.
    scene::Ref<scene::SceneObject> ExportButton;

    virtual void CollectViews();
};

}  // namespace recordings

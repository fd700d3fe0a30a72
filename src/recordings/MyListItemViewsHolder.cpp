/*
 * Looks up a row's views once and keeps them as references.
 */
#include "recordings/MyListItemViewsHolder.h"

#include "recordings/AudioPlayerView.h"

namespace recordings {

void MyListItemViewsHolder::CollectViews() {
    scene::SceneObject* r = root.Get();
    if (!r)
        return;
    audioPlayerView = scene::Ref<AudioPlayerView>(r->GetComponentInChildren<AudioPlayerView>(true));
    // A missing name object leaves RecordName empty instead of failing, so users must check it.
    scene::SceneObject* name = r->Find(kRecordNamePath);
    RecordName = scene::Ref<ui::Text>(name ? name->GetComponent<ui::Text>() : nullptr);
    ExportButton = scene::Ref<scene::SceneObject>(r->Find(kExportPath));
}

}  // namespace recordings

#pragma once
// The share, delete and export buttons of a records-list row. A row knows its record only by the
// name in its RecordName text. Registered as "RecordsListItemView".

#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Text.h"

namespace recordings {

class RecordsListController;

class RecordsListItemView : public scene::Component {
  public:
    scene::Ref<ui::Text> RecordName;
    // The screen; the adapter sets it on the rows it makes when the layout does not.
    scene::Ref<RecordsListController> recordsListController;

    void OnShareButton();
    void OnDeleteButton();
    void OnExportButton();

  private:
    RecordsListController* Controller();
};

}  // namespace recordings

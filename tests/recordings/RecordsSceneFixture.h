#pragma once
// The recordings screens in the real MainScene (tests/screens' fixture: content made by
// the test, the engine on a manual-driver mixer, virtual time), with a private data
// directory for the records, the shared player on the same mixer, and the analytics
// events the screens send.

#include <string>
#include <utility>
#include <vector>

#include "../screens/SessionFixture.h"
#include "Mp3Fixture.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/RecordSaveDialogController.h"
#include "recordings/RecordsListController.h"
#include "services/AnalyticsParameters.h"
#include "support/TempDir.h"
#include "ui/ScrollView.h"

namespace recordingstest {

class RecordsSceneFixture : public screenstest::SessionFixture {
  protected:
    // Opens MainScene on a small test kit ("Trap"), its launchpad shown.
    void OpenMainScene();

    // A record file written by the test, with its length key when `length` is set. Records
    // made one after another list newest first (encoding one takes longer than the file
    // system's clock step).
    std::string AddRecord(const std::string& name, double seconds = 2.0,
                          const char* length = nullptr, double toneHz = 440.0);
    // The recorder's output for the save dialog.
    void WriteTempRecord(double seconds = 2.0);

    recordings::RecordsListController* List() const;
    recordings::RecordSaveDialogController* SaveDialog() const;
    ui::ScrollView* ListView() const;
    void ShowScreen(const std::string& typeName);
    // Visible rows in list order: (record name, length text).
    std::vector<std::pair<std::string, std::string>> Rows() const;
    scene::SceneObject* Row(int index) const;
    // The object at `path` under the visible row of `index`.
    scene::SceneObject* InRow(int index, const std::string& path) const;
    void Click(scene::SceneObject* object);
    void Click(const std::string& path) { Click(Find(path)); }

    recordings::AudioPlayerService& Player() const {
        return recordings::AudioPlayerService::Instance();
    }
};

}  // namespace recordingstest

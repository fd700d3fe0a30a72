/*
 * Puts synthetic MP3s where the app looks for records and gives tests short ways to reach and
 * drive the recordings screens in the main scene. OpenMainScene has to come first, because the
 * lookups go by object paths inside the loaded MainScene. Row queries pass through ListView, so
 * they read what the scroll view currently shows and not the files on disk.
 */
#include "RecordsSceneFixture.h"

#include <cmath>

#include "os/Browser.h"
#include "os/ClipPlayer.h"
#include "os/DataDir.h"
#include "os/Share.h"
#include "recordings/RecordsListTools.h"
#include "screens/MainSceneController.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "ui/Button.h"
#include "ui/Text.h"

namespace recordingstest {

void RecordsSceneFixture::OpenMainScene() {
    AddLocalPreset("trap", "Trap", 120, screenstest::StandardGrid());
    Publish("trap");
    OpenMainSceneWith("trap");
}

std::string RecordsSceneFixture::AddRecord(const std::string& name, double seconds,
                                           const char* length, double toneHz) {
    const std::string path = recordings::RecordsListTools::GetAbsFilenameForRecord(name);
    WriteMp3(path, {seconds, 44100, 2, toneHz});
    // Without a length no length entry is stored here, and the record exists only as its file.
    if (length)
        recordings::RecordsListTools::SaveRecordLength(name, length);
    return path;
}

void RecordsSceneFixture::WriteTempRecord(double seconds) {
    // A swelling beat, so that its waveform shows a shape.
    WriteMp3(recordings::RecordsListTools::GetTempRecordAbsFilename(),
             {seconds, 44100, 2, 660, [](double t) {
                  // The first factor swells between 0.2 and 0.8, and the second keeps the first
                  // 0.15 s of each quarter second loud. At t = 0.2 the swell is about 0.48 and the
                  // beat factor 0.3, giving about 0.14.
                  return (0.2 + 0.6 * std::fabs(std::sin(t * 2.4))) *
                         (std::fmod(t, 0.25) < 0.15 ? 1.0 : 0.3);
              }});
}

recordings::RecordsListController* RecordsSceneFixture::List() const {
    return Get<recordings::RecordsListController>("MainScene/RecordsList");
}

recordings::RecordSaveDialogController* RecordsSceneFixture::SaveDialog() const {
    return Get<recordings::RecordSaveDialogController>("MainScene/RecordSaveDialog");
}

ui::ScrollView* RecordsSceneFixture::ListView() const {
    return Get<ui::ScrollView>("MainScene/RecordsList/List");
}

void RecordsSceneFixture::ShowScreen(const std::string& typeName) {
    Get<screens::MainSceneController>("MainScene")->ShowScreenNamed(typeName);
}

std::vector<std::pair<std::string, std::string>> RecordsSceneFixture::Rows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [index, row] : ListView()->VisibleRows()) {
        auto text = [row](const char* path) {
            scene::SceneObject* o = row->Find(path);
            // A row without the object yields "?", so a comparison fails readably instead of
            // crashing.
            return o ? o->GetComponent<ui::Text>()->GetText() : std::string("?");
        };
        rows.emplace_back(text("Content/Top/RecordName"), text("Content/Player/Length"));
    }
    return rows;
}

scene::SceneObject* RecordsSceneFixture::Row(int index) const {
    return ListView()->RowFor(index);
}

scene::SceneObject* RecordsSceneFixture::InRow(int index, const std::string& path) const {
    scene::SceneObject* row = Row(index);
    return row ? row->Find(path) : nullptr;
}

void RecordsSceneFixture::Click(scene::SceneObject* object) {
    // A failed ASSERT here returns from Click only, and the calling test carries on.
    ASSERT_NE(object, nullptr);
    auto* button = object->GetComponent<ui::Button>();
    ASSERT_NE(button, nullptr) << object->Name();
    button->Click();
}

}  // namespace recordingstest

#pragma once
// The Preferences screen of the main scene, opened from the settings panel: the audio
// output's buffer size as a choice of the offered sizes (each with the output latency it
// gives), the underruns so far, and room for the options to come. A choice applies at once
// (the output reopens; the scene and its voices play on) and is stored for the next start.
// A size fixed on the command line shows as such, and the choice is disabled.

#include <cstdint>
#include <vector>

#include "scene/Color.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Button.h"
#include "ui/Text.h"

namespace screens {

class PreferencesController : public scene::Component {
  public:
    // The key/value store's entry the app reads for the buffer at start-up.
    static constexpr const char* kBufferFramesKey = "audio_buffer_frames";

    // Segment i offers AudioOutputControl::bufferSizes[i]; its object holds the Image
    // painted for the selection and the Texts "Frames" and "Latency".
    std::vector<scene::Ref<ui::Button>> BufferChoices;
    scene::Ref<ui::Text> BufferSummary;
    scene::Ref<ui::Text> UnderrunsText;
    // Shown only when the command line fixed the size for this run.
    scene::Ref<ui::Text> FixedNote;
    scene::Color selectedColor;
    scene::Color normalColor;
    scene::Color disabledSelectedColor;
    scene::Color selectedTextColor;
    scene::Color normalTextColor;
    scene::Color disabledTextColor;

    // Applies and stores the size of segment `index`; nothing while the choice is disabled.
    void ChooseBufferSize(int index);
    // Back to the launchpad screen.
    void OnXBtnClick();

    // Whether the buffer can be chosen here (an output is installed and not fixed).
    bool CanChoose() const;

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void Paint();
    void ShowUnderruns(uint64_t underruns);

    int _paintedFrames = -1;
    uint64_t _shownUnderruns = 0;
};

}  // namespace screens

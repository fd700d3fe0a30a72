/*
 * Steps virtual time for the tests, running the main loop before the scene update in each frame.
 */
#include "UiTestSupport.h"

#include "core/MainLoop.h"

namespace uitest {

void UiTest::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        core::MainLoop::RunFrame();
        scene::SceneManager::Instance().UpdateAll();
    }
}

}  // namespace uitest

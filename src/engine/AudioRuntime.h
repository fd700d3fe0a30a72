#pragma once
// The process's one mixing system, handed to the sound engine by the app (or by a test,
// which passes a manual-driver system).

namespace mixer {
class System;
}

namespace engine {

class AudioRuntime {
  public:
    static void SetSystem(mixer::System* system);
    // The system set by the app; throws if none was set.
    static mixer::System* GetSystem();
    static bool HasSystem();
};

}  // namespace engine

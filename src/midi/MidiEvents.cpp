/*
 * Keeps the subscribers and the last status in one object built on first use, which also registers
 * the test reset; every accessor goes through it.
 */
#include "midi/MidiEvents.h"

#include "core/TestResets.h"

namespace midi {

namespace {

struct State {
    core::Event<const MidiMessage&> received;
    core::Event<> statusChanged;
    MidiStatus status;
};

State& S() {
    static State* s = [] {
        core::TestResets::Add([] { MidiEvents::ResetForTests(); });
        return new State();  // never destroyed (a port may close during shutdown)
    }();
    return *s;
}

}  // namespace

core::Event<const MidiMessage&>& MidiEvents::Received() {
    return S().received;
}

core::Event<>& MidiEvents::StatusChanged() {
    return S().statusChanged;
}

const MidiStatus& MidiEvents::Status() {
    return S().status;
}

void MidiEvents::SetStatus(MidiStatus status) {
    // Stored before the raise, so that a subscriber reading Status() gets the new value.
    S().status = std::move(status);
    S().statusChanged.Raise();
}

void MidiEvents::ResetForTests() {
    S().received.Clear();
    S().statusChanged.Clear();
    S().status = MidiStatus{};
}

}  // namespace midi

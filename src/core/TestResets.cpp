#include "core/TestResets.h"

#include <vector>

namespace core {
namespace {

std::vector<std::function<void()>>& Resets() {
    static auto* resets = new std::vector<std::function<void()>>();
    return *resets;
}

}  // namespace

void TestResets::Add(std::function<void()> reset) {
    Resets().push_back(std::move(reset));
}

void TestResets::RunAll() {
    // A reset may touch state that registers a reset of its own on first use.
    for (size_t i = 0; i < Resets().size(); ++i) {
        auto reset = Resets()[i];
        reset();
    }
}

}  // namespace core

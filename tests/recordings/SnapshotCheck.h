#pragma once
// Draws the loaded scenes as the headless app does (offscreen renderer, 540 x 960, the
// app's builtin icons) and compares the picture with a reference PNG under
// tests/e2e/reference/ (the comparison of snapshot_compare). LOOPGRID_UPDATE_SNAPSHOTS=1
// writes the references instead; on a mismatch the snapshot and a diff image are left in
// <build>/tests/recordings/out/.

#include <memory>
#include <string>

namespace recordingstest {

class SnapshotCheck {
  public:
    SnapshotCheck();
    ~SnapshotCheck();
    SnapshotCheck(const SnapshotCheck&) = delete;
    SnapshotCheck& operator=(const SnapshotCheck&) = delete;

    // "" when the frame matches `reference` (a path below tests/e2e/reference/), else why.
    std::string Compare(const std::string& reference);

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace recordingstest

#pragma once
// A download that failed, and whether asking again later may help (no connection, a
// time-out, a stall, a cut transfer, a 5xx) or not (404, a body over the catalogued size,
// a bad address, a cancelled transfer). The loader retries only the first kind.

#include <string>

#include "content/ContentError.h"

namespace content {

class DownloadError : public ContentError {
  public:
    DownloadError(const std::string& what, bool transient, bool cancelled = false)
        : ContentError(what), _transient(transient), _cancelled(cancelled) {}
    bool IsTransient() const { return _transient; }
    // Stopped by our side (the loader went away, or nobody wants the asset any more).
    bool IsCancelled() const { return _cancelled; }

  private:
    bool _transient;
    bool _cancelled;
};

}  // namespace content

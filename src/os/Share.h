#pragma once
// Hands one file to the desktop's share path with a subject and a text: the mail client
// through `xdg-email --subject S --body T --attach FILE`, started with an argument vector
// and never through a shell; where that tool is missing, the file's folder is opened with
// the browser launcher instead. In headless mode nothing is launched: the request is
// logged and recorded for tests to read.

#include <string>
#include <vector>

namespace os {

class Share {
  public:
    struct Request {
        std::string file;
        std::string subject;
        std::string text;
    };

    // True when the request was handed to a launcher (or recorded when headless).
    static bool ShareFile(const std::string& file, const std::string& subject,
                          const std::string& text);

    // Headless follows os::Browser's headless mode.
    static std::vector<Request> SharedRequests();
    static void ClearSharedRequests();
    // The share tool, looked up on PATH when it has no slash ("xdg-email").
    static void SetTool(const std::string& program);
};

}  // namespace os

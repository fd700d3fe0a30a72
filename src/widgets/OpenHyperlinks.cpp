#include "widgets/OpenHyperlinks.h"

#include <cmath>
#include <regex>

#include "core/Log.h"
#include "os/Browser.h"

namespace widgets {

namespace {

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(what, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + what.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

int Channel(float v) {
    const long c = std::lround(static_cast<double>(v) * 255.0);
    return static_cast<int>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

}  // namespace

void OpenHyperlinks::Awake() {
    pText = scene::Ref<ui::Text>(GetComponent<ui::Text>());
    pCanvas = scene::Ref<scene::SceneObject>(Object()->Root());
    pCamera = nullptr;
}

std::string OpenHyperlinks::LinkColorTag() const {
    static const char* kHex = "0123456789ABCDEF";
    std::string tag = "<#";
    for (float ch : {LinkColor.r, LinkColor.g, LinkColor.b}) {
        const int c = Channel(ch);
        tag += kHex[c >> 4];
        tag += kHex[c & 15];
    }
    tag += ">";
    return tag;
}

void OpenHyperlinks::ColorLinks() {
    ui::Text* text = pText.Get();
    if (!text)
        return;
    // [\s\S] lets the match run across line breaks.
    static const std::regex kLink("<link=([\\s\\S]*?)>([\\s\\S]*?)</link>", std::regex::icase);
    const std::string snapshot = text->GetText();
    const std::string tag = LinkColorTag();
    for (auto it = std::sregex_iterator(snapshot.begin(), snapshot.end(), kLink);
         it != std::sregex_iterator(); ++it) {
        const std::string match = it->str();
        if (match.find("</color>") != std::string::npos)
            continue;  // already coloured
        const size_t gt = match.find('>');
        const size_t lt = match.find('<', gt + 1);
        const std::string label = match.substr(gt + 1, lt - gt - 1);
        // An empty label (e.g. markup right after the link tag) would match everywhere.
        if (label.empty())
            continue;
        text->SetText(ReplaceAll(text->GetText(), label, tag + label + "</color>"));
    }
}

bool OpenHyperlinks::OnPointerClick(const scene::PointerEvent& e) {
    ui::Text* text = pText.Get();
    if (!text)
        return false;
    const auto link = text->FindLinkAt(e.position);
    if (!link)
        return true;
    if (OnClick.AuthoredEntries().empty()) {
        if (!os::Browser::Open(*link))
            core::Log::Warning("link not opened: " + *link);
    } else {
        OnClick.Invoke();
    }
    return true;
}

}  // namespace widgets

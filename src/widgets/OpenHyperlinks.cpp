#include "widgets/OpenHyperlinks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "os/Browser.h"

namespace widgets {

namespace {

constexpr std::string_view kCloseColor = "</color>";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The first position at or after `from` where `needle` (lower case) starts, ignoring case.
size_t IFind(std::string_view text, std::string_view needle, size_t from) {
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Lower(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

struct LinkMatch {
    size_t begin, end;            // the whole <link=...>...</link>
    size_t labelBegin, labelEnd;  // after the first '>', up to the next '<'
};

// The links of the text, in order: what "<link=(.*?)>(.*?)</link>" finds ignoring case and
// across line breaks (the first '>' after "<link=", then the first "</link>" after it),
// found in one forward scan.
std::vector<LinkMatch> FindLinks(std::string_view text) {
    std::vector<LinkMatch> links;
    size_t from = 0;
    for (;;) {
        const size_t open = IFind(text, "<link=", from);
        if (open == std::string_view::npos)
            break;
        const size_t gt = text.find('>', open + 6);
        if (gt == std::string_view::npos)
            break;
        const size_t close = IFind(text, "</link>", gt + 1);
        if (close == std::string_view::npos)
            break;                                 // no later "<link=" can be closed either
        const size_t lt = text.find('<', gt + 1);  // at the latest the one of "</link>"
        links.push_back({open, close + 7, gt + 1, lt});
        from = close + 7;
    }
    return links;
}

// Finds, for every position of a text, the longest of a set of labels that starts there:
// an Aho-Corasick automaton over the reversed labels, run over the text backwards, so the
// work is linear in the text and the labels whatever they hold.
class LabelMatcher {
  public:
    explicit LabelMatcher(const std::vector<std::string_view>& labels) {
        _nodes.emplace_back();
        for (std::string_view label : labels) {
            uint32_t node = 0;
            for (size_t i = label.size(); i-- > 0;) {
                const auto c = static_cast<unsigned char>(label[i]);
                uint32_t next = Child(node, c);
                if (next == kNone) {
                    next = static_cast<uint32_t>(_nodes.size());
                    _nodes.emplace_back();
                    _nodes.back().depth = _nodes[node].depth + 1;
                    auto& children = _nodes[node].next;
                    children.insert(std::lower_bound(children.begin(), children.end(),
                                                     std::make_pair(c, uint32_t{0})),
                                    {c, next});
                }
                node = next;
            }
            _nodes[node].best = _nodes[node].depth;
        }
        // Failure links and, per node, the longest label that ends its string, breadth first.
        std::vector<uint32_t> queue;
        for (const auto& [c, child] : _nodes[0].next)
            queue.push_back(child);
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t node = queue[q];
            for (const auto& [c, child] : _nodes[node].next) {
                uint32_t fail = _nodes[node].fail;
                while (fail != 0 && Child(fail, c) == kNone)
                    fail = _nodes[fail].fail;
                const uint32_t target = Child(fail, c);
                _nodes[child].fail = (target != kNone && target != child) ? target : 0;
                if (_nodes[child].best == 0)
                    _nodes[child].best = _nodes[_nodes[child].fail].best;
                queue.push_back(child);
            }
        }
    }

    // longest[i]: the length of the longest label that starts at segment[i] and ends within
    // the segment, 0 for none.
    void LongestAt(std::string_view segment, std::vector<uint32_t>& longest) const {
        longest.assign(segment.size(), 0);
        uint32_t state = 0;
        for (size_t i = segment.size(); i-- > 0;) {
            const auto c = static_cast<unsigned char>(segment[i]);
            while (state != 0 && Child(state, c) == kNone)
                state = _nodes[state].fail;
            const uint32_t next = Child(state, c);
            state = next == kNone ? 0 : next;
            longest[i] = _nodes[state].best;
        }
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Node {
        std::vector<std::pair<unsigned char, uint32_t>> next;  // sorted by character
        uint32_t fail = 0;
        uint32_t depth = 0;
        uint32_t best = 0;
    };

    uint32_t Child(uint32_t node, unsigned char c) const {
        const auto& children = _nodes[node].next;
        auto it =
            std::lower_bound(children.begin(), children.end(), std::make_pair(c, uint32_t{0}));
        return it != children.end() && it->first == c ? it->second : kNone;
    }

    std::vector<Node> _nodes;
};

// The text with every occurrence of a label in its plain text wrapped in the colour tag.
// Markup (anything from '<' to the next '>' with no '<' between, as the text engine reads
// tags) is copied unchanged, so link addresses and tags never change. Where occurrences
// overlap, the one that starts first wins, then the longest.
std::string ColourLabels(std::string_view text, const LabelMatcher& matcher,
                         const std::string& colorTag) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::vector<uint32_t> longest;
    auto plain = [&](std::string_view segment) {
        matcher.LongestAt(segment, longest);
        size_t copied = 0;
        for (size_t i = 0; i < segment.size();) {
            const uint32_t n = longest[i];
            if (n == 0) {
                ++i;
                continue;
            }
            out.append(segment.substr(copied, i - copied));
            out += colorTag;
            out.append(segment.substr(i, n));
            out += kCloseColor;
            i += n;
            copied = i;
        }
        out.append(segment.substr(copied));
    };
    size_t plainStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && text[j] != '>' && text[j] != '<')
            ++j;
        if (j == text.size())
            break;  // no tag closes: the rest is plain text
        if (text[j] == '<') {
            i = j;  // the first '<' was plain text
            continue;
        }
        plain(text.substr(plainStart, i - plainStart));
        out.append(text.substr(i, j + 1 - i));
        i = plainStart = j + 1;
    }
    plain(text.substr(plainStart));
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
    const std::string snapshot = text->GetText();
    // The labels of the links not coloured yet, each once.
    std::vector<std::string_view> labels;
    std::unordered_set<std::string_view> seen;
    for (const LinkMatch& link : FindLinks(snapshot)) {
        const std::string_view match =
            std::string_view(snapshot).substr(link.begin, link.end - link.begin);
        if (match.find(kCloseColor) != std::string_view::npos)
            continue;  // already coloured
        const std::string_view label =
            std::string_view(snapshot).substr(link.labelBegin, link.labelEnd - link.labelBegin);
        // An empty label (e.g. markup right after the link tag) would match everywhere.
        if (label.empty() || !seen.insert(label).second)
            continue;
        labels.push_back(label);
    }
    if (labels.empty())
        return;
    // All labels in one pass over the text, instead of one pass (and one re-layout) per link.
    text->SetText(ColourLabels(snapshot, LabelMatcher(labels), LinkColorTag()));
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

// Hierarchy: component searches in hierarchy order with and without inactive objects,
// path lookups, parents, and sibling moves.

#include <gmock/gmock.h>

#include "SceneTestSupport.h"

using scene::SceneObject;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace scenetest {
namespace {

using Hierarchy = SceneTest;

// Checks the scene tree: which components a search finds and in what order, how paths resolve, and
// how objects change parent or place among their siblings. The search and path tests build the
// same SearchTree, whose inactive branches separate the two search modes. Labels turns found
// probes into strings, using the object's name when a probe has no label of its own, so a whole
// result can be compared in order. The sibling tests build their own small trees and read the
// order back from the children.
std::vector<std::string> Labels(const std::vector<Probe*>& probes) {
    std::vector<std::string> out;
    for (auto* p : probes)
        out.push_back(p->label.empty() ? p->Name() : p->label);
    return out;
}

// Root -> [P1 -> [P1a, P1b(inactive) -> [P1b1]], P2(inactive) -> [P2a], P3]; each object a Probe,
// P3 carries an OtherProbe (a Probe subtype) too.
struct SearchTree {
    // Not freed by SearchTree: an object created without a parent becomes a root of the active
    // scene.
    SceneObject* root;
    SearchTree() {
        root = SceneObject::Create("Root");
        auto* p1 = SceneObject::Create("P1", root);
        SceneObject::Create("P1a", p1);
        auto* p1b = SceneObject::Create("P1b", p1);
        SceneObject::Create("P1b1", p1b);
        auto* p2 = SceneObject::Create("P2", root);
        SceneObject::Create("P2a", p2);
        auto* p3 = SceneObject::Create("P3", root);
        // Find goes one level at a time, so nested objects are looked up from their direct parent.
        // Probes are added while the whole tree is still active; the two branches are switched off
        // afterwards.
        for (auto* o : {root, p1, p1->Find("P1a"), p1b, p1b->Find("P1b1"), p2, p2->Find("P2a"), p3})
            o->AddComponent<Probe>();
        // Needs a label, because by name alone both probes on P3 would read "P3". Added after the
        // plain Probe, so it comes second in the expected lists.
        p3->AddComponent<OtherProbe>()->label = "P3other";
        // Only P1b and P2 are switched off themselves; P1b1 and P2a become inactive through their
        // parents.
        p1b->SetActive(false);
        p2->SetActive(false);
    }
};

TEST_F(Hierarchy, SearchesWalkDepthFirstInHierarchyOrder) {
    SearchTree t;
    struct Case {
        const char* from;
        bool includeInactive;
        std::vector<std::string> expected;
    };
    // An inactive object hides its whole branch from a search without inactive ones: P1b1 and P2a
    // are missing there although neither was switched off itself. The starting object gets no
    // exception, so P2 with false gives an empty list.
    const Case cases[] = {
        {"", true, {"Root", "P1", "P1a", "P1b", "P1b1", "P2", "P2a", "P3", "P3other"}},
        {"", false, {"Root", "P1", "P1a", "P3", "P3other"}},
        {"P1", true, {"P1", "P1a", "P1b", "P1b1"}},
        {"P1", false, {"P1", "P1a"}},
        {"P2", false, {}},
        {"P2", true, {"P2", "P2a"}},
    };
    for (const auto& c : cases) {
        SceneObject* from = t.root->Find(c.from);
        ASSERT_NE(from, nullptr) << c.from;
        EXPECT_THAT(Labels(from->GetComponentsInChildren<Probe>(c.includeInactive)),
                    ElementsAreArray(c.expected))
            << "from '" << c.from << "' includeInactive=" << c.includeInactive;
    }
}

TEST_F(Hierarchy, SubtypesMatchAndFirstFindsAreInOrder) {
    SearchTree t;
    auto others = t.root->GetComponentsInChildren<OtherProbe>(true);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]->label, "P3other");
    // Both the Probe and the OtherProbe on P3 match, since a search for a type also takes its
    // subtypes.
    EXPECT_EQ(t.root->Find("P3")->GetComponents<Probe>().size(), 2u);
    EXPECT_EQ(t.root->Find("P2")->GetComponentInChildren<Probe>(false), nullptr);
    EXPECT_EQ(t.root->Find("P2")->GetComponentInChildren<Probe>(true)->Name(), "P2");
    EXPECT_EQ(t.root->GetComponentInChildren<OtherProbe>()->label, "P3other");
    EXPECT_EQ(t.root->GetComponent<Widget>(), nullptr);
}

TEST_F(Hierarchy, ParentSearchesStartAtTheObjectItself) {
    SearchTree t;
    ASSERT_EQ(t.root->Find("P1b"), nullptr);  // paths go one level at a time
    SceneObject* deep = t.root->Find("P1/P1b/P1b1");
    ASSERT_NE(deep, nullptr);
    // Parent searches run from the object upwards, nearest first.
    EXPECT_THAT(Labels(deep->GetComponentsInParent<Probe>(true)),
                ElementsAre("P1b1", "P1b", "P1", "Root"));
    // P1b1 is skipped because its parent P1b is inactive, yet the search does not stop there: it
    // climbs on to P1 and Root.
    EXPECT_THAT(Labels(deep->GetComponentsInParent<Probe>(false)), ElementsAre("P1", "Root"));
    EXPECT_EQ(deep->GetComponentInParent<Probe>(true)->Name(), "P1b1");
    EXPECT_EQ(deep->GetComponentInParent<Probe>(false)->Name(), "P1");
}

TEST_F(Hierarchy, PathLookupsAndPaths) {
    SearchTree t;
    struct Case {
        const char* path;
        const char* found;  // null: nothing
    };
    // An empty path gives the starting object, a trailing slash changes nothing, and a deeper name
    // such as P1b1 is not found without its parents.
    const Case cases[] = {{"", "Root"},      {"P1", "P1"},         {"P1/P1b/P1b1", "P1b1"},
                          {"P2/P2a", "P2a"}, {"P1/Nope", nullptr}, {"P1b1", nullptr},
                          {"P1/P1a/", "P1a"}};
    for (const auto& c : cases) {
        SceneObject* o = t.root->Find(c.path);
        if (!c.found) {
            EXPECT_EQ(o, nullptr) << c.path;
        } else {
            EXPECT_TRUE(o && o->Name() == c.found) << c.path;
        }
    }
    SceneObject* deep = t.root->Find("P1/P1b/P1b1");
    // With no argument the path starts with the root's own name, the form FindObject takes;
    // relative to an ancestor, that ancestor's name is left out.
    EXPECT_EQ(deep->PathFrom(), "Root/P1/P1b/P1b1");
    EXPECT_EQ(deep->PathFrom(t.root), "P1/P1b/P1b1");
    EXPECT_EQ(Scenes().FindObject("Root/P1/P1b/P1b1"), deep);
    // Holds at any depth, here three levels down, and only in the one direction.
    EXPECT_TRUE(deep->IsChildOf(t.root));
    EXPECT_FALSE(t.root->IsChildOf(deep));
}

TEST_F(Hierarchy, SetParentRefusesCycles) {
    auto* a = SceneObject::Create("A");
    auto* b = SceneObject::Create("B", a);
    // B is already below A, so this would close a ring that upward walks could never leave.
    EXPECT_THROW(a->SetParent(b), std::invalid_argument);
    EXPECT_THROW(a->SetParent(a), std::invalid_argument);
    // The refused calls must leave the tree as it was.
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(a->Parent(), nullptr);
}

TEST_F(Hierarchy, SiblingMovesShiftTheOthers) {
    struct Case {
        int from;
        int to;
        const char* expected;
    };
    // The target is the index after the move: taking A out of ABCDE leaves BCDE, and putting it in
    // at 2 gives BCADE. Targets out of range go to the nearest end, so 99 puts C last and -5 puts
    // D first.
    const Case cases[] = {
        {0, 2, "BCADE"}, {4, 0, "EABCD"}, {1, 1, "ABCDE"}, {2, 99, "ABDEC"}, {3, -5, "DABCE"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty scene, so pointers from the case before must not be used
        // after this.
        Scenes().ResetForTests();
        auto* parent = SceneObject::Create("P");
        for (const char* n : {"A", "B", "C", "D", "E"})
            SceneObject::Create(n, parent);
        parent->Child(c.from)->SetSiblingIndex(c.to);
        std::string order;
        for (auto* ch : parent->Children())
            order += ch->Name();
        EXPECT_EQ(order, c.expected) << c.from << " -> " << c.to;
        // Each child's own index must agree with its place in the parent's list after the shift.
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            EXPECT_EQ(parent->Child(i)->GetSiblingIndex(), static_cast<int>(i));
    }
}

TEST_F(Hierarchy, RootsMoveAmongTheScenesRoots) {
    auto* a = SceneObject::Create("A");
    SceneObject::Create("B");
    a->SetAsLastSibling();
    EXPECT_EQ(Scenes().ActiveScene().Root(0)->Name(), "B");
    EXPECT_EQ(a->GetSiblingIndex(), 1);
}

// The pad grid's authoring sort: 48 sound pads, then "FxPad", "FxPad (1)" .. "FxPad (15)".
// Each effect pad goes to the end, then to 8 * (n / 2) + 5 + 2 * (n % 2).
TEST_F(Hierarchy, EffectPadSortPlacesEveryEffectPadInItsCell) {
    auto* grid = SceneObject::Create("Grid");
    for (int i = 0; i < 48; ++i)
        SceneObject::Create("Pad " + std::to_string(i), grid);
    std::vector<SceneObject*> fx;
    for (int n = 0; n < 16; ++n)
        fx.push_back(
            SceneObject::Create(n == 0 ? "FxPad" : "FxPad (" + std::to_string(n) + ")", grid));
    // Start from a scrambled order so the moves matter.
    for (int n = 0; n < 16; ++n)
        fx[n]->SetSiblingIndex(n * 3);
    // Gathers the effect pads behind the sound pads in order of n, so pad n stands at 48 + n
    // before the next loop.
    for (auto* p : fx)
        p->SetAsLastSibling();
    for (auto* p : fx) {
        int n = -1;
        // "FxPad (" is seven characters long, and stoi stops at the closing bracket: "FxPad (12)"
        // leaves "12)", which reads as 12.
        if (p->Name() == "FxPad")
            n = 0;
        else
            n = std::stoi(p->Name().substr(7));
        // For n = 3 this is 8 * 1 + 5 + 2 = 15. Targets rise with n, and no pad starts before its
        // target, so each move shifts only pads behind those already placed. Another order could
        // push placed pads out of their cells.
        p->SetSiblingIndex(8 * (n / 2) + 5 + 2 * (n % 2));
    }
    const int expected[] = {5, 7, 13, 15, 21, 23, 29, 31, 37, 39, 45, 47, 53, 55, 61, 63};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(fx[n]->GetSiblingIndex(), expected[n]) << fx[n]->Name();
    // The sound pads must fill the remaining 48 places in their old order.
    int nextSound = 0;
    for (size_t i = 0; i < grid->ChildCount(); ++i) {
        const std::string& name = grid->Child(i)->Name();
        // The match has to be at the start, because "FxPad (1)" contains "Pad " as well.
        if (name.rfind("Pad ", 0) == 0) {
            EXPECT_EQ(name, "Pad " + std::to_string(nextSound++)) << "index " << i;
        }
    }
    // Catches sound pads that were lost or never matched, which the loop alone would let pass.
    EXPECT_EQ(nextSound, 48);
}

}  // namespace
}  // namespace scenetest

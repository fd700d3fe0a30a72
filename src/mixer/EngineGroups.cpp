// Groups of the main thread's side: the tree of groups, their volume and pitch, their
// chains of units, the output group and release.

#include "mixer/Engine.h"

#include <algorithm>
#include <cmath>

#include "mixer/Dsp.h"
#include "mixer/DspFactory.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"

namespace mixer {

// Takes a released slot before growing _groups, then builds the group with its own volume unit and
// returns its index. A parent of -1 makes a root. The slot's generation is left alone, since
// GroupRelease already advanced it and that tells new handles from old ones.
int Engine::NewGroup(const std::string& name, int parent) {
    int i;
    if (!_freeGroups.empty()) {
        i = _freeGroups.back();
        _freeGroups.pop_back();
    } else {
        i = static_cast<int>(_groups.size());
        _groups.emplace_back();
    }
    // The unit is made first because NewUnitSlot may grow _units; the reference f into that
    // container is taken only afterwards.
    const int fader = NewUnitSlot(UnitType::Volume, DspFactory::Create(UnitType::Volume));
    GroupRec& g = _groups[static_cast<size_t>(i)];
    g.alive = true;
    g.name = name;
    g.node = std::make_unique<GroupNode>(_settings.blockFrames);
    g.parent = -1;
    g.children.clear();
    g.volume = g.pitch = 1.0f;
    g.fader = fader;
    g.side = false;
    // The volume unit counts as an ordinary chain entry, so a new group reports one unit, at
    // position 0, and other units can go before or after it.
    g.chain.assign(1, fader);
    UnitRec& f = _units[static_cast<size_t>(fader)];
    f.fader = true;
    f.group = i;
    // The node is not known to the mixer yet, so its chain is set directly.
    g.node->chain[0] = f.dsp.get();
    g.node->numUnits = 1;
    // The link is kept on both ends, as parent index and as child entry, and the mixer gets the
    // matching attach. For a root nothing is sent here, so the caller has to announce the node
    // itself, as CreateSideOutputGroup does.
    if (parent >= 0) {
        g.parent = parent;
        _groups[static_cast<size_t>(parent)].children.push_back(i);
        Command c;
        c.type = CommandType::GroupAttach;
        c.group = g.node.get();
        c.group2 = _groups[static_cast<size_t>(parent)].node.get();
        Send(c);
    }
    return i;
}

// A new group starts under whichever group is the output at that moment. A null name becomes an
// empty one.
Result Engine::CreateGroup(const char* name, Group* group) {
    if (group)
        *group = Group();
    if (!group)
        return Result::InvalidParam;
    *group = GroupHandle(NewGroup(name ? name : "", _output));
    return Result::Ok;
}

// Builds a root that is heard beside the output group instead of through it. NewGroup sends
// nothing for a root, so SideOutputAdd is the command that makes the node known to the mixer.
Result Engine::CreateSideOutputGroup(const char* name, Group* group) {
    if (group)
        *group = Group();
    if (!group)
        return Result::InvalidParam;
    const int index = NewGroup(name ? name : "", -1);
    GroupRec& g = _groups[static_cast<size_t>(index)];
    // This flag later keeps the group from being put under a parent or chosen as the output group.
    g.side = true;
    Command c;
    c.type = CommandType::SideOutputAdd;
    c.group = g.node.get();
    Send(c);
    *group = GroupHandle(index);
    return Result::Ok;
}

Group Engine::MasterGroup() const {
    return GroupHandle(_master);
}
Group Engine::OutputGroup() const {
    return GroupHandle(_output);
}

// The output group has to be a root, so a group that still has a parent is detached on both sides
// before it is named as output. The former output group is neither released nor attached anywhere
// here.
Result Engine::SetOutputGroup(Group group) {
    GroupRec* g = LiveGroup(group);
    if (!g)
        return Result::InvalidHandle;
    if (g->side)
        return Result::InvalidParam;  // it is already heard, beside the output group
    const int index = static_cast<int>(group._index);
    if (g->parent >= 0) {
        auto& siblings = _groups[static_cast<size_t>(g->parent)].children;
        std::erase(siblings, index);
        g->parent = -1;
        Command c;
        // group2 is not set, which stands for no parent; GroupRelease sends a null parent node for
        // the same purpose.
        c.type = CommandType::GroupAttach;
        c.group = g->node.get();
        Send(c);
    }
    _output = index;
    Command c;
    c.type = CommandType::SetOutput;
    c.group = g->node.get();
    Send(c);
    return Result::Ok;
}

bool Engine::GroupValid(const Group& g) const {
    return LiveGroup(g) != nullptr;
}

// Volume has no command of its own: it is parameter 0 of the group's fader. UnitSetParameter
// clamps the value and copies it back to the record, so GroupGetVolume can return something other
// than what was passed in. An infinite value is refused here, though UnitSetParameter alone would
// clamp it.
Result Engine::GroupSetVolume(const Group& g, float volume) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(volume) || volume < 0.0f)
        return Result::InvalidParam;
    return UnitSetParameter(UnitHandle(r->fader), 0, volume);
}

Result Engine::GroupGetVolume(const Group& g, float* volume) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (volume)
        *volume = r->volume;
    return Result::Ok;
}

// Pitch belongs to the node, not to a unit, so it is stored and sent as given, without clamping.
// Zero is refused along with negative and non-finite values.
Result Engine::GroupSetPitch(const Group& g, float pitch) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(pitch) || pitch <= 0.0f)
        return Result::InvalidParam;
    r->pitch = pitch;
    Command c;
    c.type = CommandType::GroupPitch;
    c.group = r->node.get();
    c.value = pitch;
    Send(c);
    return Result::Ok;
}

Result Engine::GroupGetPitch(const Group& g, float* pitch) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (pitch)
        *pitch = r->pitch;
    return Result::Ok;
}

// Moves child under g together with everything below it. The output group and side groups must
// remain roots and are refused.
Result Engine::GroupAddGroup(const Group& g, const Group& child) {
    GroupRec* parent = LiveGroup(g);
    GroupRec* c = LiveGroup(child);
    if (!parent || !c)
        return Result::InvalidHandle;
    const int pi = static_cast<int>(g._index), ci = static_cast<int>(child._index);
    if (pi == ci || ci == _output || c->side)
        return Result::InvalidParam;
    // Walks from the new parent up to its root. With 0 above 1 above 2, putting 0 under 2 visits
    // 2, 1 and then 0, which is the child itself, so the move is refused.
    for (int a = pi; a >= 0; a = _groups[static_cast<size_t>(a)].parent)
        if (a == ci)
            return Result::InvalidParam;  // would make a cycle
    if (c->parent == pi)
        return Result::Ok;
    // The child leaves its old parent's list first, so it is never listed under two parents. The
    // mixer gets a single attach for the whole move, with no separate detach.
    if (c->parent >= 0)
        std::erase(_groups[static_cast<size_t>(c->parent)].children, ci);
    c->parent = pi;
    parent->children.push_back(ci);
    Command cmd;
    cmd.type = CommandType::GroupAttach;
    cmd.group = c->node.get();
    cmd.group2 = parent->node.get();
    Send(cmd);
    return Result::Ok;
}

// Positions count the whole chain, fader included. The position is checked even when unit is null.
Result Engine::GroupGetUnit(const Group& g, int position, Unit* unit) const {
    if (unit)
        *unit = Unit();
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (position < 0 || position >= static_cast<int>(r->chain.size()))
        return Result::InvalidParam;
    if (unit)
        *unit = UnitHandle(r->chain[static_cast<size_t>(position)]);
    return Result::Ok;
}

Result Engine::GroupAddUnit(const Group& g, int position, const Unit& unit) {
    GroupRec* r = LiveGroup(g);
    UnitRec* u = LiveUnit(unit);
    if (!r || !u)
        return Result::InvalidHandle;
    // A unit can be in one chain at a time and must be removed from its group before it joins
    // another; this also turns away faders, which already have a group. A position equal to the
    // chain size appends: with only the fader present, 0 puts the unit before it and 1 after it.
    if (u->group >= 0 || position < 0 || position > static_cast<int>(r->chain.size()))
        return Result::InvalidParam;
    // The fader takes up one of the kMaxUnits places.
    if (static_cast<int>(r->chain.size()) >= GroupNode::kMaxUnits)
        return Result::Failed;
    r->chain.insert(r->chain.begin() + position, static_cast<int>(unit._index));
    u->group = static_cast<int>(g._index);
    Command c;
    c.type = CommandType::ChainInsert;
    c.group = r->node.get();
    c.dsp = u->dsp.get();
    // The mixer is told the same position, so both chains keep the same order.
    c.index = position;
    Send(c);
    return Result::Ok;
}

// Takes the unit out of the chain but keeps it alive, so it can be added again or released. The
// fader stays for as long as its group does.
Result Engine::GroupRemoveUnit(const Group& g, const Unit& unit) {
    GroupRec* r = LiveGroup(g);
    UnitRec* u = LiveUnit(unit);
    if (!r || !u)
        return Result::InvalidHandle;
    if (u->group != static_cast<int>(g._index) || u->fader)
        return Result::InvalidParam;
    std::erase(r->chain, static_cast<int>(unit._index));
    u->group = -1;
    Command c;
    c.type = CommandType::ChainRemove;
    c.group = r->node.get();
    c.dsp = u->dsp.get();
    Send(c);
    return Result::Ok;
}

Result Engine::GroupNumUnits(const Group& g, int* count) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (count)
        *count = static_cast<int>(r->chain.size());
    return Result::Ok;
}

Result Engine::GroupName(const Group& g, const char** name) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    // Lends the record's own string. Copy it to keep it, because the slot can be given to a group
    // with another name.
    if (name)
        *name = r->name.c_str();
    return Result::Ok;
}

// A root gives Ok with an empty handle, so an empty parent alone does not mean failure.
Result Engine::GroupParent(const Group& g, Group* parent) const {
    if (parent)
        *parent = Group();
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (parent && r->parent >= 0)
        *parent = GroupHandle(r->parent);
    return Result::Ok;
}

// Takes the group out of the tree while its children and added units live on. The master and
// output groups cannot be released. The mixer is told of every change before the node is handed to
// Retire.
Result Engine::GroupRelease(const Group& g) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    const int index = static_cast<int>(g._index);
    if (index == _master || index == _output)
        return Result::InvalidParam;
    // Its voices end with the group (the mixer ends every voice still linked to it).
    for (VoiceRec& v : _voices)
        if (v.active && v.group == index)
            v.active = false;
    // Children move up to the parent (or become roots).
    GroupNode* parentNode =
        r->parent >= 0 ? _groups[static_cast<size_t>(r->parent)].node.get() : nullptr;
    for (int child : r->children) {
        GroupRec& c = _groups[static_cast<size_t>(child)];
        c.parent = r->parent;
        // The released group is still in its parent's list at this point. If P holds G and G holds
        // x and y, P's list becomes G, x, y, and erasing G below leaves x and y.
        if (r->parent >= 0)
            _groups[static_cast<size_t>(r->parent)].children.push_back(child);
        Command cmd;
        cmd.type = CommandType::GroupAttach;
        cmd.group = c.node.get();
        cmd.group2 = parentNode;
        Send(cmd);
    }
    r->children.clear();
    if (r->parent >= 0)
        std::erase(_groups[static_cast<size_t>(r->parent)].children, index);
    // Added units become free for another group. The fader is in this list too, but its slot is
    // given up further down.
    for (int u : r->chain)
        _units[static_cast<size_t>(u)].group = -1;
    r->chain.clear();
    Command cmd;
    cmd.type = CommandType::GroupRemove;
    cmd.group = r->node.get();
    Send(cmd);
    // The volume stage goes with the group.
    UnitRec& fader = _units[static_cast<size_t>(r->fader)];
    // The node's chain holds a raw pointer to the fader's Dsp, so both are retired together, and
    // only after GroupRemove has been sent.
    Retired ret;
    ret.node = std::move(r->node);
    ret.dsp = std::move(fader.dsp);
    Retire(std::move(ret));
    // The fader's slot is freed by hand because UnitRelease refuses faders. The new generation
    // makes handles obtained through GroupGetUnit stale.
    fader.alive = false;
    fader.fader = false;
    fader.generation = NextGeneration(fader.generation);
    _freeUnits.push_back(r->fader);
    r->alive = false;
    r->generation = NextGeneration(r->generation);
    r->fader = -1;
    r->parent = -1;
    _freeGroups.push_back(index);
    return Result::Ok;
}

}  // namespace mixer

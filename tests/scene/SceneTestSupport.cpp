/*
 * Holds the journal that the probes write to and the registrations that tie names in scene files
 * to the members of the test components. SceneTest::SetUp resets the manager, calls
 * RegisterTestTypes and clears the journal, so a test begins with known types and no old lines.
 * Hooks then append lines as scenes open, update and close, and the test takes them in batches to
 * compare.
 */
#include "SceneTestSupport.h"

namespace scenetest {

std::vector<std::string>& Journal() {
    // Created on first use and shared by all callers, so the probes and the tests see the same
    // list.
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string> TakeJournal() {
    auto out = std::move(Journal());
    // A moved-from vector has no guaranteed content, so the clear is what makes the next batch
    // start empty.
    Journal().clear();
    return out;
}

void RegisterTestTypes() {
    auto& r = scene::ComponentRegistry::Instance();
    r.Register<Probe>("Probe").Field("label", &Probe::label);
    r.Register<OtherProbe, Probe>("OtherProbe");
    // The value property clamps against valueMax as it stands at that moment: 5 is stored as 1
    // while valueMax has its default of 1.
    r.Register<Widget>("Widget")
        .Field("size", &Widget::size)
        .Field("count", &Widget::count)
        .Field("flag", &Widget::flag)
        .Field("text", &Widget::text)
        .Field("color", &Widget::color)
        .Field("offset", &Widget::offset)
        .Field("numbers", &Widget::numbers)
        .Field("palette", &Widget::palette)
        .Enum("mode", &Widget::mode, {{"slow", Mode::Slow}, {"fast", Mode::Fast}})
        .Field("target", &Widget::target)
        .Field("targets", &Widget::targets)
        .Field("peer", &Widget::peer)
        .Field("weakPeer", &Widget::weakPeer)
        .Field("sprite", &Widget::sprite)
        .Field("sounds", &Widget::sounds)
        .Field("onClick", &Widget::onClick)
        .Field("valueMax", &Widget::valueMax)
        .Property<float>("value", [](Widget& w, float v) { w.value = std::min(v, w.valueMax); })
        .Property<scene::SceneObject*>(
            "propertyTarget", [](Widget& w, scene::SceneObject* o) { w.propertyTarget = o; })
        .Method("Click", [](Widget& w, const nlohmann::json&) { w.onClick.Invoke(); });
    r.Register<Receiver>("Receiver")
        .Method("Ping", &Receiver::Ping)
        .Method("SetValue", &Receiver::SetValue)
        .Method("Say", &Receiver::Say)
        .Method("Boom", &Receiver::Boom);
    // The pad readers also log their field's name, so a LoopPad shows the order in which fields
    // from its three levels were set.
    r.Register<PadBase>("PadBase").Custom(
        "label", [](PadBase& p, const nlohmann::json& v, scene::FieldContext& ctx) {
            scene::FieldTraits<std::string>::Read(v, ctx, p.label);
            p.order.push_back("label");
        });
    r.Register<SoundPad, PadBase>("SoundPad")
        .Custom("soundId", [](SoundPad& p, const nlohmann::json& v, scene::FieldContext& ctx) {
            scene::FieldTraits<int>::Read(v, ctx, p.soundId);
            p.order.push_back("soundId");
        });
    r.Register<LoopPad, SoundPad>("LoopPad").Custom(
        "bars", [](LoopPad& p, const nlohmann::json& v, scene::FieldContext& ctx) {
            scene::FieldTraits<int>::Read(v, ctx, p.bars);
            p.order.push_back("bars");
        });
    r.Register<Text>("Text").Field("text", &Text::text).Field("color", &Text::color);
    r.Register<Colors>("Colors").Field("PadActiveColor", &Colors::PadActiveColor);
}

}  // namespace scenetest

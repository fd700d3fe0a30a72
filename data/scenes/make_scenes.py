#!/usr/bin/env python3
"""Writes MainScene.json, PresetLoadingScene.json and InitScene.json (the scene files are
what the app reads; this script is how their regular parts, the per-channel strips, are laid out).
Run it from anywhere after changing a layout value: python3 data/scenes/make_scenes.py"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BG, PANEL, RAISED, HAIRLINE = "#111319FF", "#1A1D26FF", "#242836FF", "#2E3342FF"
TEXT, TEXT2, WARN, ACCENT = "#E8EAF0FF", "#9AA0B2FF", "#FF5A5FFF", "#3C78FFFF"
HUES = ["#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84", "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"]

# Launchpad bands, bottom to top on the 1080 x 1920 canvas (the bottom 160 px stay free).
FREE_H = 160
MASTER_Y, MASTER_H = 160, 88
PANEL_Y, PANEL_H = 248, 392
TABS_Y, TABS_H = 640, 72
METERS_Y, METERS_H = 712, 40
GRID_Y, GRID_H = 752, 888
TRANSPORT_Y, TRANSPORT_H = 1640, 120
TOP_Y, TOP_H = 1760, 160
MARGIN = 24
# Channel levels rarely pass 0.6 (RMS of a mastered loop); the meters use that as full.
METER_MAX = 0.6
# The pad grid (GridLayoutMerger in the kit's prefab) makes each cell its holder's width / 8
# less the spacing and lays the cells out from the holder's left edge, so the last column
# is followed by one spacing. The holder reaches that far past the right margin, which
# leaves equal margins, and every strip under a column is centred on the column's centre.
GRID_SPACING = 16
PITCH = (1080 - 2 * MARGIN + GRID_SPACING) / 8.0  # from one pad column to the next
CELL = PITCH - GRID_SPACING  # width of one pad


def rect(amin=(0.5, 0.5), amax=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    amax = amax if amax is not None else amin
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def fill(omin=(0, 0), omax=(0, 0)):
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "offsetMin": list(omin), "offsetMax": list(omax)}


def at(x, y, w, h, pivot=(0, 0)):
    """A fixed-size rect with its pivot at (x, y) from the parent's lower-left corner."""
    return rect((0, 0), (0, 0), pivot, (x, y), (w, h))


def obj(name, r=None, components=None, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    if r is not None:
        o["rect"] = r
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def image(color, radius=0, raycast=False, sprite=None):
    f = {"color": color, "cornerRadius": radius, "raycastTarget": raycast}
    if sprite:
        f["sprite"] = {"asset": sprite}
    return {"type": "Image", "fields": f}


def text(s, size=40, color=TEXT, bold=False, align="middle-center", wrap=False, raycast=False):
    return {"type": "Text", "fields": {"text": s, "fontSize": size, "color": color, "bold": bold,
                                       "alignment": align, "raycastTarget": raycast, "wrap": wrap}}


def listener(target, component, method, args=None):
    e = {"target": target, "component": component, "method": method}
    if args is not None:
        e["args"] = args
    return e


def button(listeners):
    return {"type": "Button", "fields": {"onClick": listeners}}


def label(name, s, r, size=40, color=TEXT, bold=False, align="middle-center", wrap=False):
    return obj(name, r, [text(s, size, color, bold, align, wrap)])


def icon_button(name, r, icon, listeners, color=RAISED, radius=48, inset=26, tint=TEXT):
    return obj(name, r, [image(color, radius, True), button(listeners)],
               [obj("Icon", fill((inset, inset), (-inset, -inset)), [image(tint, 0, False, icon)])])


def text_button(name, r, s, listeners, color=RAISED, size=32, tint=TEXT, bold=True, radius=12):
    return obj(name, r, [image(color, radius, True), button(listeners)],
               [label("Label", s, fill(), size, tint, bold)])


def close_button(name, r, listeners):
    return icon_button(name, r, "builtin/icon/close", listeners, RAISED, 48, 28)


# ----------------------------------------------------------------------------- launchpad

def color_animator(holder):
    """Greys its control while a recording runs (LaunchpadController.DisabledWhileRecordingObjects)."""
    return {"type": "ColorAnimator", "fields": {"ColorHolderType": holder}}


def launchpad_call(method):
    return listener("Launchpad", "LaunchpadController", method)


# The controls greyed while a recording runs: the labels and icons of the navigation and
# settings buttons (they keep their backgrounds).
DISABLED_WHILE_RECORDING = ["Launchpad/TopBar/PresetsButton/Label", "Launchpad/TopBar/RecordsButton/Label",
                            "Launchpad/TopBar/SettingsButton/Ring", "Launchpad/TopBar/SettingsButton/Dot"]


TEMPO_X, TEMPO_W = 356, 252  # the tempo pill, from the top bar's left edge


def top_bar():
    def greyed_label(button):
        button["children"][0]["components"].append(color_animator("TEXT"))
        return button

    # The kit's name ends 16 px before the tempo pill: a long name shrinks to 34 and then
    # ends with an ellipsis rather than running under the pill.
    name = label("PresetName", "", rect((0, 0), (0, 1), (0, 0.5), (40, 0), (TEMPO_X - 16 - 40, -40)), 46,
                 TEXT, True, "middle-left")
    name["components"][0]["fields"].update({"minFontSize": 34, "ellipsis": True})
    # The tempo shrinks to fit the pill when it is longer than "bpm 125": a changed tempo
    # ("bpm 131.3") and the stretch's progress while the loops are re-stretched ("bpm 131.3 40%").
    bpm = label("Bpm", "bpm", rect((0, 0), (1, 1), (0, 0.5), (76, 0), (-84, 0)), 34, TEXT, True,
                "middle-left")
    bpm["components"][0]["fields"].update({"minFontSize": 18})
    return obj("TopBar", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, TOP_H)), [image(PANEL, 0)], [
        name,
        # A tap on the tempo counts towards the diagnostic of LaunchpadController.OnBpmClick.
        obj("Tempo", rect((0, 0.5), None, (0, 0.5), (TEMPO_X, 0), (TEMPO_W, 88)),
            [image(RAISED, 44, True), button([launchpad_call("OnBpmClick")])], [
            obj("BeatLamp", rect((0, 0.5), None, (0.5, 0.5), (44, 0), (32, 32)),
                [image("#FFFFFFFF", 16)]),
            bpm,
        ]),
        greyed_label(text_button("PresetsButton", rect((1, 0.5), None, (1, 0.5), (-336, 0), (124, 88)), "KITS",
                                 [launchpad_call("OnPresetManagerBtnClick")], RAISED, 28, TEXT, True, 44)),
        greyed_label(text_button("RecordsButton", rect((1, 0.5), None, (1, 0.5), (-144, 0), (176, 88)), "RECORDS",
                                 [launchpad_call("OnRecordsListBtnClick")], RAISED, 28, TEXT, True, 44)),
        obj("SettingsButton", rect((1, 0.5), None, (1, 0.5), (-40, 0), (88, 88)),
            [image(RAISED, 44, True), button([launchpad_call("OnSettingsBtnClick")])], [
                obj("Ring", fill((22, 22), (-22, -22)),
                    [image(TEXT, 0, False, "builtin/icon/ring"), color_animator("IMAGE")]),
                obj("Dot", fill((36, 36), (-36, -36)),
                    [image(TEXT, 0, False, "builtin/icon/dot"), color_animator("IMAGE")]),
            ]),
    ])


# The record slot: the record button (lit while recording), its timer, and a status line
# (loading / ready, or why a recording could not start).
REC_IDLE, REC_ON = TEXT, "#FF4D5EFF"
REC_W, TIMER_W = 216, 184
CLOCK_W = 76  # "88.4" at 30 bold
LINK_X = REC_W + 16 + TIMER_W + 16 + 28 + CLOCK_W + 8  # the Link pill, from the record slot's left edge


def kit_label():
    kit = label("Kit", "", fill((28 + CLOCK_W + 8, 0), (0, 0)), 28, TEXT2, False, "middle-left")
    kit["components"][0]["fields"].update({"minFontSize": 22, "ellipsis": True, "richText": False})
    return kit


def record_slot():
    base = "Launchpad/Transport/RecordSlot"
    status_x = REC_W + 16 + TIMER_W + 16
    return obj("RecordSlot", at(MARGIN, 16, 700, 88), [
        {"type": "RecordButtonAndTimer", "fields": {
            "RecButton": {"component": "Button", "path": base + "/RecordButton"},
            "RecIcon": {"object": base + "/RecordButton/Icon"},
            "TimerText": {"component": "Text", "path": base + "/Timer"},
            "ActiveColor": REC_ON, "InactiveColor": REC_IDLE}}], [
        # Inert until the launchpad listens to it (LaunchpadController start-up).
        obj("RecordButton", at(0, 0, REC_W, 88),
            [image(RAISED, 44, True),
             {"type": "Button", "fields": {"interactable": False, "onClick": [
                 listener(base, "RecordButtonAndTimer", "OnRecButtonClick")]}}], [
                obj("Icon", fill(), None, [
                    obj("Dot", rect((0, 0.5), None, (0.5, 0.5), (48, 0), (32, 32)),
                        [image(REC_IDLE, 16)]),
                    label("Label", "REC", fill((80, 0), (-40, 0)), 32, REC_IDLE, True, "middle-left"),
                ]),
                # The record key (LaunchpadController.RECORD_KEY), as the pads show theirs.
                label("Key", "F1", rect((1, 0.5), None, (1, 0.5), (-26, 0), (48, 40)), 24, TEXT2, False,
                      "middle-right"),
            ]),
        label("Timer", "00:00:00", at(REC_W + 16, 0, TIMER_W, 88), 36, TEXT, True, "middle-left"),
        obj("Status", at(status_x, 0, 700 - status_x, 88), [{"type": "EngineReadyIndicator", "fields": {
            "launchpad": {"component": "LaunchpadController", "path": "Launchpad"},
            "whileLoading": {"object": base + "/Status/Loading"},
            "whenReady": {"object": base + "/Status/Ready"},
            "clockText": {"component": "Text", "path": base + "/Status/Ready/Clock"},
            "kitText": {"component": "Text", "path": base + "/Status/Ready/Kit"}}}], [
            label("Loading", "Loading sounds\u2026", fill(), 28, TEXT2, False, "middle-left"),
            # Once ready: the beat clock while the loops run (bar.beat), then the kit's name.
            obj("Ready", fill(), None, [
                obj("Dot", rect((0, 0.5), None, (0.5, 0.5), (8, 0), (16, 16)), [image("#3DDC84FF", 8)]),
                label("Clock", "", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                    "offsetMin": [28, 0], "offsetMax": [28 + CLOCK_W, 0]}, 30, TEXT, True,
                      "middle-left"),
                kit_label(),
            ], False),
        ]),
        obj("Error", at(status_x, 0, 700 - status_x, 88), [text("", 24, WARN, False, "middle-left", True)],
            None, False),
        # While Link is on: "LINK" and the peer count, in the kit name's place after the beat clock (the
        # kit's name is in the top bar too).
        obj("LinkPill", at(LINK_X, 16, 700 - LINK_X, 56), [image(RAISED, 28)], [
            label("Label", "LINK 0", fill(), 26, TEXT2, True)], False),
    ])


def transport():
    return obj("Transport", rect((0, 1), (1, 1), (0.5, 1), (0, -TOP_H), (0, TRANSPORT_H)), None, [
        record_slot(),
        obj("FxSwitch", rect((1, 0.5), None, (1, 0.5), (-MARGIN, 0), (300, 88)),
            [image(RAISED, 44, True),
             {"type": "Toggle", "fields": {"isOn": False, "graphic": {"object": "Launchpad/Transport/FxSwitch/On"},
                                           "onValueChanged": [listener("Launchpad", "LaunchpadController", "SetFxActive")]}}],
            [label("Label", "FX PADS", fill((96, 0), (0, 0)), 32, TEXT2, True, "middle-left"),
             obj("Knob", rect((0, 0.5), None, (0.5, 0.5), (48, 0), (56, 56)), [image(HAIRLINE, 28)]),
             obj("On", fill(), [image(ACCENT, 44)], [
                 label("Label", "FX ON", fill((0, 0), (-96, 0)), 32, TEXT, True, "middle-right"),
                 obj("Knob", rect((1, 0.5), None, (0.5, 0.5), (-48, 0), (56, 56)), [image(TEXT, 28)]),
             ])]),
    ])


def column_x(k, left=0):
    """The centre of pad column k, from a parent whose left edge is at canvas x = left."""
    return MARGIN + CELL / 2 + PITCH * k - left


def meters():
    children = []
    for k in range(8):
        name = "Meter %d" % k
        path = "Launchpad/Meters/" + name
        children.append(obj(name, rect((0, 0.5), None, (0.5, 0.5), (column_x(k), 0), (CELL - 12, 12)),
                            [image(HUES[k] + "26", 6),
                             {"type": "Slider", "fields": {"minValue": 0, "maxValue": METER_MAX, "value": 0,
                                                           "direction": "leftToRight", "interactable": False,
                                                           "fillRect": {"object": path + "/Fill"}}}],
                            [obj("Fill", rect((0, 0), (0, 1), (0, 0.5), (0, 0), (0, 0)),
                                 [image(HUES[k] + "FF", 6)])]))
    return obj("Meters", rect((0, 0), (1, 0), (0.5, 0), (0, METERS_Y), (0, METERS_H)), None, children)


def vertical_slider(name, path, k, lo, hi, value, centre_zero):
    # The handle's centre travels the slider's whole height, so the fill (and the centre-zero
    # bar, sized from the slider's height) ends under it; the slider is kept a handle's half
    # height clear of the panel's top and of the caption below, so a handle at either end
    # covers neither.
    handle_size = 56
    top = -(12 + handle_size // 2)
    caption_top = 12 + 40 + 8
    slider_h = PANEL_H + top - caption_top - handle_size // 2
    if centre_zero:
        fill_area = obj("FillArea", rect((0, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (0, 0)), None,
                        [obj("Fill", rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, 0)),
                             [image(HUES[k] + "FF", 8)])])
        extra = [obj("Zero", rect((0, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (20, 4)), [image(TEXT2, 2)])]
    else:
        fill_area = obj("FillArea", fill(), None,
                        [obj("Fill", rect((0, 0), (1, 0.5), (0.5, 0), (0, 0), (0, 0)),
                             [image(HUES[k] + "FF", 8)])])
        extra = []
    handle = obj("HandleArea", fill(), None,
                 [obj("Handle", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (handle_size, handle_size)),
                      [image(TEXT, 28)],
                      [obj("Hue", fill((16, 16), (-16, -16)), [image(HUES[k] + "FF", 12)])])])
    fields = {"minValue": lo, "maxValue": hi, "value": value, "direction": "bottomToTop",
              "fillRect": {"object": path + "/Track/FillArea/Fill"},
              "handleRect": {"object": path + "/Track/HandleArea/Handle"}}
    if centre_zero:
        # The filter's open centre is easy to find and to return to.
        fields.update({"detentValue": 0, "detentWidth": 0.08, "resetOnDoubleTap": True, "resetValue": 0})
    comps = [image("#00000000", 0, True), {"type": "Slider", "fields": fields}]
    if centre_zero:
        comps.append({"type": "SliderSwitcher", "fields": {"isVertical": True}})
    # The mixer panels sit inside the margins; the strips on the pad columns' centres.
    return obj(name, rect((0, 1), None, (0.5, 1), (column_x(k, MARGIN), top), (CELL, slider_h)), comps, [
        obj("Track", rect((0.5, 0), (0.5, 1), (0.5, 0.5), (0, 0), (16, 0)), [image(RAISED, 8)],
            [fill_area] + extra + [handle]),
    ])


def mixer_panel(name, lo, hi, value, centre_zero, caption, active):
    base = "Launchpad/Panels/" + name
    sliders = [vertical_slider("Slider %d" % k, base + "/Slider %d" % k, k, lo, hi, value, centre_zero)
               for k in range(8)]
    return obj(name, fill(), [image(PANEL, 18)],
               sliders + [label("Caption", caption, rect((0, 0), (1, 0), (0.5, 0), (0, 12), (0, 40)),
                                28, TEXT2)], active)


def xy_panel():
    base = "Launchpad/Panels/XY/Zone"
    grid = []
    for i in range(1, 4):
        grid.append(obj("V%d" % i, rect((i / 4, 0), (i / 4, 1), (0.5, 0.5), (0, 0), (2, 0)),
                        [image(HAIRLINE, 0)]))
        grid.append(obj("H%d" % i, rect((0, i / 4), (1, i / 4), (0.5, 0.5), (0, 0), (0, 2)),
                        [image(HAIRLINE, 0)]))
    zone = obj("Zone", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0],
                        "offsetMin": [24, 24], "offsetMax": [-24, -24]},
               [image(RAISED, 18, True),
                {"type": "XYTouchZone", "fields": {
                    "dot": {"object": base + "/Dot"},
                    "verticalLine": {"object": base + "/VerticalLine"},
                    "horizontalLine": {"object": base + "/HorizontalLine"},
                    "LaunchpadController": {"component": "LaunchpadController", "path": "Launchpad"}}}],
               grid + [
                   label("CutoffCaption", "CUTOFF", rect((1, 0), None, (1, 0), (-20, 12), (300, 40)), 26,
                         TEXT2, True, "middle-right"),
                   label("ResonanceCaption", "RESONANCE", rect((0, 1), None, (0, 1), (20, -12), (300, 40)),
                         26, TEXT2, True, "middle-left"),
                   obj("VerticalLine", rect((0, 0), (0, 1), (0.5, 0.5), (0, 0), (4, 0)),
                       [image(ACCENT, 2)]),
                   obj("HorizontalLine", rect((0, 0), (1, 0), (0.5, 0.5), (0, 0), (0, 4)),
                       [image(ACCENT, 2)]),
                   obj("Dot", rect((0, 0), None, (0.5, 0.5), (0, 0), (72, 72)),
                       [image("#E8EAF0FF", 36)], [obj("Core", fill((16, 16), (-16, -16)),
                                                      [image(ACCENT, 20)])]),
               ])
    return obj("XY", fill(), [image(PANEL, 18)], [zone], False)


def tabs():
    names = ["Volume", "Filter", "XY"]
    w = (1080 - 2 * MARGIN - 16) / 3.0
    children = []
    for i, n in enumerate(names):
        children.append(obj(n + "Tab", rect((0, 0.5), None, (0, 0.5), (MARGIN + i * (w + 8), 0), (w, 60)),
                            [image(RAISED, 12, True),
                             button([listener("Launchpad/Tabs", "MixerPanelTabs", "Show", [i])])],
                            [label("Label", n.upper(), fill(), 30, TEXT2, True)]))
    tab_comp = {"type": "MixerPanelTabs", "fields": {
        "panels": [{"object": "Launchpad/Panels/" + p} for p in ["VolumeMixer", "FilterMixer", "XY"]],
        "tabs": [{"component": "Image", "path": "Launchpad/Tabs/%sTab" % n} for n in names],
        "tabLabels": [{"component": "Text", "path": "Launchpad/Tabs/%sTab/Label" % n} for n in names],
        "selectedColor": "#3A3F52FF", "normalColor": RAISED,
        "selectedTextColor": TEXT, "normalTextColor": TEXT2, "selected": 0}}
    return obj("Tabs", rect((0, 0), (1, 0), (0.5, 0), (0, TABS_Y), (0, TABS_H)), [tab_comp], children)


def panels():
    return obj("Panels", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                          "offsetMin": [MARGIN, PANEL_Y], "offsetMax": [-MARGIN, PANEL_Y + PANEL_H]},
               None, [
                   mixer_panel("VolumeMixer", 0, 1, 1, False, "CHANNEL VOLUME", True),
                   mixer_panel("FilterMixer", -1, 1, 0, True, "LOW-PASS  \u2193   0   \u2191  HIGH-PASS",
                               False),
                   xy_panel(),
               ])


def master():
    path = "Launchpad/Master/Slider"
    return obj("Master", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                          "offsetMin": [MARGIN, MASTER_Y + 8], "offsetMax": [-MARGIN, MASTER_Y + MASTER_H - 8]},
               [image(PANEL, 18)], [
                   label("Caption", "MASTER", rect((0, 0), (0, 1), (0, 0.5), (32, 0), (180, 0)), 30, TEXT2,
                         True, "middle-left"),
                   obj("Slider", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                                  "offsetMin": [220, 0], "offsetMax": [-48, 0]},
                       [image("#00000000", 0, True),
                        {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 1,
                                                      "direction": "leftToRight",
                                                      "fillRect": {"object": path + "/Track/FillArea/Fill"},
                                                      "handleRect": {"object": path + "/Track/HandleArea/Handle"}}}],
                       [obj("Track", rect((0, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (-32, 16)), [image(RAISED, 8)], [
                           obj("FillArea", fill(), None,
                               [obj("Fill", rect((0, 0), (0.5, 1), (0, 0.5), (0, 0), (0, 0)), [image(ACCENT, 8)])]),
                           obj("HandleArea", fill(), None,
                               [obj("Handle", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (52, 52)),
                                    [image(TEXT, 26)])]),
                       ])]),
               ])


def launchpad():
    comp = {"type": "LaunchpadController", "fields": {
        "BpmIndicator": {"component": "Image", "path": "Launchpad/TopBar/Tempo/BeatLamp"},
        "ChannelVolumeIndicators": [{"component": "Slider", "path": "Launchpad/Meters/Meter %d" % k}
                                    for k in range(8)],
        "VolumeMixer": {"object": "Launchpad/Panels/VolumeMixer"},
        "FilterMixer": {"object": "Launchpad/Panels/FilterMixer"},
        "MasterVolumeSlider": {"component": "Slider", "path": "Launchpad/Master/Slider"},
        "PresetNameLabel": {"component": "Text", "path": "Launchpad/TopBar/PresetName"},
        "BpmLabel": {"component": "Text", "path": "Launchpad/TopBar/Tempo/Bpm"},
        "PadsPanelHolder": {"object": "Launchpad/PadsPanel"},
        "ChannelVolumesLerpingLevel": 0.1,
        "FxActive": False,
        "RecordButtonAndTimer": {"component": "RecordButtonAndTimer", "path": "Launchpad/Transport/RecordSlot"},
        "RecordSaveDialogController": {"component": "RecordSaveDialogController", "path": "RecordSaveDialog"},
        "DisabledWhileRecordingObjects": [{"component": "ColorAnimator", "path": p}
                                          for p in DISABLED_WHILE_RECORDING],
        "GDPRSettingsController": {"component": "GDPRSettingsController", "path": "GDPRSettings"},
        "RecordErrorText": {"component": "Text", "path": "Launchpad/Transport/RecordSlot/Error"},
        "RecordStatus": {"object": "Launchpad/Transport/RecordSlot/Status"},
        "RecordStartFailedString": "Can't record: storage not writable",
        "RecordFinishFailedString": "The recording could not be finished",
        "LinkIndicator": {"component": "Image", "path": "Launchpad/Transport/RecordSlot/LinkPill"},
        "LinkIndicatorText": {"component": "Text", "path": "Launchpad/Transport/RecordSlot/LinkPill/Label"},
        "HiddenWhileLinkShown": {"object": "Launchpad/Transport/RecordSlot/Status/Ready/Kit"},
        "linkPeersColor": ACCENT, "linkAloneColor": RAISED, "linkProblemColor": WARN,
        "linkTextColor": TEXT, "linkMutedTextColor": TEXT2, "linkProblemTextColor": BG}}
    pads_panel = obj("PadsPanel", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                   "offsetMin": [MARGIN, GRID_Y], "offsetMax": [-MARGIN + GRID_SPACING, GRID_Y + GRID_H]})
    return obj("Launchpad", fill(), [comp],
               [top_bar(), transport(), pads_panel, meters(), tabs(), panels(), master(),
                obj("BannerSpace", rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, FREE_H)))])


# ----------------------------------------------------------------------------- other screens

def list_screen(name, title, component, body, fields=None):
    """body: one object or a list of objects drawn after the top bar."""
    bodies = body if isinstance(body, list) else [body]
    return obj(name, fill(), [image(BG, 0, True), {"type": component, "fields": fields or {}}], [
        obj("TopBar", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, TOP_H)), [image(PANEL, 0)], [
            label("Title", title, rect((0, 0), (1, 1), (0, 0.5), (40, 0), (-200, 0)), 56, TEXT, True,
                  "middle-left"),
            close_button("Close", rect((1, 0.5), None, (1, 0.5), (-40, 0), (96, 96)),
                         [listener(name, component, "OnXBtnClick")]),
        ]),
    ] + bodies, False)


# ----------------------------------------------------------------------------- recordings

ROW_H = 248
PLAYER_H = 112


def plain_text(name, s, r, size=40, color=TEXT, bold=False, align="middle-left", wrap=False):
    """A label whose text comes from the user (record names): no rich-text markup."""
    t = text(s, size, color, bold, align, wrap)
    t["fields"]["richText"] = False
    return obj(name, r, [t])


def player(base, r):
    """A play/pause button, the waveform under the progress slider and the length text
    (AudioPlayerView). base: the player object's path from the root of its file."""
    return obj("Player", r, [{"type": "AudioPlayerView", "fields": {
        "PlayPauseButton": {"component": "Image", "path": base + "/PlayPause/Icon"},
        "ProgressSlider": {"component": "Slider", "path": base + "/Track"},
        "Length": {"component": "Text", "path": base + "/Length"},
        "PlaySprite": {"asset": "builtin/icon/play"},
        "PauseSprite": {"asset": "builtin/icon/pause"},
        "Waveform": {"component": "WaveformView", "path": base + "/Track/Waveform"}}}], [
        obj("PlayPause", rect((0, 0.5), None, (0, 0.5), (0, 0), (PLAYER_H, PLAYER_H)),
            [image(ACCENT, PLAYER_H / 2, True),
             button([listener(base, "AudioPlayerView", "OnPlayPauseButton")])],
            [obj("Icon", fill((34, 32), (-30, -32)), [image(TEXT, 0, False, "builtin/icon/play")])]),
        obj("Track", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                      "offsetMin": [PLAYER_H + 28, 0], "offsetMax": [-136, 0]},
            [image("#00000000", 0, True),
             {"type": "Slider", "fields": {
                 "minValue": 0, "maxValue": 1, "value": 0, "direction": "leftToRight", "jumpToPress": True,
                 "handleRect": {"object": base + "/Track/HandleArea/Handle"},
                 "onValueChanged": [listener(base, "AudioPlayerView", "OnSliderChangedPosition")]}}], [
                obj("Waveform", fill((0, 8), (0, -8)),
                    [{"type": "WaveformView", "fields": {
                        "color": "#5C6273FF", "PlayedColor": ACCENT, "raycastTarget": False,
                        "Progress": {"component": "Slider", "path": base + "/Track"},
                        "LoadedIndicator": {"object": base + "/Track/Waveform/Loaded"}}}],
                    [obj("Loaded", fill(), None, None, False)]),
                obj("HandleArea", fill(), None, [
                    obj("Handle", rect((0, 0), (0, 1), (0.5, 0.5), (0, 0), (6, 0)), [image(TEXT, 3)])]),
            ]),
        label("Length", "", rect((1, 0.5), None, (1, 0.5), (0, 0), (120, PLAYER_H)), 32, TEXT2, False,
              "middle-right"),
    ])


def record_row():
    """The records list's row template (RecordsListAdapter.RowTemplate); paths inside it
    start at the row."""
    return obj("Row", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (1032, ROW_H)),
               [image(PANEL, 18, True),
                {"type": "RecordsListItemView", "fields": {
                    "RecordName": {"component": "Text", "path": "Content/Top/RecordName"}}}], [
        obj("Content", fill((32, 28), (-32, -28)), None, [
            obj("Top", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 64)), None, [
                plain_text("RecordName", "", fill((0, 0), (-552, 0)), 40, TEXT, True),
                # Shown (by the adapter) only for a record with lossless files.
                text_button("Export", rect((1, 0.5), None, (1, 0.5), (-360, 0), (176, 64)), "EXPORT",
                            [listener("", "RecordsListItemView", "OnExportButton")], RAISED, 26, ACCENT),
                text_button("Share", rect((1, 0.5), None, (1, 0.5), (-184, 0), (160, 64)), "SHARE",
                            [listener("", "RecordsListItemView", "OnShareButton")], RAISED, 26, TEXT),
                text_button("Delete", rect((1, 0.5), None, (1, 0.5), (0, 0), (168, 64)), "DELETE",
                            [listener("", "RecordsListItemView", "OnDeleteButton")], RAISED, 26, WARN),
            ]),
            player("Content/Player", rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, PLAYER_H))),
        ]),
    ])


def delete_dialog():
    base = "RecordsList/DeleteDialog"
    return obj("DeleteDialog", fill(), [
        image("#00000099", 0, True),
        {"type": "RecordDeleteDialogController", "fields": {
            "MessageText": {"component": "Text", "path": base + "/Panel/Message"},
            "MessageString": "Delete this recording?"}}], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 80), (880, 520)), [image(PANEL, 18, True)], [
            plain_text("Message", "", rect((0, 1), (1, 1), (0.5, 1), (0, -48), (-96, 260)), 44, TEXT, False,
                       "middle-center"),
            text_button("Cancel", rect((0, 0), None, (0, 0), (48, 48), (376, 112)), "CANCEL",
                        [listener(base, "RecordDeleteDialogController", "OnCancelButton")], RAISED, 34, TEXT),
            text_button("Delete", rect((1, 0), None, (1, 0), (-48, 48), (376, 112)), "DELETE",
                        [listener(base, "RecordDeleteDialogController", "OnYesButton")], ACCENT, 34, TEXT),
        ]),
    ], False)


def export_message():
    """Where an export says where it went, or why it failed; above the banner's strip."""
    message = plain_text("Text", "", fill((24, 8), (-24, -8)), 30, TEXT, False, "middle-center")
    message["components"][0]["fields"]["wrap"] = True
    return obj("ExportMessage", rect((0, 0), (1, 0), (0.5, 0), (0, FREE_H + 16), (-2 * MARGIN, 104)),
               [image(RAISED, 12, False)], [message], False)


def records_list():
    body = [
        obj("List", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                     "offsetMin": [0, FREE_H], "offsetMax": [0, -TOP_H]},
            [image("#00000000", 0, True),
             {"type": "ScrollView", "fields": {"vertical": True, "itemSize": [0, ROW_H],
                                               "spacing": [0, 16], "padding": [MARGIN, MARGIN, 24, 24]}},
             {"type": "RecordsListAdapter", "fields": {"RowTemplate": record_row()}}]),
        label("Empty", "no records yet", fill((48, 200), (-48, -TOP_H - 48)), 40, TEXT2),
        export_message(),
        delete_dialog(),
    ]
    body[1]["active"] = False
    fields = {
        "RecordsListAdapter": {"component": "RecordsListAdapter", "path": "RecordsList/List"},
        "RecordDeleteDialogController": {"component": "RecordDeleteDialogController",
                                         "path": "RecordsList/DeleteDialog"},
        "NoRecordsMessage": {"object": "RecordsList/Empty"},
        "ExportMessage": {"object": "RecordsList/ExportMessage"},
        "ExportMessageText": {"component": "Text", "path": "RecordsList/ExportMessage/Text"},
        "SharingSubject": "My LoopGrid recording",
        "SharingMessage": "Made with LoopGrid."}
    return list_screen("RecordsList", "Records", "RecordsListController", body, fields)


def save_dialog():
    base = "RecordSaveDialog"
    state = base + "/Panel/StateDialog"
    return obj("RecordSaveDialog", fill(), [
        image("#00000099", 0, True),
        {"type": "RecordSaveDialogController", "fields": {
            "InputField": {"component": "InputField", "path": state + "/Name"},
            "ShakeAnim": {"component": "ShakeAnim", "path": base + "/Panel"},
            "AudioPlayer": {"component": "AudioPlayerView", "path": state + "/Player"},
            "StateConverting": {"object": base + "/Panel/StateConverting"},
            "StateDialog": {"object": state},
            "NotEmptyString": "Give your recording a name",
            "FileExistsString": "That name is taken"}}], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 80), (920, 640)),
            [image(PANEL, 18, True), {"type": "ShakeAnim", "fields": {"speed": 50, "amount": 20}}], [
            obj("StateConverting", fill(), None, [
                label("Title", "Finishing your recording\u2026", fill((48, 0), (-48, 0)), 44, TEXT2),
            ], False),
            obj("StateDialog", fill(), None, [
                label("Title", "Save recording", rect((0, 1), (1, 1), (0, 1), (48, -40), (-96, 80)), 56, TEXT,
                      True, "middle-left"),
                obj("Name", rect((0, 1), (1, 1), (0.5, 1), (0, -160), (-96, 112)),
                    [image(RAISED, 12, True),
                     {"type": "InputField", "fields": {
                         "fontSize": 40, "textColor": TEXT, "placeholder": "Name", "characterLimit": 60,
                         "onSelect": [listener(base, "RecordSaveDialogController", "OnInputFieldSelect")]}}]),
                player(state + "/Player", rect((0, 1), (1, 1), (0.5, 1), (0, -320), (-96, PLAYER_H))),
                text_button("Cancel", rect((0, 0), None, (0, 0), (48, 48), (392, 112)), "CANCEL",
                            [listener(base, "RecordSaveDialogController", "OnCancelButtonPressed")], RAISED, 34,
                            TEXT),
                text_button("Save", rect((1, 0), None, (1, 0), (-48, 48), (392, 112)), "SAVE",
                            [listener(base, "RecordSaveDialogController", "OnSaveButtonPressed")], ACCENT, 34,
                            TEXT),
            ], False),
        ]),
    ], False)


# The catalogue: a virtualised grid of two square covers per row between the top bar and
# the banner space, scrolling when the presets do not fit.
COVER = 480
GRID_PAD, GRID_GAP = 40, 40


def catalogue_cell():
    """The cell template the grid builds its cells from: the cover image with its button.
    The covers carry the preset's name in their art; a cover that could not be loaded
    shows the image's authored colour with the name over it. An imported kit's cell also
    shows the delete button in its top-right corner (hidden for the shipped kits)."""
    return obj("Cell", rect((0, 1), None, (0, 1), (0, 0), (COVER, COVER)), None, [
        obj("BackgroundImage", fill(), [image(RAISED, 18, True), button([])], [
            label("Name", "", fill((32, 32), (-32, -32)), 40, TEXT2, True, "middle-center", True),
        ]),
        icon_button("Delete", rect((1, 1), None, (1, 1), (-20, -20), (88, 88)), "builtin/icon/close", [],
                    "#111319CC", 44, 26),
    ])


def catalogue_body():
    return obj("Grid", fill((0, FREE_H), (0, -TOP_H)), [
        image("#00000000", 0, True),  # takes drags that start between the cells
        {"type": "ScrollView", "fields": {
            "vertical": True, "columns": 2, "itemSize": [COVER, COVER],
            "spacing": [GRID_GAP, GRID_GAP], "padding": [GRID_PAD, GRID_PAD, GRID_PAD, GRID_PAD]}},
        {"type": "PresetListGridAdapter", "fields": {
            "PresetListController": {"component": "PresetListController", "path": "PresetList"},
            "cellTemplate": catalogue_cell()}},
    ])


def kit_dialog():
    """The dialog of the user's own kits (KitImportController): the folder chooser's wait,
    the kit's name, the import's progress and result, and the question before a kit is
    deleted, one step at a time in one panel."""
    base = "PresetList/KitDialog"
    panel = base + "/Panel"
    call = lambda method: listener(base, "KitImportController", method)
    return obj("KitDialog", fill(), [
        image("#00000099", 0, True),
        {"type": "KitImportController", "fields": {
            "TitleText": {"component": "Text", "path": panel + "/Title"},
            "MessageText": {"component": "Text", "path": panel + "/Message"},
            "NameField": {"component": "InputField", "path": panel + "/Name"},
            "ProgressBar": {"component": "Slider", "path": panel + "/Progress"},
            "PrimaryLabel": {"component": "Text", "path": panel + "/Primary/Label"},
            "PrimaryButton": {"object": panel + "/Primary"},
            "CancelButton": {"object": panel + "/Cancel"},
            "Grid": {"component": "PresetListGridAdapter", "path": "PresetList/Grid"},
            "MessageColor": TEXT, "WarningColor": WARN}}], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 80), (920, 760)), [image(PANEL, 18, True)], [
            label("Title", "Import a kit", rect((0, 1), (1, 1), (0, 1), (48, -40), (-96, 80)), 56, TEXT, True,
                  "middle-left"),
            plain_text("Message", "", rect((0, 1), (1, 1), (0.5, 1), (0, -136), (-96, 300)), 34, TEXT, False,
                       "top-left", True),
            obj("Name", rect((0, 0), (1, 0), (0.5, 0), (0, 200), (-96, 112)),
                [image(RAISED, 12, True),
                 {"type": "InputField", "fields": {
                     "fontSize": 40, "textColor": TEXT, "placeholder": "Kit name", "characterLimit": 32}}],
                None, False),
            obj("Progress", rect((0, 0), (1, 0), (0.5, 0), (0, 240), (-96, 24)),
                [image(RAISED, 12),
                 {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 0,
                                               "direction": "leftToRight", "interactable": False,
                                               "fillRect": {"object": panel + "/Progress/Fill"}}}],
                [obj("Fill", rect((0, 0), (0, 1), (0, 0.5), (0, 0), (0, 0)), [image(ACCENT, 12)])], False),
            text_button("Cancel", rect((0, 0), None, (0, 0), (48, 48), (392, 112)), "CANCEL",
                        [call("OnCancelButton")], RAISED, 34, TEXT),
            text_button("Primary", rect((1, 0), None, (1, 0), (-48, 48), (392, 112)), "OK",
                        [call("OnPrimaryButton")], ACCENT, 34, TEXT),
        ]),
    ], False)


def catalogue_screen():
    screen = list_screen("PresetList", "Kits", "PresetListController", [catalogue_body(), kit_dialog()])
    screen["components"][1]["fields"]["PresetListGridAdapter"] = {
        "component": "PresetListGridAdapter", "path": "PresetList/Grid"}
    screen["components"][1]["fields"]["KitImportController"] = {
        "component": "KitImportController", "path": "PresetList/KitDialog"}
    # "Import kit" in the top bar, left of the close button.
    top = screen["children"][0]
    top["children"].insert(1, text_button(
        "Import", rect((1, 0.5), None, (1, 0.5), (-160, 0), (300, 96)), "IMPORT KIT",
        [listener("PresetList/KitDialog", "KitImportController", "OnImportButton")], RAISED, 32, TEXT))
    return screen


def settings_panel():
    """The settings panel: its title with the app's name and version under it, the consent toggle, the
    way to the Preferences screen and the two links; the panel ends below the last link. The status line (the toggle's notice) sits in
    the bottom margin, so it takes no room while it is empty."""
    base = "Settings/Panel"
    top = lambda y, h: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-96, h))
    return obj("Settings", fill(), [image("#00000099", 0, True), {"type": "PanelToggle", "fields": {}}], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 80), (920, 764)), [
            image(PANEL, 18, True),
            {"type": "SettingsController", "fields": {
                "GDPRToggle": {"component": "Toggle", "path": base + "/Consent"},
                "StatusBar": {"component": "Text", "path": base + "/Status"},
                "VersionText": {"component": "Text", "path": base + "/Version"},
                "NotifaString": "Consent choices are changed in the consent dialog."}}], [
            label("Title", "Settings", rect((0, 1), (1, 1), (0, 1), (48, -40), (-160, 80)), 56, TEXT, True,
                  "middle-left"),
            label("Version", "LoopGrid", rect((0, 1), (1, 1), (0, 1), (48, -120), (-160, 44)), 30, TEXT2, False,
                  "middle-left"),
            close_button("Close", rect((1, 1), None, (1, 1), (-40, -32), (96, 96)),
                         [listener("Settings", "PanelToggle", "Hide"),
                          listener("Settings/Panel", "SettingsController", "OnXBtnClick")]),
            obj("Consent", top(204, 112),
                [image(RAISED, 18, True),
                 {"type": "Toggle", "fields": {"isOn": True, "graphic": {"object": base + "/Consent/Switch/On"},
                                               "onValueChanged": [listener("Settings/Panel", "SettingsController",
                                                                           "Toggle")]}}],
                [label("Label", "Personalised adverts", rect((0, 0), (1, 1), (0, 0.5), (32, 0), (-200, 0)), 36,
                       TEXT, False, "middle-left"),
                 obj("Switch", rect((1, 0.5), None, (1, 0.5), (-28, 0), (112, 60)), [image(HAIRLINE, 30)], [
                     obj("Off", rect((0, 0.5), None, (0.5, 0.5), (30, 0), (44, 44)), [image(TEXT2, 22)]),
                     obj("On", fill(), [image(ACCENT, 30)],
                         [obj("Knob", rect((1, 0.5), None, (0.5, 0.5), (-30, 0), (44, 44)), [image(TEXT, 22)])]),
                 ])]),
            text_button("Preferences", top(340, 104), "Preferences",
                        [listener("Settings", "PanelToggle", "Hide"),
                         listener("", "MainSceneController", "ShowScreen", ["PreferencesController"])],
                        RAISED, 36, TEXT, False, 18),
            text_button("PrivacyPolicy", top(464, 104),
                        "Privacy policy", [listener("Settings/Panel", "SettingsController", "OpenPPLink")],
                        RAISED, 36, ACCENT, False, 18),
            text_button("Copyright", top(588, 104),
                        "Copyright notice", [listener("Settings/Panel", "SettingsController", "OpenCopyrightLink")],
                        RAISED, 36, ACCENT, False, 18),
            label("Status", "", rect((0, 0), (1, 0), (0.5, 0), (0, 12), (-96, 52)), 28, TEXT2, False,
                  "middle-left"),
        ]),
    ], False)


# ----------------------------------------------------------------------------- preferences

BUFFER_SIZES = [64, 128, 256, 512, 1024]  # app::AudioHost::kBufferSizes


PREFS = "Preferences/Body/Content"  # the scrolled page's sections sit here
SECTION_GAP = 24
AUDIO_H, TIMING_H, RECORDING_H, LINK_H, MIDI_H = 548, 920, 304, 428, 600
DIM_TEXT = "#5C6273FF"


def preferences_screen():
    """The Preferences screen: one section per option, top to bottom on a page that scrolls between the
    top bar and the banner space (the audio buffer first, then timing, recording, Link and MIDI controllers); at the
    top the page looks as the screen did before it scrolled, with the next section peeking out below. The
    buffer is a segmented choice, each segment with its size and the output latency it gives (the
    controller writes both)."""
    base = PREFS + "/Audio"
    top = lambda y, h, side=40: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-2 * side, h))
    gap = 8
    seg_w = (1080 - 2 * 24 - 2 * 40 - (len(BUFFER_SIZES) - 1) * gap) / float(len(BUFFER_SIZES))
    segments = []
    for i, frames in enumerate(BUFFER_SIZES):
        segments.append(obj(str(frames), rect((0, 0.5), None, (0, 0.5), (i * (seg_w + gap), 0), (seg_w, 136)),
                            [image(RAISED, 12, True),
                             button([listener("Preferences", "PreferencesController", "ChooseBufferSize", [i])])],
                            [label("Frames", str(frames), rect((0, 0.5), (1, 1), (0.5, 0.5), (0, -4), (0, -16)),
                                   40, TEXT2, True),
                             label("Latency", "", rect((0, 0), (1, 0.5), (0.5, 0.5), (0, 12), (0, -16)),
                                   28, TEXT2)]))
    fields = {
        "BufferChoices": [{"component": "Button", "path": "%s/Choice/%d" % (base, f)} for f in BUFFER_SIZES],
        "BufferSummary": {"component": "Text", "path": base + "/Summary"},
        "UnderrunsText": {"component": "Text", "path": base + "/Underruns"},
        "FixedNote": {"component": "Text", "path": base + "/Fixed"},
        "selectedColor": ACCENT, "normalColor": RAISED, "disabledSelectedColor": "#3A3F52FF",
        "selectedTextColor": TEXT, "normalTextColor": TEXT2, "disabledTextColor": DIM_TEXT,
        "switchTextColor": TEXT}
    y = 32
    audio = obj("Audio", top(y, AUDIO_H, 24), [image(PANEL, 18, False)], [
        label("Title", "Audio buffer", top(32, 56), 40, TEXT, True, "middle-left"),
        label("Detail", "A smaller buffer answers your taps sooner; a larger one keeps the sound from "
              "breaking up on a busy device.", top(96, 88), 30, TEXT2, False, "top-left", True),
        obj("Choice", top(208, 136), None, segments),
        label("Summary", "", top(368, 48), 32, TEXT, False, "middle-left"),
        label("Underruns", "", top(420, 44), 30, TEXT2, False, "middle-left"),
        label("Fixed", "", top(472, 44), 30, TEXT, False, "middle-left"),
    ])
    y += AUDIO_H + SECTION_GAP
    timing, timing_fields = timing_section(y)
    fields.update(timing_fields)
    y += TIMING_H + SECTION_GAP
    recording, recording_fields = recording_section(y)
    fields.update(recording_fields)
    y += RECORDING_H + SECTION_GAP
    link, link_fields = link_section(y)
    fields.update(link_fields)
    y += LINK_H + SECTION_GAP
    midi, midi_fields = midi_section(y)
    fields.update(midi_fields)
    y += MIDI_H + 32
    # The page: a scroll view over the sections (dragged, or turned by a mouse wheel; the keyboard's
    # focus scrolls it to the control it moves to).
    body = obj("Body", fill((0, FREE_H), (0, -TOP_H)),
               [image("#00000000", 0, True), {"type": "ScrollView", "fields": {"vertical": True}}],
               [obj("Content", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, y)), None,
                    [audio, timing, recording, link, midi])])
    return list_screen("Preferences", "Preferences", "PreferencesController", [body], fields)


QUANTA = [("none", "Now"), ("beat", "Beat"), ("half-bar", "\u00bd bar"), ("bar", "Bar"),
          ("2-bars", "2 bars"), ("4-bars", "4 bars")]  # engine::LaunchQuantum, in order


def switch_row(name, base, title, y, top, method="ReadTimingToggles"):
    """A labelled on/off switch (a Toggle with the settings panel's look); a flip calls
    PreferencesController.<method> (ReadTimingToggles unless told)."""
    path = base + "/" + name
    return obj(name, top(y, 88),
               [image("#00000000", 0, True),
                {"type": "Toggle", "fields": {"isOn": False, "graphic": {"object": path + "/Switch/On"},
                                              "onValueChanged": [listener("Preferences", "PreferencesController",
                                                                          method)]}}],
               [label("Label", title, rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-160, 0)), 34, TEXT, False,
                      "middle-left"),
                obj("Switch", rect((1, 0.5), None, (1, 0.5), (0, 0), (112, 60)), [image(HAIRLINE, 30)], [
                    obj("Off", rect((0, 0.5), None, (0.5, 0.5), (30, 0), (44, 44)), [image(TEXT2, 22)]),
                    obj("On", fill(), [image(ACCENT, 30)],
                        [obj("Knob", rect((1, 0.5), None, (0.5, 0.5), (-30, 0), (44, 44)), [image(TEXT, 22)])],
                        False),
                ])])


def timing_section(y0):
    """The timing options under the audio buffer: when a pressed loop starts (a segmented
    choice), the tempo (slower / faster around its value), the metronome with its volume,
    count-in and bar-locked takes (switches), and a status line."""
    base = PREFS + "/Timing"
    top = lambda y, h, side=40: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-2 * side, h))
    gap = 8
    seg_w = (1080 - 2 * 24 - 2 * 40 - (len(QUANTA) - 1) * gap) / float(len(QUANTA))
    segments = [text_button(key, rect((0, 0.5), None, (0, 0.5), (i * (seg_w + gap), 0), (seg_w, 104)), caption,
                            [listener("Preferences", "PreferencesController", "ChooseQuantum", [i])],
                            RAISED, 32, TEXT2, True, 12)
                for i, (key, caption) in enumerate(QUANTA)]
    vol = base + "/MetronomeVolume/Slider"
    volume = obj("MetronomeVolume", top(484, 88), None, [
        label("Label", "Click volume", rect((0, 0), (0, 1), (0, 0.5), (0, 0), (300, 0)), 34, TEXT, False,
              "middle-left"),
        obj("Slider", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                       "offsetMin": [320, 0], "offsetMax": [0, 0]},
            [image("#00000000", 0, True),
             {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 0.5, "direction": "leftToRight",
                                           "fillRect": {"object": vol + "/Track/FillArea/Fill"},
                                           "handleRect": {"object": vol + "/Track/HandleArea/Handle"}}}],
            [obj("Track", rect((0, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (-48, 16)), [image(RAISED, 8)], [
                obj("FillArea", fill(), None,
                    [obj("Fill", rect((0, 0), (0.5, 1), (0, 0.5), (0, 0), (0, 0)), [image(ACCENT, 8)])]),
                obj("HandleArea", fill(), None,
                    [obj("Handle", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (52, 52)), [image(TEXT, 26)])]),
            ])]),
    ])
    tempo = obj("Tempo", top(268, 112), None, [
        label("Label", "Tempo", rect((0, 0), (0, 1), (0, 0.5), (0, 0), (200, 0)), 34, TEXT, False, "middle-left"),
        text_button("Slower", rect((1, 0.5), None, (1, 0.5), (-(112 + 16 + 420 + 16), 0), (112, 104)), "\u2212",
                    [listener("Preferences", "PreferencesController", "StepTempo", [-1])], RAISED, 48, TEXT, True, 12),
        label("Value", "", rect((1, 0.5), None, (1, 0.5), (-(112 + 16), 0), (420, 104)), 34, TEXT, True),
        text_button("Faster", rect((1, 0.5), None, (1, 0.5), (0, 0), (112, 104)), "+",
                    [listener("Preferences", "PreferencesController", "StepTempo", [1])], RAISED, 48, TEXT, True, 12),
    ])
    section = obj("Timing", top(y0, TIMING_H, 24), [image(PANEL, 18, False)], [
        label("Title", "Timing", top(32, 56), 40, TEXT, True, "middle-left"),
        label("Detail", "Where a pressed loop starts:", top(96, 44), 30, TEXT2, False, "middle-left"),
        obj("Quantum", top(148, 104), None, segments),
        tempo,
        switch_row("Metronome", base, "Metronome", 392, top),
        volume,
        switch_row("MetronomeRecorded", base, "Metronome in recordings", 576, top),
        switch_row("CountIn", base, "Count in one bar before recording", 668, top),
        switch_row("BarLocked", base, "Takes start and end on a bar line", 760, top),
        label("Status", "", top(852, 44), 30, TEXT2, False, "middle-left"),
    ])
    fields = {
        "QuantumChoices": [{"component": "Button", "path": "%s/Quantum/%s" % (base, key)} for key, _ in QUANTA],
        "TempoText": {"component": "Text", "path": base + "/Tempo/Value"},
        "MetronomeToggle": {"component": "Toggle", "path": base + "/Metronome"},
        "MetronomeVolumeSlider": {"component": "Slider", "path": vol},
        "MetronomeRecordedToggle": {"component": "Toggle", "path": base + "/MetronomeRecorded"},
        "CountInToggle": {"component": "Toggle", "path": base + "/CountIn"},
        "BarLockedToggle": {"component": "Toggle", "path": base + "/BarLocked"},
        "TimingStatus": {"component": "Text", "path": base + "/Status"}}
    return section, fields


def recording_section(y0):
    """What a take keeps besides its MP3: the lossless switch (a FLAC of the mix and one of each
    channel, for another program) and a line that says what it gives."""
    base = PREFS + "/Recording"
    top = lambda y, h, side=40: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-2 * side, h))
    section = obj("Recording", top(y0, RECORDING_H, 24), [image(PANEL, 18, False)], [
        label("Title", "Recording", top(32, 56), 40, TEXT, True, "middle-left"),
        switch_row("Stems", base, "Keep lossless files and stems", 104, top, "ReadRecordStemsToggle"),
        label("Detail", "Beside the MP3, a FLAC of the mix and one of each channel, lined up to "
              "open together in another program.", top(196, 88), 30, TEXT2, False, "top-left", True),
    ])
    fields = {"RecordStemsToggle": {"component": "Toggle", "path": base + "/Stems"}}
    return section, fields


def link_section(y0):
    """Tempo and phase sync over Ableton Link: the switch, start/stop sharing (greyed while Link is off),
    and a status line the controller writes every frame (peers and the session tempo, or why none)."""
    base = PREFS + "/Link"
    top = lambda y, h, side=40: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-2 * side, h))
    status = plain_text("Status", "", top(292, 112), 30, TEXT2, False, "top-left")
    status["components"][0]["fields"]["wrap"] = True
    section = obj("Link", top(y0, LINK_H, 24), [image(PANEL, 18, False)], [
        label("Title", "Link", top(32, 56), 40, TEXT, True, "middle-left"),
        switch_row("Enabled", base, "Sync tempo and phase with Link", 104, top),
        switch_row("StartStop", base, "Start and stop with the session", 196, top),
        status,
    ])
    fields = {
        "LinkToggle": {"component": "Toggle", "path": base + "/Enabled"},
        "LinkStartStopToggle": {"component": "Toggle", "path": base + "/StartStop"},
        "LinkStatus": {"component": "Text", "path": base + "/Status"}}
    return section, fields


def midi_section(y0):
    """MIDI controllers: what the input sees (the connected ports, or why there is no MIDI), how to learn
    a pad, the clock output switch and the way back to the default map (with a line that says it is done)."""
    base = PREFS + "/Midi"
    top = lambda y, h, side=40: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-2 * side, h))
    # Port names come from the MIDI system: shown as they are, never read as markup.
    status = plain_text("Status", "", top(100, 84), 32, TEXT, False, "top-left")
    status["components"][0]["fields"].update({"wrap": True, "ellipsis": True})
    clock_row = switch_row("ClockOut", base, "Send MIDI clock (24 per beat, start and stop)", 292, top,
                           "ReadMidiClockToggle")
    clock_row["children"][0]["components"][0]["fields"]["minFontSize"] = 26
    section = obj("Midi", top(y0, MIDI_H, 24), [image(PANEL, 18, False)], [
        label("Title", "MIDI controllers", top(32, 56), 40, TEXT, True, "middle-left"),
        status,
        label("Hint", "Hold a pad and press F2, then hit a key or pad on your controller", top(196, 84), 30,
              TEXT2, False, "top-left", True),
        clock_row,
        text_button("ResetMap", top(400, 104), "Reset to the default map",
                    [listener("Preferences", "PreferencesController", "ResetMidiMap")], RAISED, 34, TEXT, False, 12),
        label("Notice", "", top(520, 44), 30, TEXT2, False, "middle-left"),
    ])
    fields = {
        "MidiStatus": {"component": "Text", "path": base + "/Status"},
        "MidiClockOutToggle": {"component": "Toggle", "path": base + "/ClockOut"},
        "MidiNotice": {"component": "Text", "path": base + "/Notice"}}
    return section, fields


# ----------------------------------------------------------------------------- consent

# The consent toggles: a ring when off, a filled ring when on, in the accent colour.
TOGGLE = 88
CONSENT_OK_ON, CONSENT_OK_OFF = ACCENT, HAIRLINE
ADVERTISING_PURPOSE = ("Personalised adverts",
                       "Adverts chosen for you by our advertising partners, from how you use the app.")
SUPPORT_PURPOSE = ("Support and analytics",
                   "Crash reports and anonymous usage statistics that help us fix and improve LoopGrid.")


def consent_toggle(name, r, title, detail, on=None, off=None, width=700):
    """A MyImageToggleButton (the ring) with its title and detail as children, so a tap on the
    words toggles it too and hiding the toggle hides its words."""
    f = {"activeSprite": {"asset": "builtin/icon/dot"}, "inactiveSprite": {"asset": "builtin/icon/ring"}}
    if on:
        f["onActivate"] = on
    if off:
        f["onDeactivate"] = off
    words = [obj("Title", rect((1, 1), None, (0, 1), (32, 4), (width, 52)),
                 [text(title, 40, TEXT, True, "middle-left", False, True)])]
    if detail:
        words.append(obj("Detail", rect((1, 1), None, (0, 1), (32, -52), (width, 88)),
                         [text(detail, 30, TEXT2, False, "top-left", True, True)]))
    return obj(name, r, [image(ACCENT, 0, True, "builtin/icon/ring"), {"type": "MyImageToggleButton", "fields": f}],
               words)


def link_list(name, r, size=32):
    """A rich text filled with partner links by a consent dialog; OpenHyperlinks colours them and
    opens the one tapped."""
    return obj(name, r, [text("", size, TEXT, False, "top-left", True, True),
                         {"type": "OpenHyperlinks", "fields": {"LinkColor": ACCENT}}])


def start_dialog():
    """The consent start dialog (GDPRStartDialogController at InitScene/ConsentDialog): two
    pages, each a centred panel on its own 60 % black overlay, both hidden until the
    consent service shows the dialog."""
    base = "ConsentDialog"
    main = base + "/MainPanel/Panel"
    purposes = base + "/PurposesPanel/Panel"
    call = lambda method: listener(base, "GDPRStartDialogController", method)
    comp = {"type": "GDPRStartDialogController", "fields": {
        "MainPanel": {"object": base + "/MainPanel"},
        "OkButton": {"component": "Button", "path": main + "/Ok"},
        "AdvToggle": {"component": "MyImageToggleButton", "path": main + "/AdvToggle"},
        "SupportToggle": {"component": "MyImageToggleButton", "path": main + "/SupportToggle"},
        "PPToggle": {"component": "MyImageToggleButton", "path": main + "/PPToggle"},
        "OkButtonActiveColor": CONSENT_OK_ON,
        "OkButtonInctiveColor": CONSENT_OK_OFF,
        "PurposesPanel": {"object": base + "/PurposesPanel"},
        "AdvertisingText": {"component": "Text", "path": purposes + "/AdvertisingLinks"},
        "SupportAndAnalyticsText": {"component": "Text", "path": purposes + "/SupportLinks"}}}
    W, H = 944, 1360
    top = lambda y, h: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-112, h))
    main_page = obj("MainPanel", fill(), [image("#00000099", 0, True)], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (W, H)), [image(PANEL, 18, True)], [
            label("Title", "Your privacy", top(56, 80), 56, TEXT, True, "middle-left"),
            label("Body", "LoopGrid is free thanks to adverts. With your consent we and our partners use "
                  "data from this device to choose adverts for you and to see how the app is doing. "
                  "You can change your choices at any time in the settings.",
                  top(160, 230), 34, TEXT2, False, "top-left", True),
            consent_toggle("AdvToggle", rect((0, 1), None, (0, 1), (56, -440), (TOGGLE, TOGGLE)),
                           *ADVERTISING_PURPOSE),
            consent_toggle("SupportToggle", rect((0, 1), None, (0, 1), (56, -620), (TOGGLE, TOGGLE)),
                           *SUPPORT_PURPOSE),
            text_button("LearnMore", rect((0, 1), (1, 1), (0.5, 1), (0, -810), (-112, 96)),
                        "Learn more about the purposes and partners", [call("ShowPurposesPanel")],
                        RAISED, 32, ACCENT, False, 12),
            obj("Hairline", rect((0, 1), (1, 1), (0.5, 1), (0, -954), (-112, 2)), [image(HAIRLINE)]),
            consent_toggle("PPToggle", rect((0, 1), None, (0, 1), (56, -1000), (TOGGLE, TOGGLE)),
                           "I accept the privacy policy", None,
                           [call("OnPPToggleOn")], [call("OnPPToggleOff")]),
            obj("PrivacyPolicy", rect((0, 1), None, (0, 1), (176, -1060), (700, 52)),
                [text("<link=\"privacy-policy\">Read the privacy policy</link>", 30, TEXT2, False,
                      "middle-left", False, True),
                 {"type": "OpenHyperlinks", "fields": {"LinkColor": ACCENT, "OnClick": [call("OpenPPLink")]}}]),
            obj("Ok", rect((0, 0), (1, 0), (0.5, 0), (0, 56), (-112, 120)),
                [image(CONSENT_OK_OFF, 12, True), button([call("OnOkButton")]), color_animator("IMAGE")],
                [label("Label", "OK", fill(), 40, TEXT, True)]),
        ]),
    ], False)
    purposes_page = obj("PurposesPanel", fill(), [image("#00000099", 0, True)], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (W, H)), [image(PANEL, 18, True)], [
            label("Title", "Purposes and partners", top(56, 80), 56, TEXT, True, "middle-left"),
            label("AdvertisingTitle", ADVERTISING_PURPOSE[0], top(176, 56), 40, TEXT, True, "middle-left"),
            label("AdvertisingBody", "Adverts keep LoopGrid free. With your consent our advertising partners "
                  "may use an advertising identifier and how you use the app to choose the adverts you see; "
                  "without it you still see adverts, chosen without your data.",
                  top(240, 200), 30, TEXT2, False, "top-left", True),
            link_list("AdvertisingLinks", top(452, 150)),
            label("SupportTitle", SUPPORT_PURPOSE[0], top(640, 56), 40, TEXT, True, "middle-left"),
            label("SupportBody", "Crash reports and anonymous statistics of which screens and buttons are used "
                  "tell us what to fix and improve first. They never hold your recordings.",
                  top(704, 160), 30, TEXT2, False, "top-left", True),
            link_list("SupportLinks", top(876, 150)),
            text_button("Back", rect((0, 0), (1, 0), (0.5, 0), (0, 56), (-112, 120)), "BACK",
                        [call("ShowMainPanel")], RAISED, 40, TEXT),
        ]),
    ], False)
    return obj("ConsentDialog", fill(), [comp], [main_page, purposes_page])


def init_scene():
    controller = {"type": "InitSceneController", "fields": {
        "gdprStartDialogController": {"component": "GDPRStartDialogController", "path": "ConsentDialog"}}}
    return obj("InitScene", fill(), [image(BG, 0, False), controller], [
        label("Logo", "LoopGrid", rect((0.5, 0.5), None, (0.5, 0.5), (0, 120), (900, 120)), 96, TEXT, True),
        label("Subtitle", "Starting\u2026", rect((0.5, 0.5), None, (0.5, 0.5), (0, 20), (900, 60)), 34, TEXT2),
        start_dialog(),
    ])


def gdpr_settings():
    """The consent settings dialog, opened by the launchpad's settings button. Its controller sits
    on the overlay object, which is the dialog's SettingsPanel."""
    base = "GDPRSettings"
    panel = base + "/Panel"
    call = lambda method: listener(base, "GDPRSettingsController", method)
    comp = {"type": "GDPRSettingsController", "fields": {
        "SettingsPanel": {"object": base},
        "AdvertisingToggle": {"component": "MyImageToggleButton", "path": panel + "/AdvertisingToggle"},
        "SupportAndAnalyticsToggle": {"component": "MyImageToggleButton", "path": panel + "/SupportToggle"},
        "TextDescriptionText": {"component": "Text", "path": panel + "/Description"},
        "AdvertisingText": {"component": "Text", "path": panel + "/AdvertisingLinks"},
        "SupportAndAnalyticsText": {"component": "Text", "path": panel + "/SupportLinks"},
        "OkButtonText": {"component": "Text", "path": panel + "/Ok/Label"},
        "GdprUser": "SAVE",
        "NotGdprUser": "OK",
        "Panel": {"object": panel},
        "ContentGap": 48}}
    top = lambda y, h: rect((0, 1), (1, 1), (0.5, 1), (0, -y), (-112, h))
    return obj(base, fill(), [image("#00000099", 0, True), comp], [
        obj("Panel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 80), (944, 1400)), [image(PANEL, 18, True)], [
            label("Title", "Privacy", top(56, 80), 56, TEXT, True, "middle-left"),
            label("Purposes", "LoopGrid is free thanks to adverts. These partners show them, and these services "
                  "help us keep the app running.", top(156, 110), 32, TEXT2, False, "top-left", True),
            label("AdvertisingTitle", "Advertising", top(290, 52), 36, TEXT, True, "middle-left"),
            link_list("AdvertisingLinks", top(346, 140)),
            label("SupportTitle", "Support and analytics", top(500, 52), 36, TEXT, True, "middle-left"),
            link_list("SupportLinks", top(556, 140)),
            label("Description", "Your choices. A change to advertising applies from the next start.",
                  top(730, 100), 32, TEXT2, False, "top-left", True),
            consent_toggle("AdvertisingToggle", rect((0, 1), None, (0, 1), (56, -850), (TOGGLE, TOGGLE)),
                           *ADVERTISING_PURPOSE),
            consent_toggle("SupportToggle", rect((0, 1), None, (0, 1), (56, -1010), (TOGGLE, TOGGLE)),
                           *SUPPORT_PURPOSE),
            text_button("MoreSettings", rect((0, 0), None, (0, 0), (56, 56), (400, 120)), "More settings",
                        [call("OnOkButton"), listener("Settings", "PanelToggle", "Show")], RAISED, 34, TEXT),
            text_button("Ok", rect((1, 0), None, (1, 0), (-56, 56), (400, 120)), "OK", [call("OnOkButton")],
                        ACCENT, 40, TEXT),
        ]),
    ], False)


def tutorial():
    return obj("Tutorial", fill(), [image("#00000099", 0, True),
                                    {"type": "TutorialController", "fields": {
                                        "FirstRecordTutorPanel": {"object": "Tutorial/FirstRecordTutorPanel"}}}], [
        obj("FirstRecordTutorPanel", rect((0.5, 0.5), None, (0.5, 0.5), (0, 0), (840, 420)),
            [image(PANEL, 18, True), button([listener("Tutorial", "TutorialController", "Clicked")])], [
                label("Title", "Your first recording", rect((0, 1), (1, 1), (0.5, 1), (0, -40), (-96, 80)), 48,
                      TEXT, True),
                label("Body", "Everything you play is recorded straight to MP3. Tap anywhere to start.",
                      rect((0, 0), (1, 1), (0.5, 0.5), (0, -20), (-120, -200)), 34, TEXT2, False,
                      "middle-center", True),
            ], False),
    ])


def main_scene():
    root = obj("MainScene", fill(), [
        image(BG, 0, False),
        {"type": "MainSceneController", "fields": {
            "LaunchpadController": {"component": "LaunchpadController", "path": "Launchpad"},
            "PresetListController": {"component": "PresetListController", "path": "PresetList"},
            "RecordsListController": {"component": "RecordsListController", "path": "RecordsList"},
            "PreferencesController": {"component": "PreferencesController", "path": "Preferences"}}},
        {"type": "BackButtonCatcher", "fields": {
            "objectsToDisable": [{"object": "Settings"}, {"object": "Tutorial/FirstRecordTutorPanel"}],
            "objectsHandlingBack": [{"object": "GDPRSettings"}],
            "exitAction": [listener("", "MainSceneController", "ShowScreen", ["LaunchpadController"])]}},
    ], [
        launchpad(),
        catalogue_screen(),
        records_list(),
        preferences_screen(),
        save_dialog(),
        settings_panel(),
        gdpr_settings(),
        tutorial(),
    ])
    return root


def loading_scene():
    path = "Progress"
    return obj("PresetLoadingScene", fill(), [
        image(BG, 0, False),
        {"type": "PresetLoadingSceneController", "fields": {
            "ProgressSlider": {"component": "Slider", "path": "Progress"},
            "MessageText": {"component": "Text", "path": "Message"},
            "MessageLoading": "Loading sounds\u2026",
            "MessageLoadingLastLoaded": "Could not load this kit. Loading the last one\u2026",
            "MessageLoadingDefaultPreset": "Loading the default kit\u2026",
            "RetryCount": 2,
            "PresetNameText": {"component": "Text", "path": "Title"}}},
    ], [
        label("Logo", "LoopGrid", rect((0.5, 0.5), None, (0.5, 0.5), (0, 420), (900, 120)), 96, TEXT, True),
        label("Subtitle", "Getting your kit ready", rect((0.5, 0.5), None, (0.5, 0.5), (0, 330), (900, 60)), 34,
              TEXT2),
        obj("Pads", rect((0.5, 0.5), None, (0.5, 0.5), (0, 170), (480, 200)), None, [
            obj("Pad %d" % k, rect((0, 0), None, (0, 0), ((k % 4) * 124, (k // 4) * 104), (108, 88)),
                [image(HUES[(k * 3) % 8] + ("FF" if k in (1, 6) else "55"), 18)]) for k in range(8)]),
        label("Title", "", rect((0.5, 0.5), None, (0.5, 0.5), (0, -30), (960, 80)), 52, TEXT, True),
        obj("Progress", rect((0.5, 0.5), None, (0.5, 0.5), (0, -150), (900, 28)),
            [image(RAISED, 14, False),
             {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 0, "direction": "leftToRight",
                                           "interactable": False, "fillRect": {"object": path + "/Fill"}}}],
            [obj("Fill", rect((0, 0), (0, 1), (0, 0.5), (0, 0), (0, 0)), [image(ACCENT, 14)])]),
        label("Message", "", rect((0.5, 0.5), None, (0.5, 0.5), (0, -240), (960, 120)), 34, TEXT2, False,
              "middle-center", True),
    ])


def write(name, tree):
    with open(os.path.join(HERE, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(tree, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write("MainScene", main_scene())
    write("PresetLoadingScene", loading_scene())
    write("InitScene", init_scene())

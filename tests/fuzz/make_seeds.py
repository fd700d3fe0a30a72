#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, one directory per target under --out.

Seeds come from the repository's own data (data/scenes, data/settings, data/performances,
data/scripts), from the built content when --content names it (catalogue, preset metadata
and manifests, samples, advert inventory and creatives), from the codec tool's generated
Ogg, MP3 and WAV files, and from small hand-made cases for the edges of each format.
Files larger than --max-bytes are left out (libFuzzer would only see their start).
"""

import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

UI_TYPES = {"Image", "Text", "Button", "Slider", "Toggle", "InputField", "GridLayout",
            "ScrollView", "Mask", "AudioSource"}


class Corpus:
    def __init__(self, root, max_bytes):
        self.root = root
        self.max_bytes = max_bytes
        self.counts = {}

    def add(self, target, name, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        if len(data) > self.max_bytes:
            return
        d = os.path.join(self.root, target)
        os.makedirs(d, exist_ok=True)
        safe = "".join(c if c.isalnum() or c in "-_." else "_" for c in name)[:80]
        with open(os.path.join(d, safe), "wb") as f:
            f.write(data)
        self.counts[target] = self.counts.get(target, 0) + 1

    def add_file(self, target, path, prefix=""):
        with open(path, "rb") as f:
            self.add(target, prefix + os.path.basename(path), f.read())


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def dumps(obj):
    return json.dumps(obj, separators=(",", ":"))


# --- images -----------------------------------------------------------------------------

def png(width, height, color_type, bit_depth, rows, interlace=0, extra=b""):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image_seeds(c):
    c.add("image", "rgba-1x1.png", png(1, 1, 6, 8, [b"\xff\x00\x00\x80"]))
    c.add("image", "rgb-3x2.png", png(3, 2, 2, 8, [bytes(range(9)), bytes(range(9, 18))]))
    c.add("image", "grey-alpha-2x2.png", png(2, 2, 4, 8, [b"\x10\xff\x20\x80"] * 2))
    c.add("image", "grey16-2x1.png", png(2, 1, 0, 16, [b"\x00\x01\xff\xff"]))
    c.add("image", "rgba16-1x1.png", png(1, 1, 6, 16, [b"\x00\x01" * 4]))
    plte = (struct.pack(">I", 6) + b"PLTE" + b"\x00\x00\x00\xff\xff\xff" +
            struct.pack(">I", zlib.crc32(b"PLTE\x00\x00\x00\xff\xff\xff") & 0xFFFFFFFF))
    c.add("image", "palette-8x1.png", png(8, 1, 3, 1, [b"\xa5"], extra=plte))
    c.add("image", "interlaced-9x9.png", png(9, 9, 2, 8, [bytes(27)] * 9, interlace=1))
    c.add("image", "truncated.png", png(4, 4, 6, 8, [bytes(16)] * 4)[:40])


# --- JSON documents ---------------------------------------------------------------------

def ui_subtrees(obj, out):
    """Objects of a scene whose whole subtree uses only the ui layer's components."""
    if not isinstance(obj, dict):
        return True
    ok = "prefab" not in obj
    for comp in obj.get("components", []):
        if not isinstance(comp, dict) or comp.get("type") not in UI_TYPES:
            ok = False
    for child in obj.get("children", []):
        ok = ui_subtrees(child, out) and ok
    if ok and obj.get("components"):
        out.append(obj)
    return ok


def prefab_seeds(c, source):
    scenes = os.path.join(source, "data", "scenes")
    for name in sorted(os.listdir(scenes)):
        if not name.endswith(".json"):
            continue
        path = os.path.join(scenes, name)
        c.add_file("prefab", path, "scene-")
        subtrees = []
        ui_subtrees(read_json(path), subtrees)
        # The largest few that fit: they cover most field kinds.
        subtrees.sort(key=lambda o: -len(dumps(o)))
        kept = [o for o in subtrees if len(dumps(o)) <= 8192][:6]
        for i, o in enumerate(kept):
            c.add("prefab", "%s-ui-%d.json" % (name[:-5], i), dumps(o))
    c.add("prefab", "doc-example.json", dumps({
        "name": "Root", "active": True,
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                 "anchoredPosition": [0, 0], "sizeDelta": [0, 0], "z": 0, "scale": [1, 1, 1]},
        "components": [{"type": "Image", "fields": {"color": "#242836FF"}}],
        "children": [
            {"name": "Label", "components": [{"type": "Text", "fields": {"text": "<b>Kick</b>"}}]},
            {"name": "Slider", "components": [{"type": "Slider", "enabled": True, "fields": {
                "minValue": 0, "maxValue": 1, "value": 0.5}}]},
            {"name": "Ref", "components": [{"type": "Button", "fields": {
                "targetGraphic": {"component": "Image", "path": ""}}}]}]}))
    c.add("prefab", "deep-children.json",
          '{"name":"a","children":[' * 40 + '{"name":"z"}' + "]}" * 40)
    c.add("prefab", "empty-object.json", "{}")


def content_seeds(c, content):
    catalog = os.path.join(content, "catalog.json")
    if not os.path.isfile(catalog):
        return False
    c.add_file("catalog", catalog)
    doc = read_json(catalog)
    assets = doc.get("assets", [])
    # Small catalogues of one kind each, and every location and hash as a path seed.
    kinds = {}
    for a in assets:
        kinds.setdefault(a.get("kind"), []).append(a)
    for kind, items in kinds.items():
        c.add("catalog", "kind-%s.json" % kind, dumps({"version": 1, "assets": items[:3]}))
    for i, a in enumerate(assets[:40]):
        c.add("contentpath", "location-%d" % i, a.get("location", ""))
    for i, a in enumerate(assets[:4]):
        c.add("contentpath", "hash-%d" % i, a.get("sha256", "") + "\n")
    presets = os.path.join(content, "presets")
    for label in sorted(os.listdir(presets)) if os.path.isdir(presets) else []:
        d = os.path.join(presets, label)
        for name, target, prefix in (("meta.json", "settings", b"\x01"),
                                     ("manifest.json", "manifest", b"")):
            p = os.path.join(d, name)
            if os.path.isfile(p):
                with open(p, "rb") as f:
                    c.add(target, label + "-" + name, prefix + f.read())
        samples = os.path.join(d, "samples")
        if os.path.isdir(samples):
            files = sorted(os.listdir(samples), key=lambda n: os.path.getsize(os.path.join(samples, n)))
            for n in files[:2]:
                c.add_file("ogg", os.path.join(samples, n), label + "-")
    plist = os.path.join(content, "PresetMetaList.json")
    if os.path.isfile(plist):
        c.add_file("contentpath", plist)
    ads = os.path.join(content, "remote", "ads")
    inventory = os.path.join(ads, "inventory.json")
    if os.path.isfile(inventory):
        c.add_file("adinventory", inventory)
    creatives = os.path.join(ads, "creatives")
    if os.path.isdir(creatives):
        for n in sorted(os.listdir(creatives)):
            c.add_file("image", os.path.join(creatives, n))
    return True


def handmade_content(c):
    h = "0" * 63 + "a"
    entry = {"key": "house/sample/00", "kind": "bytes", "labels": ["house"],
             "location": "presets/house/samples/00.ogg", "size": 3, "sha256": h}
    remote = dict(entry, key="lofi/sample/00", labels=["lofi", "remote"],
                  location="remote://presets/lofi/samples/00.ogg")
    c.add("catalog", "small.json", dumps({"version": 1, "assets": [entry, remote, dict(
        entry, key="house/grid", kind="prefab", location="presets/house/grid.json"), dict(
        entry, key="house/meta", kind="settings", location="presets/house/meta.json"), dict(
        entry, key="house/cover", kind="image", location="presets/house/cover.png")]}))
    c.add("catalog", "unsafe.json", dumps({"version": 1, "assets": [dict(entry, location="../x")]}))
    for i, p in enumerate(["presets/house/00.ogg", "a/../b", "/etc/passwd", "a//b", "a\\b",
                           "remote://x", "%2e%2e/x", "ok.json?x=1", "\u00e9t\u00e9/\u00fc.ogg",
                           "a/" * 100 + "z", ".", "a/./b", "C:/x", ""]):
        c.add("contentpath", "path-%d" % i, p)
    c.add("contentpath", "hash-upper", "A" * 64)
    c.add("contentpath", "hash-crlf", "f" * 64 + "\r\n")
    c.add("adinventory", "doc-example.json", dumps({"version": 1, "adverts": [
        {"id": "kit-trap-banner", "format": "banner", "creative": "creatives/trap-banner.png",
         "sha256": h, "size": 55310, "action": {"type": "catalogue", "preset": "trap"}},
        {"id": "link-web", "format": "interstitial", "creative": "creatives/web.png",
         "sha256": h, "size": 23305, "action": {"type": "url", "url": "https://loopgrid.app/"}}]}))
    c.add("adinventory", "deep.json", '{"version":1,"x":' + "[" * 20 + "]" * 20 + "}")


def settings_seeds(c, source):
    with open(os.path.join(source, "data", "settings", "GlobalSettings.json"), "rb") as f:
        text = f.read()
    c.add("settings", "GlobalSettings.json", b"\x00" + text)
    doc = json.loads(text)
    gdpr = doc.get("GDPRConfig")
    if isinstance(gdpr, dict):
        for k in list(gdpr):
            c.add("settings", "GlobalSettings-without-GDPR-%s.json" % k,
                  b"\x00" + dumps(dict(doc, GDPRConfig={x: v for x, v in gdpr.items() if x != k})).encode())
    c.add("settings", "PresetMeta.json", b"\x01" + dumps(
        {"Label": "house", "PresetName": "Deep House", "Cover": "house/cover",
         "PadGrid": "house/grid", "Bpm": 125}).encode())
    c.add("settings", "PresetMeta-big-bpm.json", b"\x01" + dumps(
        {"Label": "x", "PresetName": "x", "Cover": "c", "PadGrid": "g", "Bpm": 2 ** 40}).encode())


def manifest_seeds(c):
    samples = [{"id": i, "key": "k/%d" % i, "type": "LOOP" if i % 6 < 3 else "ONESHOT",
                "name": "S%d" % i} for i in range(48)]
    c.add("manifest", "handmade.json", dumps({"label": "fuzz", "bpm": 120, "samples": samples}))
    c.add("manifest", "short.json", dumps({"label": "fuzz", "bpm": 120, "samples": samples[:3]}))


def engine_seeds(c, source):
    for d, target in (("performances", "performance"), ("scripts", "script")):
        base = os.path.join(source, "data", d)
        for n in sorted(os.listdir(base)):
            if n.endswith(".json"):
                c.add_file(target, os.path.join(base, n))
    c.add("performance", "every-action.json", dumps({"seconds": 4, "events": [
        {"at": 0, "loop": 0}, {"at": 0.5, "oneshot": 5}, {"at": 1, "delay": {"hold": 0.5}},
        {"at": 1.5, "xy": {"hold": 0.5}}, {"at": 2, "channelVolume": {}},
        {"at": 3, "masterVolume": {}}, {"at": 3.5, "mute": True}]}))
    c.add("script", "every-step.json", dumps([
        {"wait": 0.5}, {"waitFor": "MainScene", "timeout": 5}, {"tap": "A/B"},
        {"down": "A", "pointer": 1}, {"up": "A", "pointer": 1},
        {"drag": "A", "from": [0, 0], "to": [1, 1], "seconds": 0.2}, {"key": "Escape"},
        {"text": "hello"}, {"snapshot": "01"}]))


def text_seeds(c, source):
    cases = ["plain", "<b>bold</b>", "<color=#FF0000>red</color>", "<#00FF0080>half</color>",
             '<link="https://loopgrid.app/privacy">Privacy</link> and <link="x">x</link>',
             "<b><color=#123456><link=\"a\">nested</link></color></b>", "<color=#GGGGGG>x",
             "</b></color></link>", "<link=\"unclosed", "<" * 50, "<b>" * 200 + "x",
             "caf\u00e9 \U0001F600 <b>\u00fc</b>", "#FFFFFF", "#FFFFFF00"]
    for i, t in enumerate(cases):
        c.add("richtext", "case-%d" % i, t)
    # Texts authored in the scenes that carry tags.
    found = []

    def walk(o):
        if isinstance(o, dict):
            for v in o.values():
                walk(v)
        elif isinstance(o, list):
            for v in o:
                walk(v)
        elif isinstance(o, str) and "<" in o and len(found) < 20:
            found.append(o)
    scenes = os.path.join(source, "data", "scenes")
    for n in sorted(os.listdir(scenes)):
        if n.endswith(".json"):
            walk(read_json(os.path.join(scenes, n)))
    for i, t in enumerate(found):
        c.add("richtext", "scene-text-%d" % i, t)


# --- binary records and replies ---------------------------------------------------------

def varint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def record(type_name, payload):
    t = type_name.encode()
    return (b"LGDS\x01" + varint(len(t)) + t + varint(len(payload)) + payload +
            struct.pack("<I", zlib.crc32(t + payload) & 0xFFFFFFFF))


def saved_payload(text, items):
    p = b"\x01" + struct.pack("<i", -7) + struct.pack("<Q", 2 ** 63) + struct.pack("<f", 0.5)
    p += varint(len(text)) + text
    p += varint(len(items))
    for name, value, counts in items:
        p += varint(len(name)) + name + struct.pack("<d", value) + varint(len(counts))
        p += b"".join(struct.pack("<q", x) for x in counts)
    return p


def midi_seeds(c):
    # The first byte picks how the rest is split into deliveries.
    c.add("midi", "notes", bytes([0, 0x90, 60, 100, 62, 90, 0x80, 60, 0]))
    c.add("midi", "control-changes", bytes([3, 0xB0, 7, 127, 102, 64, 0xBF, 110, 0]))
    c.add("midi", "sysex", bytes([1, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0x99, 36, 127]))
    c.add("midi", "realtime-inside", bytes([2, 0x90, 0xF8, 60, 0xFA, 100, 0xFC, 0xFE]))
    c.add("midi", "stray-and-common", bytes([5, 60, 100, 0xF2, 1, 2, 0xF1, 3, 0xC0, 4, 5]))


def datasaver_seeds(c):
    full = saved_payload(b"hello", [(b"a", 1.5, [1, 2, 3]), (b"", -0.0, [])])
    c.add("datasaver", "record", record("fuzz::Saved", full))
    c.add("datasaver", "record-trailing", record("fuzz::Saved", full) + b"old bytes")
    c.add("datasaver", "record-empty-lists", record("fuzz::Saved", saved_payload(b"", [])))
    c.add("datasaver", "record-other-type", record("fuzz::Other", full))
    c.add("datasaver", "payload", full)
    c.add("datasaver", "huge-count", b"LGDS\x01\x0bfuzz::Saved" + varint(2 ** 62))


def http_seeds(c):
    body = b'{"countryCode":"DE","region":"BE"}'
    c.add("http", "ok", b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    c.add("http", "close", b"HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + body)
    c.add("http", "chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
          b"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
    c.add("http", "gzip", b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" +
          zlib.compress(body))
    c.add("http", "truncated", b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort")
    c.add("http", "not-found", b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    c.add("http", "redirect", b"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n")
    c.add("http", "continue", b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx")
    c.add("http", "too-large", b"HTTP/1.1 200 OK\r\nContent-Length: 9999999\r\n\r\n" + b"x" * 100)


def geoip_seeds(c):
    for i, t in enumerate([
            '{"status":"success","country":"Germany","countryCode":"DE","region":"BE",'
            '"regionName":"Berlin","city":"Berlin","lat":52.5,"lon":13.4,"query":"1.2.3.4"}',
            '{"countryCode":"US","region":"CA"}', '{"region":"CA","countryCode":"US"}',
            '{"a":{"countryCode":"FR"},"region":1}', '{"countryCode":null,"region":"x"}',
            '[{"countryCode":"IT","region":"RM"}]', '{"status":"fail","message":"reserved range"}',
            "[" * 40 + "]" * 40, '{"countryCode":"\\u0044E","region":"\\ud800"}', ""]):
        c.add("geoip", "reply-%d" % i, t)


def codec_seeds(c, tool, out):
    tmp = os.path.join(out, ".codec")
    subprocess.run([tool, tmp], check=True)
    for target in ("ogg", "mp3"):
        d = os.path.join(tmp, target)
        for n in sorted(os.listdir(d)):
            c.add_file(target, os.path.join(d, n))
    shutil.rmtree(tmp)
    for rate, channels, frames in ((8000, 1, 400), (44100, 2, 441), (48000, 2, 96)):
        samples = b"".join(struct.pack("<h", int(12000 * math.sin(i * 0.05)))
                           for i in range(frames * channels))
        fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
        c.add("wav", "sine-%d-%d.wav" % (rate, channels),
              b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " +
              struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(samples)) + samples)


def wav_edges(c):
    # WAV headers at the edges: an extensible header, a zero-length data chunk, an odd
    # unknown chunk before the format.
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    c.add("wav", "minimal.wav", b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " +
          struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 0))
    c.add("wav", "odd-chunk.wav", b"RIFF" + struct.pack("<I", 46) + b"WAVEjunk" +
          struct.pack("<I", 1) + b"x\x00fmt " + struct.pack("<I", 16) + fmt + b"data" +
          struct.pack("<I", 4) + b"\x01\x00\xff\x7f")
    ext = struct.pack("<HHIIHHHHI", 0xFFFE, 2, 48000, 192000, 4, 16, 22, 16, 3) + \
        b"\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
    c.add("wav", "extensible.wav", b"RIFF" + struct.pack("<I", 60 + 4) + b"WAVEfmt " +
          struct.pack("<I", 40) + ext + b"data" + struct.pack("<I", 4) + b"\x00\x00\x00\x00")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--source", required=True, help="the repository")
    ap.add_argument("--out", required=True, help="corpus root (one directory per target)")
    ap.add_argument("--content", help="built content directory (optional)")
    ap.add_argument("--codec-tool", help="fuzz_codec_seeds, for the Ogg, MP3 and WAV seeds")
    ap.add_argument("--max-bytes", type=int, default=65536)
    args = ap.parse_args()

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    c = Corpus(args.out, args.max_bytes)
    image_seeds(c)
    prefab_seeds(c, args.source)
    handmade_content(c)
    have_content = bool(args.content) and content_seeds(c, args.content)
    if not have_content:
        print("make_seeds: no built content at %s; catalogue, manifest and sample seeds are "
              "the hand-made ones only" % args.content)
    settings_seeds(c, args.source)
    manifest_seeds(c)
    engine_seeds(c, args.source)
    text_seeds(c, args.source)
    datasaver_seeds(c)
    http_seeds(c)
    geoip_seeds(c)
    midi_seeds(c)
    if args.codec_tool:
        codec_seeds(c, args.codec_tool, args.out)
    wav_edges(c)
    for target in sorted(c.counts):
        print("make_seeds: %-12s %3d seeds" % (target, c.counts[target]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

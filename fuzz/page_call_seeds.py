#!/usr/bin/env python3
"""Writes the call-sequence target's seeds from the page tests' scenarios.

Each scenario in tests/ui/*.js is read step by step (seekTo, click, byId(...).click(),
type, choose, press, byId(...).value = ...) and every step becomes the calls the page
sends for it (resources/ui/MainUI: the control's handler), in the script format of
FuzzCallScript.h, into fuzz/seeds/calls/<scenario>.txt. The scenarios' projects last tens
of seconds, the fuzz project 2.2 s: times are divided by 20. Steps the page answers without
a call (opening a dialog, reading a list) write nothing; scenarios without a call, no file.
The steps of a function the scenario defines, or imports from a tests/ui/*_common.js
module, count where it is called, as often as it is (a switch ticked by one helper twice is
switched off and on again), not where it is written.

  fuzz/page_call_seeds.py            (from the tree's root or anywhere in it)
"""
import functools
import json
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENARIOS = ROOT / "tests" / "ui"
SEEDS = ROOT / "fuzz" / "seeds" / "calls"
SCALE = 20

STEP = re.compile(
    r'seekTo\((\d+)'
    r'|(?:await\s+)?click\("([^"]+)"\)'
    r'|byId\("([^"]+)"\)\.click\(\)'
    r'|(?:type|typeInto)\("([^"]+)",\s*("(?:[^"\\]|\\.)*"|[A-Za-z_][\w.]*)'
    r'|choose\("([^"]+)",\s*("(?:[^"\\]|\\.)*"|[A-Za-z_][\w.]*)'
    r'|press\("([^"]+)"'
    r'|byId\("([^"]+)"\)\.value\s*=\s*("(?:[^"\\]|\\.)*"|[A-Za-z_][\w.]*)'
    r'|openFirstRecentProject\(\)')


HELPER = re.compile(r'(?:async\s+)?function\s+(\w+)\s*\([^)]*\)\s*\{')
IMPORT = re.compile(r'import\s*\{([^}]*)\}\s*from\s*"\./(\w+_common)\.js"')
# The harness's steps, read by STEP itself wherever a scenario or a module defines its own.
PRIMITIVES = {"seekTo", "click", "type", "typeInto", "choose", "press", "openFirstRecentProject"}
# How deep helpers calling helpers are followed.
MAX_DEPTH = 4


def closing_brace(text, opening):
    """Where the brace at `opening` closes; braces in texts and comments do not count."""
    depth = 0
    at = opening
    while at < len(text):
        c = text[at]
        if text.startswith("//", at):
            at = text.find("\n", at)
            if at < 0:
                return len(text)
        elif text.startswith("/*", at):
            at = text.find("*/", at)
            if at < 0:
                return len(text)
            at += 1
        elif c in "\"'`":
            at += 1
            while at < len(text) and text[at] != c:
                at += 2 if text[at] == "\\" else 1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return at
        at += 1
    return len(text)


def split_helpers(text):
    """The functions the scenario defines (name: body) and its text without them."""
    bodies = {}
    rest = []
    at = 0
    for match in HELPER.finditer(text):
        if match.start() < at:
            continue  # a function inside another: part of that one's body
        end = closing_brace(text, match.end() - 1)
        bodies[match.group(1)] = text[match.end():end]
        rest.append(text[at:match.start()])
        at = end + 1
    rest.append(text[at:])
    return bodies, "".join(rest)


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


class Page:
    """What the page holds between steps: the playhead, the typed fields, toggles."""

    def __init__(self):
        self.at = 0
        self.fields = {}
        self.clips_on = True
        self.picture = "Presentation"
        self.trim_start = None
        self.opened = False
        self.calls = []

    def field(self, name, default):
        return self.fields.get(name, default)

    def emit(self, *lines):
        self.calls.extend(lines)

    def seek(self, ms):
        self.at = ms // SCALE
        self.emit("OnSeekStart", f"OnSeek {self.at}", "OnSeekEnd")

    def click(self, control):
        at = self.at
        simple = {
            "play": ["OnPlay", "@wait 300"],
            "pause": ["OnPause"],
            "stop": ["OnStop"],
            "undo": ["OnUndo"],
            "layout-mirror": ["OnSwitchoverToggle"],
            "publish-local": ['OnSetPublishMode "Local"', "OnPublish", "@wait 2000"],
            "publish-cancel": ["OnPublishCancel"],
            "publish-open": ["OnPublishOpen"],
            "publish-deck": ["OnExportToPPT"],
            "publish-folder": ['OnPublishBasePathChanged "/published"'],
            "project-save": ["OnSaveProject"],
            "project-close": ["OnCloseProject 1000"],
            "project-delete": ['OnDeleteProject "3F2504E0-4F89-11D3-9A0C-0305E82C3301"'],
            "stt-run": ["OnMakeCaptionsFromSpeech false", "@wait 500"],
            "stt-cancel": ["OnCancelCaptionsFromSpeech"],
            "captions-request": ["OnSTTRequest true"],
            "subrip-save": ['OnSaveClosedCaptionScriptFile "/captions.srt" false',
                            'OnSaveClosedCaptionScriptFile "/captions.srt" true'],
            "auto-tone": ["OnAutoToneChanged true"],
            "auto-color": ["OnAutoColorChanged true"],
            "auto-contrast": ["OnAutoContrastChanged true"],
            "noise-reduce": ["OnNoiseReduceChanged true"],
            "include-mouse": ["OnIncludeMouse true"],
            "branding-icon": ['OnBrandingIconChanged true "/icon.png" false ""'],
            "diag-make": ["OnGenerateDumpZipFile"],
            "diag-save": ['OnSaveDiagLogs "/diagnostics.zip"'],
            "diag-send": ["OnSendDiagLogs"],
            "pref-usage": ["OpenBeaconryDialog"],
            "pref-refresh-devices": ["RefreshDeviceList"],
            "pref-project-folder": ['OnRecordingPreferencesChanged 0 "" "" "/projects" false'],
            "share-launch": ["OnLaunchSocialShare 0"],
            "new-project": ['OnReadyForCapture 0 false "" "" false', "OnStartCapture"],
            "rec-end": ["OnCancelRecord true"],
            "record-end": ["OnCancelRecord true"],
            "rec-pause": ["OnPause"],
            "record-continue": ['OnReadyForCapture 0 true "" "" false', "OnStartCapture"],
            "cloud-upload": ['OnAssemblonUpload "server" "room" "secret" true false'],
            "cloud-cancel": ["OnCancelAssemblonUpload"],
            "open-project": ['OnOpenProject "%s"' % self.field("open-path", "$PROJECT")],
            "browse-project": ['OnOpenProject "%s"' % self.field("open-path", "$PROJECT")],
        }
        if control in simple:
            self.emit(*simple[control])
        elif control == "trim-start":
            self.trim_start = at
            self.emit(f"OnTrimStartMarker {at}")
        elif control == "trim-end" and self.trim_start is not None:
            self.trim_start = None
            self.emit(f"OnTrimEndMarker {at}")
        elif control == "title-add":
            self.emit(f"OnTitleTextEntryAdd {at} 150 {quoted(self.field('title-text', 'Title'))} 0")
        elif control == "title-change":
            self.emit(f"OnTitleTextEntryUpdate {at} {at} 150 "
                      f"{quoted(self.field('title-text', 'Title'))} 1")
        elif control == "title-delete":
            self.emit(f"OnTitleTextEntryDelete {at}")
        elif control == "lower-third-add":
            self.emit(f"OnLowerThirdEntryAdd {at} 150 "
                      f"{quoted(self.field('lower-third-name', 'Name'))} "
                      f"{quoted(self.field('lower-third-role', 'Role'))}")
        elif control == "lower-third-change":
            self.emit(f"OnLowerThirdEntryUpdate {at} {at} 150 "
                      f"{quoted(self.field('lower-third-name', 'Name'))} "
                      f"{quoted(self.field('lower-third-role', 'Role'))}")
        elif control == "caption-add":
            self.emit(f"OnClosedCaptionAdd 0 {at} 100 "
                      f"{quoted(self.field('caption-new-text', 'Caption'))} 0")
        elif control == "panzoom-mode":
            picture = self.picture
            self.emit("OnPanZoomPreviewChange true",
                      f"On{picture}PanZoomChangeStart {at} 0.25 0.25 2 2 1",
                      f"On{picture}PanZoomChange {at} 0.25 0.25 2 2 1",
                      f"On{picture}PanZoomChangeEnd")
        elif control == "panzoom-reset":
            picture = self.picture
            self.emit(f"On{picture}PanZoomChange {at} 0 0 1 2 1")
        elif control == "branding-clips":
            self.clips_on = not self.clips_on
            on = "true" if self.clips_on else "false"
            self.emit(f'OnBrandingVideoChanged {on} "plain" {on} "plain" false ""')
        elif control == "captions-on":
            self.emit("OnSetClosedCaptionState true")
        elif control == "project-rename":
            self.emit(f"OnRenameProject {quoted(self.field('project-new-name', 'Renamed'))} true")

    def step(self, match):
        (seek, click, element_click, typed_field, typed_value, chosen, chosen_value, key,
         set_field, set_value) = match.groups()
        if seek:
            self.seek(int(seek))
        elif click or element_click:
            self.click(click or element_click)
        elif typed_field:
            self.fields[typed_field] = literal(typed_value, typed_field)
        elif set_field:
            self.fields[set_field] = literal(set_value, set_field)
        elif chosen == "panzoom-picture":
            self.picture = "Presenter" if "presenter" in chosen_value else "Presentation"
        elif chosen in ("microphone", "camera"):
            self.emit(f'OnRecordingPreferencesChanged 0 {quoted(literal(chosen_value, chosen))} '
                      f'"" "/projects" false')
        elif key == " ":
            self.emit("OnPlay", "@wait 300", "OnPause")
        elif key == "z":
            self.emit("OnUndo")
        elif key == "ArrowRight":
            self.seek((self.at + 100) * SCALE)
        elif not any(match.groups()):
            # openFirstRecentProject(): the first is the open the fuzz target makes itself
            # before a script; a later one opens the project again.
            if self.opened:
                self.emit('OnOpenProject "$PROJECT"')
            self.opened = True


def literal(text, name):
    """A quoted JavaScript text as it reads; a variable's name as a plain text of its own."""
    if text.startswith('"'):
        return json.loads(text)
    return name.replace("-", " ").title()


def walk(page, text, bodies, depth):
    """The steps of `text` in order, a helper's steps at each of its calls."""
    found = [(m.start(), m, None) for m in STEP.finditer(text)]
    if bodies and depth < MAX_DEPTH:
        calls = re.compile(r"\b(%s)\s*\(" % "|".join(map(re.escape, bodies)))
        found += [(m.start(), None, m.group(1)) for m in calls.finditer(text)]
    for _, step, helper in sorted(found, key=lambda item: item[0]):
        if step is not None:
            page.step(step)
        else:
            walk(page, bodies[helper], bodies, depth + 1)


@functools.lru_cache(maxsize=None)
def module_helpers(module):
    """The functions a tests/ui/*_common.js module defines, read once for every scenario."""
    return split_helpers((SCENARIOS / (module + ".js")).read_text(encoding="utf-8"))[0]


def main():
    SEEDS.mkdir(parents=True, exist_ok=True)
    written = 0
    for scenario in sorted(SCENARIOS.glob("*.js")):
        page = Page()
        own, text = split_helpers(scenario.read_text(encoding="utf-8"))
        bodies = {name: body for name, body in own.items() if name not in PRIMITIVES}
        for names, module in IMPORT.findall(text):
            shared = module_helpers(module)
            for name in (name.strip() for name in names.split(",")):
                if name in shared and name not in PRIMITIVES:
                    bodies.setdefault(name, shared[name])
        walk(page, text, bodies, 0)
        if not page.calls:
            continue
        lines = [f"# the calls of tests/ui/{scenario.name}"] + page.calls
        (SEEDS / (scenario.stem + ".txt")).write_text("\n".join(lines) + "\n", encoding="utf-8")
        written += 1
    print(f"page_call_seeds: {written} seeds in {SEEDS.relative_to(ROOT)}")


if __name__ == "__main__":
    main()

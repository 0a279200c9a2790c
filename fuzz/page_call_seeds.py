#!/usr/bin/env python3
"""Writes the call-sequence target's seeds from the page tests' scenarios.

Each scenario in tests/ui/*.js is read step by step (seekTo, click, byId(...).click(),
type, choose, press, byId(...).value = ...) and every step becomes the calls the page
sends for it (resources/ui/MainUI: the control's handler), in the script format of
FuzzCallScript.h, into fuzz/seeds/calls/<scenario>.txt. The scenarios' projects last tens
of seconds, the fuzz project 2.2 s: times are divided by 20. Steps the page answers without
a call (opening a dialog, reading a list) write nothing; scenarios without a call, no file.

  fuzz/page_call_seeds.py            (from the tree's root or anywhere in it)
"""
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


def literal(text, name):
    """A quoted JavaScript text as it reads; a variable's name as a plain text of its own."""
    if text.startswith('"'):
        return json.loads(text)
    return name.replace("-", " ").title()


def main():
    SEEDS.mkdir(parents=True, exist_ok=True)
    written = 0
    for scenario in sorted(SCENARIOS.glob("*.js")):
        page = Page()
        for match in STEP.finditer(scenario.read_text(encoding="utf-8")):
            page.step(match)
        if not page.calls:
            continue
        lines = [f"# the calls of tests/ui/{scenario.name}"] + page.calls
        (SEEDS / (scenario.stem + ".txt")).write_text("\n".join(lines) + "\n", encoding="utf-8")
        written += 1
    print(f"page_call_seeds: {written} seeds in {SEEDS.relative_to(ROOT)}")


if __name__ == "__main__":
    main()

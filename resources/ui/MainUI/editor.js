// The editor: the preview's transport (play, pause, stop, seek, the keyboard), the playhead
// and the project's length, the cuts and the layout changes, and undo. Every time shown is
// time of the edited video (what is cut out does not count); the application's times are
// times of the recording, turned with editedOf/rawOf (timebase.js).
import {$, call, editUnderWay, formatTime, holding, hostFunction, item, listOf,
        refreshControls, state, textOf} from "./core.js";
import {recordingBusy} from "./recording.js";
import {bindTimelineControls, drawTimeline, inQueue, layoutName,
        showTimelinePlayhead} from "./timeline.js";
import {editedOf, rawOf, recordingProjectSpan} from "./timebase.js";

// The calls after which the application keeps one step to undo, and the calls that leave
// that step as it is; any other call ends the chance to undo.
const undoableCalls = new Set([
  "OnSwitchOverPresenterOnly", "OnSwitchOverPresentationOnly", "OnSwitchOverPresenterLeft",
  "OnSwitchOverPresenterRight", "OnSwitchOverPipLeft", "OnSwitchOverPipRight",
  "OnTrimStartMarker", "OnTrimEndMarker", "OnTrimUpdateEnd", "OnTrimEntryDelete",
  "OnPresentationPanZoomChange", "OnPresentationPanZoomChangeEnd",
  "OnPresenterPanZoomChange", "OnPresenterPanZoomChangeEnd", "deleteAnnotation",
  "OnLowerThirdEntryAdd", "OnLowerThirdEntryUpdate", "OnLowerThirdEntryDelete",
  "OnTitleTextEntryAdd", "OnTitleTextEntryUpdate", "OnTitleTextEntryDelete",
]);
const undoKeepingCalls = new Set(["OnSeek", "OnSeekStart", "OnSeekEnd", "OnPlay", "OnPause",
                                  "OnStop"]);
const layoutCalls = ["OnSwitchOverPresenterOnly", "OnSwitchOverPresentationOnly",
                     "OnSwitchOverPresenterLeft", "OnSwitchOverPresenterRight",
                     "OnSwitchOverPipLeft", "OnSwitchOverPipRight"];

// A frame of the published video (30 frames a second), the arrow keys' step.
const frameMS = 1000 / 30;


export function editing() {
  return state.playerReady && !state.changingProject && !state.publishing && !recordingBusy() &&
         !state.closed;
}

function showEdited(edited) {
  $("seek").value = String(Math.round(edited));
  $("time").textContent = formatTime(edited);
  showTimelinePlayhead(edited);
}

// The newest seek still waiting its turn ({edited}); null when none waits. Until it is sent
// the page shows where it goes.
let seekWaiting = null;

function showPlayhead(ms) {
  state.playheadMS = ms;
  showEdited(seekWaiting ? seekWaiting.edited : editedOf(ms));
}

// While the page's own seeks are under way the application's playhead reports are of
// earlier positions: the page shows where it sent the playhead.
let seeksUnderWay = 0;

function followPlayhead(ms) {
  if (seeksUnderWay > 0 && !state.playing) return;
  showPlayhead(ms);
}

// Moves the playhead to `edited` (time of the edited video, as the person sees it). It is
// turned into the project's time when its turn comes: an edit still on its way (a cut just
// made) changes where that time lies in the project, and the person meant the video with it.
export function seekEdited(edited) {
  const seek = {edited: Math.min(Math.max(0, edited), state.editedDurationMS)};
  seekWaiting = seek;
  showEdited(seek.edited);
  // Where it goes with the cuts the page has now, for whatever reads the playhead meanwhile.
  state.playheadMS = Math.round(rawOf(seek.edited));
  ++seeksUnderWay;
  return inQueue(() => {
    if (seekWaiting === seek) seekWaiting = null;
    const raw = Math.round(rawOf(seek.edited));
    state.playheadMS = raw;
    if (!seekWaiting) showEdited(editedOf(raw));
    return call("OnSeek", raw);
  }).finally(() => --seeksUnderWay);
}

// The playhead an edit pressed now acts at, asked when the edit's turn comes: where it is
// now, or, while a seek waits its turn, where that seek puts it (which has run by then).
function playheadWhenPressed() {
  const now = state.playheadMS;
  return seekWaiting ? () => state.playheadMS : () => now;
}

// Editing needs the project's player and no recording or publish under way; Play and Pause
// show which one is in force.
export function refreshEditorControls() {
  const on = editing();
  for (const id of ["seek", "stop"]) $(id).disabled = !on;
  // A cut, a layout or an undo waits for the answer to the one before of its kind.
  const cuts = on && !editUnderWay("trims");
  const layouts = on && !editUnderWay("layouts");
  for (const id of ["trim-start", "trim-end"]) $(id).disabled = !cuts;
  $("layout-mirror").disabled = !layouts;
  for (const [selector, allowed] of [["button.layout, #switch-over-list button", layouts],
                                     ["#trim-list button", cuts], ["#timeline button", on]]) {
    for (const button of document.querySelectorAll(selector)) {
      button.disabled = !allowed || button.dataset.fixed === "true";
    }
  }
  $("undo").disabled = !on || !state.canUndo || editUnderWay("undo");
  $("undo").textContent = textOf(state.undone ? "redo" : "undo");
  $("play").disabled = !on || state.playing;
  $("pause").disabled = !on || !state.playing;
  $("play").setAttribute("aria-pressed", String(on && state.playing));
  $("pause").setAttribute("aria-pressed", String(on && !state.playing));
  $("timeline").hidden = !state.playerReady;
}

function deleteButton(textKey, titleKey, action) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = textOf(textKey);
  button.title = textOf(titleKey);
  button.addEventListener("click", action);
  return button;
}

function showTrims() {
  $("trim-list").replaceChildren(...state.trims.map((t) => {
    const at = editedOf(t.startTimeMS);
    const li = item(textOf("trimEntry", formatTime(at)) + " " +
                    textOf("trimEntryRaw", formatTime(t.startTimeMS),
                           formatTime(t.startTimeMS + t.durationMS)));
    li.append(" ", deleteButton("deleteCut", "deleteCutTitle", () =>
        holding("trims", () => inQueue(() => call("OnTrimEntryDelete", t.startTimeMS)))));
    return li;
  }));
}

// The layout before the change `entry` goes on in its place: set at the change's time
// (the application sets a layout at the playhead), it takes the change's place, being the
// layout already in force there. The playhead comes back where it was.
async function deleteLayoutChange(entry) {
  const index = state.switchOvers.indexOf(entry);
  const before = state.switchOvers[index - 1];
  if (index < 0 || !before || !layoutCalls[before.type]) return;
  const playhead = state.playheadMS;
  if (await inQueue(() => call("OnSeek", entry.time))) {
    await inQueue(() => call(layoutCalls[before.type], entry.time));
  }
  await inQueue(() => call("OnSeek", playhead));
}

function showSwitchOvers() {
  $("switch-over-list").replaceChildren(...state.switchOvers.map((e, index) => {
    const li = item(textOf("layoutEntry", formatTime(editedOf(e.time)), layoutName(e.type)));
    const button = deleteButton("deleteLayout", "deleteLayoutTitle",
                                () => holding("layouts", () => deleteLayoutChange(e)));
    // The first layout has none before it to go on; branding has no layout to change.
    const before = state.switchOvers[index - 1];
    if (!before || !layoutCalls[before.type] || !layoutCalls[e.type]) {
      button.dataset.fixed = "true";
      button.title = textOf("firstLayoutTitle");
    }
    li.append(" ", button);
    return li;
  }));
}

function redraw() {
  showTrims();
  showSwitchOvers();
  showPlayhead(state.playheadMS);
  $("seek").max = String(Math.round(state.editedDurationMS));
  drawTimeline();
  refreshControls();
}

// What the application answered: a successful undoable edit can be undone; undo itself
// swaps the edit back and forth; any other call that ran ends the chance. A refused call
// changed nothing, and the application keeps the step to undo.
function followUndo({name, ok}) {
  if (undoKeepingCalls.has(name) || !ok) return;
  if (name === "OnUndo") {
    state.undone = !state.undone;
  } else if (undoableCalls.has(name)) {
    state.canUndo = true;
    state.undone = false;
  } else {
    state.canUndo = false;
    state.undone = false;
  }
  refreshControls();
}

export const editorHandlers = {
  setProjectDuration(ms) {
    state.durationMS = ms;
    if (!state.trims.length) state.editedDurationMS = ms;
    redraw();
  },
  setProjectPlayhead(ms) { showPlayhead(ms); },
  setPlayhead(ms) { followPlayhead(ms); },
  setProjectDurationTrimAdjusted(ms) {
    state.editedDurationMS = ms;
    $("duration").textContent = formatTime(ms);
    redraw();
  },
  setProjectTrimEntries(trims) {
    state.trims = listOf(trims).filter(Boolean)
        .map((t) => ({startTimeMS: Number(t.startTimeMS), durationMS: Number(t.durationMS)}))
        .sort((a, b) => a.startTimeMS - b.startTimeMS);
    redraw();
  },
  setProjectSwitchOverEntries(entries) {
    state.switchOvers = listOf(entries).filter(Boolean)
        .map((e) => ({time: Number(e.time), type: Number(e.type)}))
        .sort((a, b) => a.time - b.time);
    redraw();
  },
  // The project is open, but its player comes a moment later: editing waits for
  // setMediaPlayerState, since the application refuses playback, seeks and layouts without
  // a player.
  setMediaPlayerState(ready) {
    state.playerReady = Boolean(ready);
    state.playing = false;
    state.pendingTrimStart = null;
    $("trim-notice").textContent = "";
    redraw();
    if (ready) {
      // The application's preview window takes the preview's size; its pictures come here.
      const canvas = $("preview");
      hostFunction("setGraphicsWindowVisible", true, 0, 0, canvas.width, canvas.height)
          .catch(() => {});
    }
  },
  setPlaybackFinished() {
    state.playing = false;
    refreshControls();
  },
};

async function play() {
  if (await inQueue(() => call("OnPlay"))) {
    state.playing = true;
    refreshControls();
  }
}

async function pause(name = "OnPause") {
  if (await inQueue(() => call(name))) {
    state.playing = false;
    refreshControls();
  }
}

// The edits take the playhead as it is when pressed (the calls wait their turn).
function trimFromHere() {
  const at = playheadWhenPressed();
  const start = {at: null};
  state.pendingTrimStart = start;
  $("trim-notice").textContent = textOf("trimStartSet", $("time").textContent);
  return inQueue(() => {
    start.at = at();
    return call("OnTrimStartMarker", start.at);
  });
}

// Without "Trim from here" first the application has no start to end a cut at and would
// do nothing: the page says what to do instead.
function trimToHere() {
  if (state.pendingTrimStart === null) {
    $("trim-notice").textContent = textOf("trimEndWithoutStart");
    return;
  }
  const start = state.pendingTrimStart;
  const at = playheadWhenPressed();
  state.pendingTrimStart = null;
  $("trim-notice").textContent = "";
  return inQueue(() => {
    const end = at();
    $("trim-notice").textContent = start.at === end ? textOf("trimEndAtStart") :
                                                      cutOutsideRecording(start.at, end);
    return call("OnTrimEndMarker", end);
  });
}

// The application cuts only the recording, between the theme's clips: a cut marked within a
// clip is dropped and one that reaches into a clip is made up to the clip. The person reads
// which, with the times, instead of finding the cut gone or shorter; "" for a cut that fits.
function cutOutsideRecording(markA, markB) {
  const from = Math.min(markA, markB);
  const to = Math.max(markA, markB);
  const recording = recordingProjectSpan();
  const shown = (ms) => formatTime(editedOf(ms));
  if (to <= recording.from) {
    return textOf("cutWithinOpeningClip", shown(from), shown(to), shown(recording.from));
  }
  if (from >= recording.to) {
    return textOf("cutWithinClosingClip", shown(from), shown(to), shown(recording.to));
  }
  if (from >= recording.from && to <= recording.to) return "";
  return textOf("cutClippedToRecording", shown(from), shown(to),
                shown(Math.max(from, recording.from)), shown(Math.min(to, recording.to)));
}

// Space, the arrows and Ctrl+Z act on the editor, except where a person types.
function typingIn(target) {
  if (!target || !(target instanceof Element)) return false;
  if (target.isContentEditable || target.closest("dialog[open]")) return true;
  const name = target.localName;
  if (name === "textarea" || name === "select") return true;
  return name === "input" && !["range", "checkbox", "radio", "button", "submit"]
      .includes(target.type);
}

function onKey(event) {
  if (!editing() || typingIn(event.target) || event.altKey || event.metaKey) return;
  if (event.key === " " && !event.ctrlKey) {
    event.preventDefault();
    state.playing ? pause() : play();
  } else if ((event.key === "ArrowLeft" || event.key === "ArrowRight") && !event.ctrlKey) {
    event.preventDefault();
    const step = (event.shiftKey ? 1000 : frameMS) * (event.key === "ArrowLeft" ? -1 : 1);
    seekEdited(editedOf(state.playheadMS) + step);
  } else if (event.ctrlKey && (event.key === "z" || event.key === "Z") && !event.shiftKey) {
    event.preventDefault();
    if (state.canUndo && !editUnderWay("undo")) {
      holding("undo", () => inQueue(() => call("OnUndo")));
    }
  }
}

export function bindEditorControls() {
  Object.assign(state, {
    editedDurationMS: 0,
    trims: [],
    switchOvers: [],
    // "Trim from here" pressed: {at}, the playhead it marked once its turn came; null without.
    pendingTrimStart: null,
    canUndo: false,
    undone: false,  // the last undo step was an undo: pressing again redoes the edit
  });
  $("play").addEventListener("click", play);
  $("pause").addEventListener("click", () => pause());
  $("stop").addEventListener("click", () => pause("OnStop"));
  $("undo").addEventListener("click", () => holding("undo", () => inQueue(() => call("OnUndo"))));
  $("seek").addEventListener("input", () => {
    const edited = Number($("seek").value);
    $("time").textContent = formatTime(edited);
    showTimelinePlayhead(edited);
  });
  $("seek").addEventListener("change", () => seekEdited(Number($("seek").value)));
  $("trim-start").addEventListener("click", () => holding("trims", trimFromHere));
  $("trim-end").addEventListener("click", () => holding("trims", trimToHere));
  for (const button of document.querySelectorAll("button.layout")) {
    button.addEventListener("click", () => {
      const at = playheadWhenPressed();
      holding("layouts", () => inQueue(() => call(button.dataset.call, at())));
    });
  }
  $("layout-mirror").addEventListener("click", () =>
      holding("layouts", () => inQueue(() => call("OnSwitchoverToggle"))));
  document.addEventListener("call-answered", (event) => followUndo(event.detail));
  document.addEventListener("keydown", onKey);
  bindTimelineControls(seekEdited);
}

// Captions: shown in the video or not, speech to text on this computer (the cloud's
// captions are asked for in the cloud panel), the caption entries to add, correct and delete, the SubRip file and
// the script that helps speech to text. The application keeps the entries of the open
// project, read from the project's caption file when it opens, and sends them with the
// project; the page mirrors them in state.entries.captions (start order, in the recordings'
// time the application keeps captions in) and takes new captions only once it has them. The
// caption file holds them between runs, so every change here is written back to that file. The list shows and takes times
// of the edited video (timebase.js).
import {$, call, editUnderWay, formatTime, holding, hostFunction, listOf, refreshControls,
        showError, state, textOf} from "./core.js";
import {editing} from "./editor.js";
import {limitDrawnText, longestDrawnText} from "./drawntext.js";
import {captionTime, coreSpan, drawnPart, openingClipEnd, recordingSpan, shownOf, shownSpan}
    from "./timebase.js";

const captionsState = {
  on: false,
  running: false,      // speech to text under way
  runStarted: 0,
  cancelling: false,   // the run was asked to stop and has not said it ended
  loadedFor: null,     // the project the mirrored entries belong to
  listedAt: 0,         // the project opening whose captions the application has sent
};
let pending = Promise.resolve();

function captionEntries() {
  return state.entries.captions;
}

function entriesChanged() {
  showEntries();
  document.dispatchEvent(new CustomEvent("entries-changed"));
}

// A closed or deleted project's captions leave the page with it.
export function forgetCaptions() {
  captionEntries().length = 0;
  captionsState.loadedFor = "";
  captionsState.listedAt = 0;
  entriesChanged();
}

// One change at a time, in order: each works on the entries the one before left.
function queued(step) {
  pending = pending.then(step).catch((error) => showError(textOf("captionsFailed", error.message)));
  return pending;
}

// A project the page has not seen yet comes with a fresh set of entries in the application.
function projectKey() {
  return state.projectOpenedAt + "|" + $("project-name").textContent;
}

function forgetOtherProject() {
  const key = projectKey();
  if (captionsState.loadedFor !== key) {
    captionsState.loadedFor = key;
    captionEntries().length = 0;
  }
}

// The application keeps one caption per start: one it answers at a start the list holds
// (the same caption sent again) is that caption, not a second one.
function insertSorted(entry) {
  removeAt(entry.startMS);
  const list = captionEntries();
  const at = list.findIndex((other) => other.startMS > entry.startMS);
  list.splice(at < 0 ? list.length : at, 0, entry);
}

function removeAt(startMS) {
  const list = captionEntries();
  const at = list.findIndex((other) => other.startMS === startMS);
  if (at >= 0) list.splice(at, 1);
}

// Whether the list holds the captions of the project open now: until then a caption typed
// could not be checked against them.
function listed() {
  return Boolean(state.projectOpenedAt) && captionsState.listedAt === state.projectOpenedAt;
}

// Writes the entries back to the project's caption file, which the SubRip file and the next
// run read.
function saveCaptionFile() { return call("onMsgGenerateClosedCaptionFile"); }

// ---- The list ----------------------------------------------------------------------------

function seconds(ms) { return (ms / 1000).toFixed(3); }

function field(kind, value, label, tip) {
  const input = document.createElement("input");
  input.type = kind;
  input.value = value;
  input.title = tip;
  input.setAttribute("aria-label", label);
  if (kind === "number") {
    input.min = "0";
    input.step = "0.001";
  }
  return input;
}

function button(text, tip, action) {
  const control = document.createElement("button");
  control.type = "button";
  control.textContent = text;
  control.title = tip;
  control.addEventListener("click", action);
  return control;
}

function showEntries() {
  const list = $("caption-list");
  list.replaceChildren(...captionEntries().map((entry) => {
    const li = document.createElement("li");
    li.className = "caption-entry";
    li.dataset.start = String(entry.startMS);
    const {from, to} = shownSpan(entry, captionTime);
    const when = document.createElement("span");
    when.className = "caption-when";
    // What the video shows of it: nothing over the closing clip, and a word saying so.
    const drawn = drawnPart({from, to});
    when.textContent = textOf("captionSpan", formatTime((drawn || {from}).from),
                              formatTime((drawn || {to}).to)) +
                       (drawn ? "" : textOf("notShownInBranding"));
    const start = field("number", seconds(from), textOf("captionStartLabel"),
                        textOf("captionStartTip"));
    start.className = "caption-start";
    const duration = field("number", seconds(to - from), textOf("captionDurationLabel"),
                           textOf("captionDurationTip"));
    duration.className = "caption-duration";
    const text = field("text", entry.text, textOf("captionTextLabel"), textOf("captionTextTip"));
    text.className = "caption-text";
    limitDrawnText(text);
    const save = button(textOf("captionSave"), textOf("captionSaveTip"),
                        () => updateCaption(entry, start.value, duration.value, text.value));
    save.className = "caption-save";
    const remove = button(textOf("captionDelete"), textOf("captionDeleteTip"),
                          () => deleteCaption(entry));
    remove.className = "caption-delete";
    li.append(when, start, duration, text, save, remove);
    return li;
  }));
  $("captions-empty").hidden = captionEntries().length > 0;
  refreshCaptionsControls();
}

// A caption as typed: times in seconds of the edited video, one line of text; the result is
// in the application's time. Null, with the reason shown, when the application could not
// keep it or the video would not show it: it keeps one caption per start, shows none over
// the opening or the closing clip, and one caption at a time (captions at the same time
// would be drawn over each other); a caption needs a length and a text.
function typedCaption(startText, durationText, rawText, exceptIndex) {
  const shownStart = Math.round(Number(startText) * 1000);
  const shownLength = Math.round(Number(durationText) * 1000);
  const text = String(rawText).replace(/[\t\r\n]+/g, " ").trim();
  let reason = "";
  let values = [];
  let span = null;
  if (startText === "" || !Number.isFinite(shownStart) || shownStart < 0) {
    reason = "captionBadStart";
  } else if (!Number.isFinite(shownLength) || shownLength <= 0) {
    reason = "captionBadDuration";
  } else if (!text) {
    reason = "captionNoText";
  } else if (text.length > longestDrawnText()) {
    reason = "textTooLong";
    values = [text.length, longestDrawnText()];
  } else {
    span = coreSpan(shownStart, shownLength, captionTime, captionEntries()[exceptIndex]);
    if (span.startMS < 0) {
      reason = "captionInOpeningClip";
      values = [formatTime(openingClipEnd())];
    } else if (span.durationMS <= 0) {
      reason = "captionBadDuration";
    } else if (shownStart + shownLength > recordingSpan().to) {
      reason = "captionInClosingClip";
      values = [formatTime(recordingSpan().to)];
    } else if (captionEntries().some((other, i) => i !== exceptIndex &&
                                                   other.startMS === span.startMS)) {
      reason = "captionStartTaken";
    } else {
      const other = captionEntries().find((e, i) => i !== exceptIndex &&
          e.startMS < span.startMS + span.durationMS && span.startMS < e.startMS + e.durationMS);
      if (other) {
        const shown = shownSpan(other, captionTime);
        reason = "captionsOverlap";
        values = [formatTime(shown.from), formatTime(shown.to)];
      }
    }
  }
  if (reason) {
    showCaptionsNotice(textOf(reason, ...values));
    return null;
  }
  return {...span, text};
}

// A caption's start as the list shows it.
const startShown = (entry) => formatTime(shownOf(entry.startMS, captionTime));

// The recording a caption at `startMS` belongs to: that of the caption before it.
function recordingAt(startMS) {
  let recording = 1;
  for (const other of captionEntries()) {
    if (other.startMS <= startMS) recording = other.recording || 1;
  }
  return recording;
}

function addCaption() {
  const typed = typedCaption($("caption-new-start").value, $("caption-new-duration").value,
                             $("caption-new-text").value, -1);
  if (!typed) return;
  holding("captions", () => queued(async () => {
    forgetOtherProject();
    const entry = {...typed, recording: recordingAt(typed.startMS)};
    if (!(await call("OnClosedCaptionAdd", 0, entry.startMS, entry.durationMS, entry.text,
                     entry.recording))) {
      return;
    }
    insertSorted(entry);
    await saveCaptionFile();
    showCaptionsNotice(textOf("captionAdded", startShown(entry)));
    $("caption-new-text").value = "";
    entriesChanged();
  }));
}

// A correction or a deletion names the caption by its start as the application keys it,
// never by its place in the list: a place another change has moved names another caption,
// and a start that is gone is refused.
function updateCaption(old, startText, durationText, text) {
  const typed = typedCaption(startText, durationText, text, captionEntries().indexOf(old));
  if (!typed) return;
  holding("captions", () => queued(async () => {
    const entry = {...typed, recording: old.recording};
    // The application replaces the caption at that start and writes the file.
    if (!(await call("OnClosedCaptionUpdate", old.startMS, entry.startMS, entry.durationMS,
                     entry.text, entry.recording, true))) {
      return;
    }
    removeAt(old.startMS);
    insertSorted(entry);
    showCaptionsNotice(textOf("captionCorrected", startShown(entry)));
    entriesChanged();
  }));
}

function deleteCaption(entry) {
  holding("captions", () => queued(async () => {
    if (!(await call("OnClosedCaptionDelete", entry.startMS))) return;
    removeAt(entry.startMS);
    await saveCaptionFile();
    showCaptionsNotice(textOf("captionDeleted"));
    entriesChanged();
  }));
}

// ---- Speech to text, files and the switch ------------------------------------------------

function showCaptionsNotice(text) { $("captions-notice").textContent = text; }

function showRunProgress() {
  if (!captionsState.running) return;
  const elapsed = Math.floor((performance.now() - captionsState.runStarted) / 1000);
  $("stt-state").textContent = textOf("sttRunning", elapsed);
  setTimeout(showRunProgress, 500);
}

// With captions in the project, the person says first whether they stay (recognised captions
// then join only where none shows) or give way to the recognised ones.
function askSpeechToText() {
  if (captionEntries().length === 0) {
    runSpeechToText(true);
    return;
  }
  $("stt-confirm").showModal();
}

// The run is under way (this page started it, or joined it after a reload); the bar shows
// its share done once the application has told it. `elapsedMS`: how long it has run, as
// the application counts it, so that a reloaded page goes on counting its seconds.
function showRunning(elapsedMS = 0) {
  if (captionsState.running) return;
  captionsState.running = true;
  captionsState.cancelling = false;
  captionsState.runStarted = performance.now() - elapsedMS;
  $("stt-progress").removeAttribute("value");
  $("stt-progress").hidden = false;
  showRunProgress();
  refreshControls();
}

// The application answers at once and works beside the page: it tells the run's progress
// (setSTTProgress), then ends it with the captions the project then holds and
// setSTTFinished, or with setSTTCancelled. A refused call started nothing; the application
// has said why.
function runSpeechToText(keepCaptions) {
  showRunning();
  call("OnMakeCaptionsFromSpeech", keepCaptions).then((answered) => {
    if (answered || !captionsState.running) return;
    captionsState.running = false;
    $("stt-progress").hidden = true;
    $("stt-state").textContent = "";
    refreshControls();
  });
}

async function cancelSpeechToText() {
  captionsState.cancelling = true;
  refreshControls();
  if (!(await call("OnCancelCaptionsFromSpeech"))) captionsState.cancelling = false;
  refreshControls();
}

// `noSpeech`: the run went through but heard no speech, so no caption was made.
function finishRun(succeeded, noSpeech = false) {
  captionsState.running = false;
  captionsState.cancelling = false;
  $("stt-progress").hidden = false;
  $("stt-progress").value = succeeded ? 1 : 0;
  $("stt-state").textContent = textOf(!succeeded ? "sttFailed" : noSpeech ? "sttNoSpeech" : "sttDone");
  if (!succeeded) showError(textOf("sttFailed"));
  refreshControls();
}

// The application writes the file from the captions it holds and names it, or names the
// older file it removed when no caption is left (setSubtitleFileSaved); the page says nothing
// more of a call that failed.
async function saveSubRip() {
  await pending;
  showCaptionsNotice("");
  await call("OnGenerateSubtitleFile");
}

// The file picker's kind that lists text files.
const textFiles = 2;

async function browseForScript() {
  const current = $("caption-script").value.trim();
  const chosen = await hostFunction("browseForFile", current.replace(/[^/\\]*$/, ""),
                                    textOf("scriptTitle"), textFiles).catch(() => undefined);
  if (chosen) {
    $("caption-script").value = chosen;
    await useScript();
  }
}

async function useScript() {
  const path = $("caption-script").value.trim();
  if (!path) {
    showCaptionsNotice(textOf("scriptMissing"));
    return;
  }
  // Kept for the project and copied into each recording that has no script yet, where
  // speech to text reads it.
  if ((await call("OnSaveClosedCaptionScriptFile", path, false)) &&
      (await call("OnSaveClosedCaptionScriptFile", path, true))) {
    showCaptionsNotice(textOf("scriptUsed"));
  }
}

export function refreshCaptionsControls() {
  const allowed = editing() && !captionsState.running;
  for (const id of ["captions-on", "caption-script", "caption-script-use",
                    "caption-script-browse"]) {
    $(id).disabled = !allowed;
  }
  // Adding, and speech to text (which asks about the captions held), wait for the list.
  for (const id of ["stt-run", "caption-add", "caption-new-start", "caption-new-duration",
                    "caption-new-text"]) {
    $(id).disabled = !allowed || !listed();
  }
  // A caption's change waits for the one before it to be answered.
  const held = editUnderWay("captions");
  $("caption-add").disabled ||= held;
  $("stt-cancel").hidden = !captionsState.running;
  $("stt-cancel").disabled = captionsState.cancelling;
  $("subrip-save").disabled = !allowed;
  $("subrip-save").title = textOf("subRipSaveTip");
  for (const control of document.querySelectorAll("#caption-list input, #caption-list button")) {
    control.disabled = !allowed || (held && control.localName === "button");
  }
}

export const captionsHandlers = {
  setCCState(on) {
    captionsState.on = Boolean(on);
    $("captions-on").checked = captionsState.on;
  },
  // The captions the application holds, with the project (opened, or a page that loads while
  // it is open) and whenever they change beside the page (speech to text, the cloud's
  // caption file): the list mirrors them.
  setProjectClosedCaptionEntries(list) {
    const key = projectKey();
    const openedAt = state.projectOpenedAt;
    queued(() => {
      captionsState.loadedFor = key;
      captionsState.listedAt = openedAt;
      captionEntries().length = 0;
      for (const entry of listOf(list).filter(Boolean)) {
        insertSorted({startMS: Number(entry.timeMS), durationMS: Number(entry.durationMS),
                      text: String(entry.text), recording: Number(entry.recording) || 1});
      }
      entriesChanged();
    });
  },
  setSubtitleFileSaved(path, removed) {
    showCaptionsNotice(path ? textOf("subRipSaved", path) :
                       removed ? textOf("subRipOlderRemoved", removed) : textOf("subRipNoCaptions"));
  },
  setSTTProgress(percent, elapsedMS) {
    showRunning(Math.max(0, Number(elapsedMS) || 0));
    $("stt-progress").value = Math.min(Math.max(Number(percent) || 0, 0), 100) / 100;
  },
  setSTTFinished(result) {
    finishRun(result === undefined || Boolean(Number(result)), Number(result) === 2);
  },
  // The run stopped as asked; the captions are as they were before it.
  setSTTCancelled() {
    captionsState.running = false;
    captionsState.cancelling = false;
    $("stt-progress").hidden = true;
    $("stt-state").textContent = textOf("sttCancelled");
    refreshControls();
  },
};

export function bindCaptionsControls() {
  $("captions-on").addEventListener("change", async () => {
    const wanted = $("captions-on").checked;
    if (await call("OnSetClosedCaptionState", wanted)) {
      captionsState.on = wanted;
      showCaptionsNotice(textOf(wanted ? "captionsShown" : "captionsHidden"));
    } else {
      $("captions-on").checked = captionsState.on;
    }
  });
  $("stt-run").addEventListener("click", askSpeechToText);
  $("stt-cancel").addEventListener("click", cancelSpeechToText);
  for (const [id, keep] of [["stt-keep", true], ["stt-replace", false]]) {
    $(id).addEventListener("click", () => {
      $("stt-confirm").close();
      runSpeechToText(keep);
    });
  }
  $("caption-add").addEventListener("click", addCaption);
  $("caption-new-start").addEventListener("focus", () => {
    if ($("caption-new-start").value === "") {
      $("caption-new-start").value = seconds(shownOf(state.playheadMS));
    }
  });
  $("subrip-save").addEventListener("click", saveSubRip);
  $("caption-script-use").addEventListener("click", useScript);
  $("caption-script-browse").addEventListener("click", browseForScript);
  // The cuts or the opening clip changed: the same captions show at other times.
  document.addEventListener("times-changed", showEntries);
  // What speech to text and the files said of the project before is not said of this one.
  document.addEventListener("project-changed", () => {
    if (captionsState.running) return;
    $("stt-progress").hidden = true;
    $("stt-state").textContent = "";
    showCaptionsNotice("");
  });
  showEntries();
}

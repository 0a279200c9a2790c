// The recording panel: the devices and capture settings (kept in the application's
// preferences), the countdown, and, while a recording runs, the tray's stand-in: a bar with
// the recorded time from the recording clock, the microphone's level, small live pictures of
// the camera and the screen, and the tray menu's Pause and End. A recording ended or paused
// elsewhere (a hot key) reaches the page by the same calls of the application.
import {$, call, coreText, followPictures, formatTime, hostFunction, listOf, refreshControls, showError,
        state, textOf} from "./core.js";

// idle: no recording; starting: prepared, counting down or starting; running; ending: the
// recording is being processed; paused: a part ended, continue or end.
const recording = {
  phase: "idle",
  earlierMS: 0,       // the recorded time of the takes before the running one
  pausedAtMS: -1,     // where on the timeline a continued recording goes on
  preferences: null,  // the values of the application's preferences the panel shows
  reported: new Set(),  // the devices already reported as gone
  asking: false,      // a Pause or End of the bar is under way
};

const kCountdownSeconds = 3;
const kPollMS = 200;

export function recordingBusy() {
  return recording.phase === "starting" || recording.phase === "running" ||
         recording.phase === "ending";
}

export function refreshRecordingControls() {
  const phase = recording.phase;
  const settingsOpen = recording.preferences !== null && (phase === "idle" || phase === "paused");
  for (const id of ["camera", "microphone", "capture-mode", "switch-resolution"]) {
    $(id).disabled = !settingsOpen;
  }
  $("rec-captions").disabled = phase !== "idle";
  // A new recording is refused while a publish or speech to text works on the project.
  $("new-project").disabled = recordingBusy() || state.publishing || state.recognising;
  $("record-continue").disabled = phase !== "paused" || state.publishing || state.recognising;
  $("record-end").disabled = phase !== "paused" || state.publishing;
  $("rec-pause").disabled = phase !== "running" || recording.asking;
  $("rec-end").disabled = phase !== "running" || recording.asking;
  $("recording-bar").hidden = phase !== "running" && phase !== "ending";
}

function setPhase(phase, text) {
  recording.phase = phase;
  if (text) $("record-state").textContent = text;
  refreshControls();
}

// ---- Devices and capture settings ------------------------------------------------------

// The list with the none entry first; the device the preferences name is chosen when it is
// there, and reported once when it is not (the choice stays "none" rather than another
// device the person did not choose).
function fillDevices(select, names, wanted, goneKey) {
  const none = select.options.length > 0 && select.options[0].value === "" ?
      select.options[0].textContent : textOf("noneDevice");
  const chosen = select.value || wanted || "";
  select.replaceChildren(new Option(none, ""));
  for (const name of names) select.append(new Option(name, name));
  if (names.includes(chosen)) {
    select.value = chosen;
  } else if (wanted && !names.includes(wanted) && !recording.reported.has(goneKey + wanted)) {
    recording.reported.add(goneKey + wanted);
    $("device-notice").textContent = textOf(goneKey, wanted);
  }
}

function chooseDevice(select, name) {
  if (name && [...select.options].some((o) => o.value === name)) select.value = name;
}

// The panel's choices into the preferences; the application answers with the preferences.
function savePreferences() {
  const p = recording.preferences;
  if (!p) return;
  $("device-notice").textContent = "";
  call("OnRecordingPreferencesChanged", Number($("capture-mode").value), $("camera").value,
       $("microphone").value, p.projectBasePath, $("switch-resolution").checked);
}

// ---- The bar while recording -----------------------------------------------------------

async function followClock() {
  while (recording.phase === "running" && !state.closed) {
    const [recorded, level] = await Promise.all([
      hostFunction("getRecordedTime").catch(() => undefined),
      hostFunction("getMicrophoneLevel").catch(() => undefined),
    ]);
    if (recording.phase !== "running") break;
    // The clock counts the recorded time: the takes so far and the running one.
    if (typeof recorded === "number" && recorded >= 0) {
      $("rec-time").textContent = formatTime(recorded);
      // The running take is long enough now: a refusal shown earlier no longer holds.
      if (recorded - recording.earlierMS > 3000) $("rec-notice").textContent = "";
    }
    if (typeof level === "number") $("rec-level").value = level;
    await new Promise((resolve) => setTimeout(resolve, kPollMS));
  }
}

// The newest picture of the camera or the screen, one after another while recording.
function followPicture(source, image) {
  followPictures("/capture/" + source, Number(image.dataset.frame) || 0,
                 () => recording.phase === "running", (blob, number) => {
                   const previous = image.src;
                   image.src = URL.createObjectURL(blob);
                   if (previous.startsWith("blob:")) URL.revokeObjectURL(previous);
                   image.dataset.frame = String(number);
                 });
}

function showRunning(recordedMS = recording.earlierMS) {
  $("rec-notice").textContent = "";
  $("rec-time").textContent = formatTime(recordedMS);
  setPhase("running", textOf("recording"));
  followClock();
  followPicture("camera", $("rec-camera"));
  followPicture("screen", $("rec-screen"));
}

// The tray menu's entry: false from the application when the recording is too short.
async function askTray(name, tooShortKey) {
  recording.asking = true;
  refreshControls();
  const done = await hostFunction(name).catch(() => undefined);
  recording.asking = false;
  if (done === false && recording.phase === "running") {
    $("rec-notice").textContent = textOf(tooShortKey);
  }
  refreshControls();
}

// ---- The countdown ---------------------------------------------------------------------

// The modal countdown between the recording's preparation and its start.
async function countDown() {
  $("countdown-keys").textContent = textOf(
      "countdownKeys", coreText("kQVTNKeyboardShiftKey") + "+" + coreText("kQVTNKeyboardEndKey"),
      coreText("kQVTNCountdownEndRecording"), coreText("kQVTNKeyboardPauseKey"),
      coreText("kQVTNCountdownPauseRecording"));
  $("countdown").hidden = false;
  for (let left = kCountdownSeconds; left > 0 && !state.closed; --left) {
    $("countdown-number").textContent = String(left);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  $("countdown").hidden = true;
}

async function startRecording(atMS, additional) {
  const before = {phase: recording.phase, text: $("record-state").textContent,
                  earlierMS: recording.earlierMS};
  if (!additional) recording.earlierMS = 0;
  setPhase("starting", textOf("preparingRecording"));
  // The cloud's captions of the new recording, where this installation has a cloud service.
  const cloudCaptions = !$("rec-captions-choice").hidden && $("rec-captions").checked;
  const ready = await call("OnReadyForCapture", atMS, additional, $("microphone").value,
                           $("camera").value, cloudCaptions);
  if (!ready) {
    // Refused before anything was prepared: the panel says again what held before.
    recording.earlierMS = before.earlierMS;
    setPhase(before.phase, before.text);
    return;
  }
  await countDown();
  if (await call("OnStartCapture")) {
    showRunning();
  } else {
    setPhase("idle", textOf("notRecording"));
  }
}

// ---- What the application tells --------------------------------------------------------

export const recordingHandlers = {
  setNoneDevice(text) {
    for (const select of [$("camera"), $("microphone")]) {
      if (select.options.length === 0) select.append(new Option(text, ""));
      else if (select.options[0].value === "") select.options[0].textContent = text;
    }
  },
  setCameraDevices(cameras) {
    fillDevices($("camera"), listOf(cameras).map((c) => c.name),
                recording.preferences && recording.preferences.camera, "cameraGone");
  },
  setAudioDevices(devices) {
    fillDevices($("microphone"), listOf(devices).map((d) => d.name),
                recording.preferences && recording.preferences.microphone, "microphoneGone");
  },
  // Arrives before the device lists at the start: the names wait for their lists.
  setApplicationPreferences(...p) {
    recording.preferences = {projectBasePath: p[0], captureResolution: p[2], camera: p[3],
                             microphone: p[4], switchResolution: Boolean(p[17])};
    chooseDevice($("camera"), p[3]);
    chooseDevice($("microphone"), p[4]);
    $("capture-mode").value = String(p[2]);
    $("switch-resolution").checked = Boolean(p[17]);
    refreshControls();
  },
  showVideoProcessingProgress() {
    setPhase("ending", textOf("processingRecording"));
  },
  // Where the next take goes on the timeline, and the time recorded so far.
  onPauseCapture(nextClipMS, recordedMS) {
    recording.pausedAtMS = nextClipMS;
    recording.earlierMS = Number(recordedMS) || 0;
    setPhase("paused", textOf("recordingPausedAt", formatTime(recording.earlierMS)));
  },
  setProjectReady() {
    recording.pausedAtMS = -1;
    setPhase("idle", textOf("notRecording"));
  },
  // The application called off the recording whose countdown a page lost (this page was
  // reloaded, or opened in another tab, during it); the state it went back to came before.
  onRecordingCalledOff() {
    setPhase(recording.phase, textOf("recordingCalledOff"));
  },
  setProjectPreparationFailed() {
    showError(textOf("preparationFailed"));
    setPhase("idle", textOf("notRecording"));
  },
};

// A page that loads while a recording runs (a reload, another tab) shows its bar: the
// recording clock answers only while one runs.
export async function followRunningRecording() {
  if (recording.phase !== "idle" || state.closed) return;
  const recorded = await hostFunction("getRecordedTime").catch(() => undefined);
  if (typeof recorded !== "number" || recorded < 0 || recording.phase !== "idle") return;
  recording.earlierMS = 0;
  showRunning(recorded);
}

export function bindRecordingControls() {
  for (const id of ["camera", "microphone", "capture-mode", "switch-resolution"]) {
    $(id).addEventListener("change", savePreferences);
  }
  $("new-project").addEventListener("click", () => startRecording(0, false));
  $("record-continue").addEventListener("click",
                                        () => startRecording(recording.pausedAtMS, true));
  $("record-end").addEventListener("click", () => call("OnCancelRecord", true));
  $("rec-pause").addEventListener("click", () => askTray("pauseCapture", "tooShortToPause"));
  $("rec-end").addEventListener("click", () => askTray("endCapture", "tooShortToEnd"));
}

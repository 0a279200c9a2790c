// The editor: the preview's transport (play, pause, seek), the playhead and the project's
// length, the cuts and the layout changes.
import {$, call, formatTime, hostFunction, item, listOf, refreshControls, state, textOf}
    from "./main.js";
import {recordingBusy} from "./recording.js";

function showPlayhead(ms) {
  state.playheadMS = ms;
  $("seek").value = String(ms);
  $("time").textContent = formatTime(ms);
}

// Editing needs the project's player and no recording or publish under way; Play and Pause
// show which one is in force.
export function refreshEditorControls() {
  const editing = state.playerReady && !state.publishing && !recordingBusy();
  for (const id of ["seek", "trim-start", "trim-end"]) $(id).disabled = !editing;
  for (const button of document.querySelectorAll("button.layout")) button.disabled = !editing;
  $("play").disabled = !editing || state.playing;
  $("pause").disabled = !editing || !state.playing;
  $("play").setAttribute("aria-pressed", String(editing && state.playing));
  $("pause").setAttribute("aria-pressed", String(editing && !state.playing));
}

export const editorHandlers = {
  setProjectDuration(ms) {
    state.durationMS = ms;
    $("seek").max = String(ms);
  },
  setProjectPlayhead(ms) { showPlayhead(ms); },
  setPlayhead(ms) { showPlayhead(ms); },
  setProjectDurationTrimAdjusted(ms) { $("duration").textContent = formatTime(ms); },
  setProjectTrimEntries(trims) {
    $("trim-list").replaceChildren(...listOf(trims).map((t) =>
        item(textOf("trimEntry", formatTime(t.startTimeMS),
                    formatTime(t.startTimeMS + t.durationMS)))));
  },
  setProjectSwitchOverEntries(entries) {
    const names = ["presenter", "presentation", "presenter left", "presenter right",
                   "picture in picture, left", "picture in picture, right", "none"];
    $("switch-over-list").replaceChildren(...listOf(entries).map((e) =>
        item(formatTime(e.time) + " " + (names[e.type] || "layout " + e.type))));
  },
  // The project is open, but its player comes a moment later: editing waits for
  // setMediaPlayerState, since the application drops playback, trims and publishing
  // without a player.
  setMediaPlayerState(ready) {
    state.playerReady = Boolean(ready);
    state.playing = false;
    refreshControls();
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

export function bindEditorControls() {
  $("play").addEventListener("click", async () => {
    if (await call("OnPlay")) {
      state.playing = true;
      refreshControls();
    }
  });
  $("pause").addEventListener("click", async () => {
    if (await call("OnPause")) {
      state.playing = false;
      refreshControls();
    }
  });
  $("seek").addEventListener("input", () => {
    $("time").textContent = formatTime(Number($("seek").value));
  });
  $("seek").addEventListener("change", () => {
    const ms = Number($("seek").value);
    state.playheadMS = ms;
    call("OnSeek", ms);
  });
  $("trim-start").addEventListener("click", () => call("OnTrimStartMarker", state.playheadMS));
  $("trim-end").addEventListener("click", () => call("OnTrimEndMarker", state.playheadMS));
  for (const button of document.querySelectorAll("button.layout")) {
    button.addEventListener("click", () => call(button.dataset.call, state.playheadMS));
  }
}

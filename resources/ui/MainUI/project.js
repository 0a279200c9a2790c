// The open project: its progress while it opens (the application answers the open only
// once it has read the project, and makes the player a moment later), renaming, saving,
// closing and deleting it (after a question on the page), each with what came of it.
import {$, call, editTimeMS, handlers, refreshControls, state, textOf} from "./core.js";
import {forgetCaptions} from "./captions.js";
import {recordingBusy} from "./recording.js";

let opening = false;
// Opens asked for so far: a close or delete answered after another open was asked for (a
// recent project clicked as soon as the player stopped) leaves that project on show.
let opensAsked = 0;

function showOpening(on) {
  opening = on;
  $("opening").hidden = !on;
  $("opening-text").textContent = on ? textOf("openingProject") : "";
}

function projectActionsAllowed() {
  return Boolean(state.projectGUID) && !state.publishing && !recordingBusy() && !state.closed;
}

export function refreshProjectControls() {
  if (opening && state.playerReady && !state.changingProject) showOpening(false);
  const allowed = projectActionsAllowed() && !opening;
  $("project-save").disabled = !allowed;
  // Speech to text works on the open project's recordings: the application refuses to
  // rename, close or delete it until the run ends.
  for (const id of ["project-new-name", "project-rename", "project-close", "project-delete"]) {
    $(id).disabled = !allowed || state.recognising;
  }
}

// Another project takes the page's place (or none does): the panels drop what they showed
// of the one before, its publish result and recognised words among them.
function projectChanged() {
  document.dispatchEvent(new CustomEvent("project-changed"));
}

function say(text) {
  $("project-state").textContent = text;
}

// The project is no longer open on the page (closed or deleted).
function forgetProject(textKey) {
  state.projectGUID = "";
  state.projectOpenedAt = 0;
  $("project-name").textContent = "";
  $("project-new-name").value = "";
  // The closed project's lists and times leave the page with it, as an empty project's.
  const emptyProject = [["setProjectDuration", 0], ["setProjectPlayhead", 0],
                        ["setProjectTrimEntries", []], ["setProjectDurationTrimAdjusted", 0],
                        ["setProjectSwitchOverEntries", []], ["setProjectTitleTextEntries", []],
                        ["setProjectLowerThirdEntries", []], ["setPanZoomEntries", [], []]];
  forgetCaptions();
  for (const [name, ...values] of emptyProject) handlers[name](...values);
  projectChanged();
  say(textOf(textKey));
  refreshControls();
}

export const projectHandlers = {
  // Sent with the project's state, right after its name.
  setProjectGUID(guid) {
    const before = state.projectGUID;
    state.projectGUID = String(guid || "");
    $("project-new-name").value = $("project-name").textContent;
    if (state.projectGUID !== before) projectChanged();
    refreshControls();
  },
  // Speech to text runs from its first report (this page's run, or one a reloaded page
  // joins) until it ends either way.
  setSTTProgress() { followSpeechToText(true); },
  setSTTFinished() { followSpeechToText(false); },
  setSTTCancelled() { followSpeechToText(false); },
};

function followSpeechToText(running) {
  if (state.recognising === running) return;
  state.recognising = running;
  refreshControls();
}

// Opening (and renaming, which opens the project again under its new folder) shows its
// progress until the player is ready or the application refuses. The player is the
// application's to close: it does so (setMediaPlayerState) before it opens a project, and
// an open or rename refused before anything changed leaves the project on show, and its
// player, exactly as they were.
function followCalls(event) {
  const {name, ok} = event.detail;
  // A run starts as it is asked for; a refused one started nothing.
  if (name === "OnMakeCaptionsFromSpeech") {
    if (event.type === "call-sent") followSpeechToText(true);
    else if (!ok) followSpeechToText(false);
    return;
  }
  if (name !== "OnOpenProject" && name !== "OnRenameProject") return;
  if (event.type === "call-sent") {
    if (name === "OnOpenProject") ++opensAsked;
    ++state.changingProject;
    say("");
    showOpening(true);
  } else {
    state.changingProject = Math.max(0, state.changingProject - 1);
    if (!ok) showOpening(false);
  }
  refreshControls();
}

async function rename(event) {
  event.preventDefault();
  const name = $("project-new-name").value.trim();
  if (!name || name === $("project-name").textContent) return;
  if (await call("OnRenameProject", name, true)) say(textOf("projectRenamed", name));
}

export function bindProjectControls() {
  state.projectGUID = "";
  document.addEventListener("call-sent", followCalls);
  document.addEventListener("call-answered", followCalls);
  $("rename-form").addEventListener("submit", rename);
  $("project-save").addEventListener("click", async () => {
    if (await call("OnSaveProject")) say(textOf("projectSaved"));
  });
  $("project-close").addEventListener("click", async () => {
    const opens = opensAsked;
    if (await call("OnCloseProject", editTimeMS()) && opensAsked === opens) {
      forgetProject("projectClosed");
    }
  });
  $("project-delete").addEventListener("click", () => {
    $("delete-question").textContent = textOf("deleteQuestion", $("project-name").textContent);
    $("delete-confirm").showModal();
  });
  $("delete-no").addEventListener("click", () => $("delete-confirm").close());
  $("delete-yes").addEventListener("click", async () => {
    $("delete-confirm").close();
    const guid = state.projectGUID;
    const opens = opensAsked;
    if (guid && await call("OnDeleteProject", guid) && opensAsked === opens) {
      forgetProject("projectDeleted");
    }
  });
}

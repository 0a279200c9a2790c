// Keeps a running recording from being dropped by the page: "New project", "Open" (the
// form, the folder browser, a recent project) and "Close" (the button, or the
// application's own close request) first ask, while a recording runs, whether to end and
// keep it; closing the tab asks the browser's own question. Ending and keeping is the
// application's work: the action goes on as asked, and the application ends the recording
// and saves it before it changes the project or closes. It also shows the application's
// offer, at start-up, of a project whose recording the last end of the application cut
// off. A module beside main.js, whose handlers (core.js) it extends.
import {closeApplication, handlers, openProject, state, textOf} from "./core.js";
import {recordingBusy} from "./recording.js";

const guardText = {
  recordingRuns: "A recording is running.",
  endAndKeep: "End and keep the recording",
  keepRecording: "Keep recording",
  interrupted: "A recording was interrupted: open it?",
  openInterrupted: "Open",
  notNow: "Not now",
};

const guard = {
  passOnce: false,  // the next guarded action is the one the user confirmed
};

// From the recording's start until its end has begun (the recording panel's phase); a
// paused recording has its takes saved.
const recordingRuns = () => recordingBusy();

// A question with two answers, in a modal dialog of its own; resolves true for the first.
function ask(id, question, yes, no) {
  const dialog = document.createElement("dialog");
  dialog.id = id;
  const text = document.createElement("p");
  text.textContent = question;
  const buttons = [yes, no].map((label, index) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = index === 0 ? "confirm" : "cancel";
    button.textContent = label;
    return button;
  });
  dialog.append(text, ...buttons);
  document.body.append(dialog);
  dialog.showModal();
  return new Promise((resolve) => {
    const answer = (value) => {
      dialog.close();
      dialog.remove();
      resolve(value);
    };
    buttons[0].addEventListener("click", () => answer(true));
    buttons[1].addEventListener("click", () => answer(false));
    dialog.addEventListener("cancel", () => answer(false));
  });
}

// Runs `action` at once when no recording runs, else after the user chose to end and keep
// it. One question at a time.
async function guarded(action) {
  if (!recordingRuns()) return action();
  if (document.getElementById("keep-recording")) return undefined;
  const endAndKeep = await ask("keep-recording", guardText.recordingRuns, guardText.endAndKeep,
                               guardText.keepRecording);
  if (endAndKeep) {
    guard.passOnce = true;
    try {
      return action();
    } finally {
      guard.passOnce = false;
    }
  }
  return undefined;
}

// The controls that replace the project or close the application; each is stopped before
// main.js sees it and, once confirmed, sent again.
const guardedClicks = ["#new-project", "#browse-project", "#close-app", "button.recent"];
document.addEventListener("click", (event) => {
  const control = event.target instanceof Element &&
      event.target.closest(guardedClicks.join(", "));
  if (!control || !recordingRuns() || guard.passOnce) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  guarded(() => control.click());
}, true);
document.addEventListener("submit", (event) => {
  if (event.target.id !== "open-form" || !recordingRuns() || guard.passOnce) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  guarded(() => event.target.requestSubmit());
}, true);

// Closing the application also ends a publish or a speech-to-text run: the page first asks,
// saying what would be cancelled. (Neither runs beside a recording.)
function workCancelledByClose() {
  if (state.publishing) return textOf("closeCancelsPublish");
  if (state.recognising) return textOf("closeCancelsSpeechToText");
  return "";
}

async function closeAfterAsking(close) {
  const work = workCancelledByClose();
  if (!work) return close();
  if (document.getElementById("close-running")) return undefined;
  if (!(await ask("close-running", work, textOf("closeAndCancel"), textOf("keepRunning")))) {
    return undefined;
  }
  guard.passOnce = true;
  try {
    return close();
  } finally {
    guard.passOnce = false;
  }
}

document.addEventListener("click", (event) => {
  const control = event.target instanceof Element && event.target.closest("#close-app");
  if (!control || !workCancelledByClose() || guard.passOnce) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  closeAfterAsking(() => control.click());
}, true);

handlers.requestAppCloseConditional = () => closeAfterAsking(() => guarded(closeApplication));

window.addEventListener("beforeunload", (event) => {
  if (!recordingRuns()) return;
  // Browsers show their own text here.
  event.preventDefault();
  event.returnValue = "";
});

handlers.offerInterruptedRecording = async (folder) => {
  if (await ask("interrupted-recording", guardText.interrupted + " " + folder,
                guardText.openInterrupted, guardText.notNow)) {
    openProject(folder);
  }
};

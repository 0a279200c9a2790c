// The interface page: starts the page and binds its panels (one module each beside this
// one; what they share is in core.js). It speaks the invoke protocol with the application
// over the web host: the page's calls go through core.js, the application's calls
// (GET /events) come in here and reach every panel that follows them; the preview shows
// GET /stage/frame. The page's texts are in strings.js; the protocol's invoke text is in
// ../shared/invoke.js (which the share dialog's page speaks too).
import {brandingHandlers, bindBrandingControls, refreshBrandingControls} from "./branding.js";
import {captionsHandlers, bindCaptionsControls, refreshCaptionsControls} from "./captions.js";
import {cloudHandlers, bindCloudControls, refreshCloudControls} from "./cloud.js";
import {diagnosticsHandlers, bindDiagnosticsControls, refreshDiagnosticsControls} from "./diagnostics.js";
import {editorHandlers, bindEditorControls, refreshEditorControls} from "./editor.js";
import {messagesHandlers, showMessage} from "./messages.js";
import {projectHandlers, bindProjectControls, refreshProjectControls} from "./project.js";
import {publishHandlers, bindPublishControls, refreshPublishControls} from "./publish.js";
import {preferencesHandlers, bindPreferencesControls, refreshPreferencesControls} from "./preferences.js";
import {recordingHandlers, bindRecordingControls, followRunningRecording, refreshRecordingControls}
    from "./recording.js";
import {textsHandlers, bindTextsControls, refreshTextsControls} from "./texts.js";
import {panZoomHandlers, bindPanZoomControls, refreshPanZoomControls} from "./panzoom.js";
import {pictureHandlers, bindPictureControls, refreshPictureControls} from "./picture.js";
import {timeBaseHandlers} from "./timebase.js";
import {drawnTextHandlers} from "./drawntext.js";

import {$, addRefreshers, call, closeApplication, eventsAbort, eventsHandledUpTo, followPictures,
        handlers, hostFunction, listOf, openProject, refreshControls, showCoreTexts,
        showMarkedError, state, textOf} from "./core.js";
import {address, followEvents, loadTestScript, tokenHeaders} from "../shared/invoke.js";

// The page tests' scripts read the page's state and make its calls through this module.
export {call, state} from "./core.js";

// The application's calls: a Server-Sent Events stream read with fetch (an EventSource
// cannot send the token header). Each event's "data: " lines joined by line feeds are one
// invoke text. The stream ends when the application does: cleanly when it closes, with an
// error when it stopped without closing, or when the page closes the application (core.js's
// eventsAbort).
async function listenToApplication(connected) {
  const failure = await followEvents(address("/events"), tokenHeaders, eventsAbort.signal,
                                     handle, connected, eventsHandledUpTo);
  eventsHandledUpTo(Infinity);
  if (!state.elsewhere) showApplicationClosed(failure);
}

// Another connection of this page (a reload, another tab) follows the application now: this
// one says so and acts no more, so that no two pages act on one recording or publish.
function showOpenedElsewhere() {
  state.elsewhere = true;
  showStopped(textOf("openedElsewhere"), textOf("elsewhereTitle"));
}

// Once the application is gone nothing on the page can act: it says so and disables
// every control. A page the application refuses (403: opened at the address the address bar
// shows, which no longer holds the run's token) has not lost the application, which may
// well run: it says how to reach the interface instead.
function showApplicationClosed(failure) {
  if (failure === "HTTP 403") {
    showStopped(textOf("pageWithoutToken"), textOf("withoutTokenTitle"));
    return;
  }
  showStopped(failure ? textOf("applicationStopped", failure) : textOf("applicationClosed"),
              textOf("closedTitle"));
}

function showStopped(text, title) {
  state.closed = true;
  const notice = $("application-closed");
  notice.textContent = text;
  notice.hidden = false;
  document.title = title;
  disableEveryControl();
  // What the page was still doing goes on a moment (a call's answer that waited for the
  // stream's last events, a list drawn anew): a control it enables or adds is disabled again
  // before the person can use it.
  new MutationObserver(disableEveryControl).observe(document.body, {
    subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"],
  });
}

function disableEveryControl() {
  for (const control of document.querySelectorAll("button, input, select")) {
    // Only where it is enabled: setting it again would be a change, observed without end.
    if (!control.disabled) control.disabled = true;
  }
}

// Another project may not replace the open one while a publish or speech to text works on
// it: the application refuses, and the page offers nothing it would refuse.
function openAllowed() {
  return !state.publishing && !state.recognising;
}

function refreshStartControls() {
  for (const control of document.querySelectorAll(
      "#open-path, #open-project, #browse-project, #recent-list button")) {
    control.disabled = !openAllowed();
  }
}

function showRecentProjects(projects) {
  const list = $("recent-list");
  list.replaceChildren();
  for (const project of listOf(projects)) {
    if (!project) continue;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "recent";
    button.dataset.path = project.path;
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = project.name;
    const path = document.createElement("span");
    path.className = "path";
    path.textContent = project.path;
    button.append(name, path);
    button.disabled = !openAllowed();
    button.addEventListener("click", () => openProject(project.path));
    const li = document.createElement("li");
    li.append(button);
    list.append(li);
  }
  $("recent-empty").hidden = list.children.length > 0;
}

// The application's open-project dialog is the folder dialog with this client GUID.
const openProjectDialog = "{bcd1032d-d99c-439f-9ca7-c9815fd57ea3}";

// A call the application sends reaches every panel that follows it, in the order of this
// list (the recording panel takes the preferences before the panels that show some of them;
// the publish panel ends a publish before the upload that follows it goes on).
function joinHandlers(...tables) {
  const joined = {};
  for (const table of tables) {
    for (const [name, handler] of Object.entries(table)) {
      const earlier = joined[name];
      joined[name] = earlier ? (...values) => { earlier(...values); handler(...values); } : handler;
    }
  }
  return joined;
}

Object.assign(handlers, joinHandlers(
  recordingHandlers, editorHandlers, projectHandlers, messagesHandlers, publishHandlers,
  brandingHandlers, textsHandlers, captionsHandlers, cloudHandlers, preferencesHandlers,
  diagnosticsHandlers, panZoomHandlers, pictureHandlers, timeBaseHandlers, drawnTextHandlers, {
  setLanguageID(id) { document.documentElement.lang = String(id).replace("_", "-"); },
  setRecentProjectsFolder(folder) { $("open-path").placeholder = folder; },
  setRecentProjectList(projects) { showRecentProjects(projects); },
  setResourceString(xml) { showCoreTexts(xml); },
  setProjectName(name) {
    $("project-name").textContent = name;
    if (!state.projectOpenedAt) state.projectOpenedAt = performance.now();
  },
  showInfoDialog(text) { showMarkedError(text); },
  onPageOpenedElsewhere() { showOpenedElsewhere(); },
  requestAppCloseConditional() { closeApplication(); },
}));

function handle(message) {
  const handler = handlers[message.name];
  if (handler) handler(...message.args);
  showMessage(message.name, message.args);
}

// Each panel's refresh, in this order, whenever the controls are refreshed.
addRefreshers(refreshStartControls, refreshEditorControls, refreshProjectControls,
              refreshPublishControls, refreshRecordingControls, refreshTextsControls,
              refreshCaptionsControls, refreshCloudControls, refreshPreferencesControls,
              refreshDiagnosticsControls, refreshBrandingControls, refreshPanZoomControls,
              refreshPictureControls);

function bindControls() {
  $("open-form").addEventListener("submit", (event) => {
    event.preventDefault();
    openProject($("open-path").value.trim());
  });
  $("browse-project").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", $("open-path").value, textOf("browseProjectTitle"),
                                      openProjectDialog).catch(() => undefined);
    if (folder) {
      $("open-path").value = folder;
      openProject(folder);
    }
  });
  bindRecordingControls();
  bindEditorControls();
  bindProjectControls();
  bindPublishControls();
  bindBrandingControls();
  bindTextsControls();
  bindCaptionsControls();
  bindCloudControls();
  bindPreferencesControls();
  bindDiagnosticsControls();
  bindPanZoomControls();
  bindPictureControls();
  $("close-app").addEventListener("click", closeApplication);
}

// The preview: the newest picture the application's stage presented, one after another.
function followStage() {
  const canvas = $("preview");
  const context = canvas.getContext("2d");
  followPictures("/stage/frame", 0, () => true, async (blob, number) => {
    const picture = await createImageBitmap(blob);
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    picture.close();
    canvas.dataset.frame = String(number);
  });
}


// Elements whose texts live in the table name their key in data-text, their tooltip's in
// data-title, the name read out for them in data-label.
for (const element of document.querySelectorAll("[data-text]")) {
  element.textContent = textOf(element.dataset.text);
}
for (const element of document.querySelectorAll("[data-title]")) {
  element.title = textOf(element.dataset.title);
}
for (const element of document.querySelectorAll("[data-label]")) {
  element.setAttribute("aria-label", textOf(element.dataset.label));
}
bindControls();
refreshControls();
loadTestScript();
// The application answers the start with its start-up data and whatever is under way (the
// open project, its player, a publish, a paused recording); a running recording the
// recording panel reads from its clock. The start waits for the page's event stream, which
// another tab of the page may be reading until then.
listenToApplication(() => {
  call("OnInitialized").then(() => call("OnSwfVisible")).then(followRunningRecording);
});
followStage();

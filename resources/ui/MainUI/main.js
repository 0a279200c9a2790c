// The interface page: speaks the invoke protocol with the application over the web host
// (POST /invoke for the page's calls, GET /events for the application's, GET /host/<name>
// for host functions, GET /stage/frame for the preview's pictures). Texts from the
// application are only ever placed as text (textContent), never parsed as HTML. The panels
// with state of their own are modules beside this one (recording.js, guard.js, picker.js),
// the page's texts are in strings.js; the protocol stays here, over the invoke text of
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

import {address, followEvents, invokeXML, loadTestScript, resourceTexts, tokenHeaders}
    from "../shared/invoke.js";
import {textOf} from "./strings.js";

export {pageText, textOf} from "./strings.js";
export {address, isWebAddress, tokenHeaders} from "../shared/invoke.js";

export const state = {
  durationMS: 0,
  playheadMS: 0,
  projectOpenedAt: 0,  // performance.now() when the project opened; 0 without a project
  publishing: false,
  elsewhere: false,  // another tab or a reload of this page took the application's calls over
  playerReady: false,  // the open project's player: editing waits for it
  playing: false,
  closed: false,
  // The branding icons as the application sent them last: [left on, left, right on, right].
  brandingIcons: [false, "", false, ""],
  // The timed texts other panels keep (raw project times, as the application sends them);
  // after a change they dispatch "entries-changed" and the timeline draws them.
  entries: {titles: [], lowerThirds: [], captions: []},
};

export const $ = (id) => document.getElementById(id);


// The application's own texts (setResourceString), by key; a key it did not send reads as
// itself.
const coreTexts = new Map();

export function coreText(key) {
  return coreTexts.has(key) ? coreTexts.get(key) : key;
}

// Elements whose text is one of the application's name its key in data-core-text.
function showCoreTexts(xml) {
  for (const [key, text] of resourceTexts(xml)) coreTexts.set(key, text);
  for (const element of document.querySelectorAll("[data-core-text]")) {
    element.textContent = coreText(element.dataset.coreText);
  }
}

// ---- Talking to the application --------------------------------------------------------

// Every call is announced before it goes ("call-sent") and once answered ("call-answered",
// with ok): panels follow what the application is doing whoever sent it.
function announce(type, detail) {
  document.dispatchEvent(new CustomEvent(type, {detail}));
}

export async function call(name, ...values) {
  const ok = await send(name, values);
  announce("call-answered", {name, values, ok});
  return ok;
}

async function send(name, values) {
  if (state.closed) return false;
  announce("call-sent", {name, values});
  try {
    const response = await fetch(address("/invoke"), {
      method: "POST",
      headers: {"Content-Type": "application/xml", ...tokenHeaders},
      body: invokeXML(name, values),
    });
    const reply = await response.text();
    if (!response.ok) {
      showError(textOf("callFailedStatus", response.status));
      return false;
    }
    // A refused call: the application has shown its own reason, once; a line of the page's
    // beside it would say the same again.
    if (reply === "<string>failure</string>") return false;
    return true;
  } catch (error) {
    if (!state.closed) showError(textOf("callUnreachable", error.message));
    return false;
  }
}

export async function hostFunction(name, ...args) {
  const params = new URLSearchParams();
  for (const arg of args) params.append("a", JSON.stringify(arg));
  const response = await fetch(address("/host/" + name, params), {headers: tokenHeaders});
  if (response.status !== 200) return undefined;
  return response.json();
}

// The application's calls: a Server-Sent Events stream read with fetch (an EventSource
// cannot send the token header). Each event's "data: " lines joined by line feeds are one
// invoke text. The stream ends when the application does: cleanly when it closes, with an
// error when it stopped without closing.
const eventsAbort = new AbortController();

async function listenToApplication(connected) {
  const failure = await followEvents(address("/events"), tokenHeaders, eventsAbort.signal,
                                     handle, connected);
  if (!state.elsewhere) showApplicationClosed(failure);
}

// Another connection of this page (a reload, another tab) follows the application now: this
// one says so and acts no more, so that no two pages act on one recording or publish.
function showOpenedElsewhere() {
  state.elsewhere = true;
  showStopped(textOf("openedElsewhere"), textOf("elsewhereTitle"));
}

// Once the application is gone nothing on the page can act: it says so and disables
// every control.
function showApplicationClosed(failure) {
  showStopped(failure ? textOf("applicationStopped", failure) : textOf("applicationClosed"),
              textOf("closedTitle"));
}

function showStopped(text, title) {
  state.closed = true;
  const notice = $("application-closed");
  notice.textContent = text;
  notice.hidden = false;
  document.title = title;
  for (const control of document.querySelectorAll("button, input, select")) {
    control.disabled = true;
  }
}

// ---- What the application tells -------------------------------------------------------

export function formatTime(ms) {
  const total = Math.max(0, Math.round(ms));
  const minutes = Math.floor(total / 60000);
  const seconds = ((total % 60000) / 1000).toFixed(3).padStart(6, "0");
  return minutes + ":" + seconds;
}

// A list the application sent; an empty one may arrive as an empty record.
export function listOf(value) {
  if (Array.isArray(value)) return value;
  return value && typeof value === "object" ? Object.values(value) : [];
}

export function item(text) {
  const li = document.createElement("li");
  li.textContent = text;
  return li;
}

export function showError(text) {
  $("errors").append(item(text));
}

// Marks as disabled every control the application refuses in the current state (each
// panel knows its own).
export function refreshControls() {
  if (state.closed) return;
  refreshEditorControls();
  refreshProjectControls();
  refreshPublishControls();
  refreshRecordingControls();
  refreshTextsControls();
  refreshCaptionsControls();
  refreshCloudControls();
  refreshPreferencesControls();
  refreshDiagnosticsControls();
  refreshBrandingControls();
  refreshPanZoomControls();
  refreshPictureControls();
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

export const handlers = joinHandlers(
  recordingHandlers, editorHandlers, projectHandlers, messagesHandlers, publishHandlers,
  brandingHandlers, textsHandlers, captionsHandlers, cloudHandlers, preferencesHandlers,
  diagnosticsHandlers, panZoomHandlers, pictureHandlers, timeBaseHandlers, {
  setLanguageID(id) { document.documentElement.lang = String(id).replace("_", "-"); },
  setRecentProjectsFolder(folder) { $("open-path").placeholder = folder; },
  setRecentProjectList(projects) { showRecentProjects(projects); },
  setResourceString(xml) { showCoreTexts(xml); },
  setProjectName(name) {
    $("project-name").textContent = name;
    if (!state.projectOpenedAt) state.projectOpenedAt = performance.now();
  },
  showInfoDialog(text) { showError(text); },
  onPageOpenedElsewhere() { showOpenedElsewhere(); },
  requestAppCloseConditional() { closeApplication(); },
});

function handle(message) {
  const handler = handlers[message.name];
  if (handler) handler(...message.args);
  showMessage(message.name, message.args);
}

// ---- What the user does ---------------------------------------------------------------

export function openProject(path) {
  if (!path) return;
  state.projectOpenedAt = 0;
  call("OnOpenProject", path);
}

export function editTimeMS() {
  return state.projectOpenedAt ? Math.round(performance.now() - state.projectOpenedAt) : 0;
}

export function closeApplication() {
  if (state.closed) return;
  call("OnClose", editTimeMS()).then(() => {
    $("publish-state").textContent = "";
    eventsAbort.abort();
  });
}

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

// Long-polls `path` for the pictures after the last one shown, handing each (a blob) and
// its number to `show`, while `going()` holds; waits a second after a failure.
export async function followPictures(path, after, going, show) {
  while (going() && !state.closed) {
    try {
      const response = await fetch(address(path, {after: String(after)}),
                                   {headers: tokenHeaders, cache: "no-store"});
      if (response.status === 200) {
        after = Number(response.headers.get("X-Frame-Number")) || after;
        await show(await response.blob(), after);
      } else if (response.status !== 204) {
        await new Promise((resolve) => setTimeout(resolve, 1000));
      }
    } catch (error) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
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

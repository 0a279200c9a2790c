// The interface page: speaks the invoke protocol with the application over the web host
// (POST /invoke for the page's calls, GET /events for the application's, GET /host/<name>
// for host functions, GET /stage/frame for the preview's pictures). Texts from the
// application are only ever placed as text (textContent), never parsed as HTML. The panels
// with state of their own are modules beside this one (recording.js); the protocol stays
// here.
import {recordingHandlers, bindRecordingControls, refreshRecordingControls, recordingBusy}
    from "./recording.js";

// The page's own texts.
export const pageText = {
  notRecording: "Not recording.",
  preparingRecording: "Preparing the recording…",
  recording: "Recording.",
  recordingPausedAt: "Recording paused at %s.",
  processingRecording: "Processing the recording…",
  tooShortToPause: "The recording is too short to pause: record more than 3 seconds first.",
  tooShortToEnd: "The recording is too short to end: record more than 3 seconds first.",
  cameraGone: "The camera chosen last time (%s) is not connected; choose another one.",
  microphoneGone: "The microphone chosen last time (%s) is not connected; choose another one.",
  captureMode: "Quality",
  captureModeSD: "Screen and camera in standard definition",
  captureModeScreenHD: "Screen in high definition, camera in standard definition",
  captureModeHD: "Screen and camera in high definition",
  countdownKeys: "%s or Ctrl+Alt+X %s; %s or Ctrl+Alt+P %s.",
  preparationFailed: "The project could not be prepared.",
  publishing: "Publishing…",
  published: "Published.",
  publishingFailed: "Publishing failed.",
  publishingCancelled: "Publishing cancelled.",
  callFailed: "%s did not succeed",
  callFailedStatus: "%s did not succeed (HTTP %s)",
  callUnreachable: "%s could not reach the application: %s",
  applicationClosed: "The application has closed",
  applicationStopped: "The application has stopped unexpectedly: %s",
  closedTitle: "Tenarec (closed)",
  trimEntry: "cut %s – %s",
  noneDevice: "None",
  browseProjectTitle: "Open a project",
  publishFolderTitle: "Publish videos to",
  brandingIconTitle: "Choose the branding icon",
};

// The application's open-project dialog is the folder dialog with this client GUID; the
// publish folder's dialog has its own, so each keeps its own last folder.
const openProjectDialog = "{bcd1032d-d99c-439f-9ca7-c9815fd57ea3}";
const publishFolderDialog = "{6f1d2c4e-8a3b-4e57-9c1a-2b7e5d9f0a61}";
// The file picker's kind that lists pictures.
const imageFiles = 0;

// A text of the table with each %s replaced by the next value.
export function textOf(key, ...values) {
  let next = 0;
  return pageText[key].replace(/%s/g, () => String(values[next++]));
}

// The run's token arrives once, in the address's fragment (which no server and no command
// line sees); it is kept for this tab's session and taken out of the address. Every request
// sends it as a header: the host takes it nowhere else.
const fragment = new URLSearchParams(location.hash.slice(1));
if (fragment.get("token")) sessionStorage.setItem("tenarecToken", fragment.get("token"));
const token = sessionStorage.getItem("tenarecToken") || "";
const testScript = fragment.get("test") || "";
if (location.hash) history.replaceState(null, "", location.pathname + location.search);
const query = new URLSearchParams(location.search);
const pageId = query.get("page") || "";
export const tokenHeaders = {"X-Tenarec-Token": token};

export const state = {
  durationMS: 0,
  playheadMS: 0,
  projectOpenedAt: 0,  // performance.now() when the project opened; 0 without a project
  publishing: false,
  playerReady: false,  // the open project's player: editing waits for it
  playing: false,
  closed: false,
  // The branding icons as the application sent them last: [left on, left, right on, right].
  brandingIcons: [false, "", false, ""],
};

export const $ = (id) => document.getElementById(id);

export function address(path, params = {}) {
  const search = new URLSearchParams(params);
  if (pageId) search.set("page", pageId);
  return path + "?" + search.toString();
}

// ---- The invoke text -----------------------------------------------------------------

// Markup characters as entities; tab, line feed and carriage return as character
// references, since an XML reader turns them into spaces in an attribute (and CR LF into LF
// in text).
function escapeXML(text) {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/\t/g, "&#9;").replace(/\n/g, "&#10;")
      .replace(/\r/g, "&#13;");
}

function valueXML(value) {
  if (typeof value === "boolean") return value ? "<true/>" : "<false/>";
  if (typeof value === "number") return "<number>" + String(value) + "</number>";
  if (value === null || value === undefined) return "<null/>";
  if (Array.isArray(value)) {
    return "<array>" + value.map((v, i) =>
        '<property id="' + i + '">' + valueXML(v) + "</property>").join("") + "</array>";
  }
  if (typeof value === "object") {
    return "<object>" + Object.keys(value).map((k) =>
        '<property id="' + escapeXML(k) + '">' + valueXML(value[k]) + "</property>").join("") +
        "</object>";
  }
  return "<string>" + escapeXML(value) + "</string>";
}

// The application reads a call's values as one array with the members "0", "1", ...
function invokeXML(name, values) {
  const start = '<invoke name="' + escapeXML(name) + '" returntype="xml">';
  if (!values || values.length === 0) return start + "</invoke>";
  return start + "<arguments>" + valueXML(values) + "</arguments></invoke>";
}

function valueOf(element) {
  switch (element.localName) {
    case "number": return Number(element.textContent);
    case "string": return element.textContent;
    case "true": return true;
    case "false": return false;
    case "array": {
      const list = [];
      for (const property of element.children) {
        list[Number(property.getAttribute("id"))] =
            property.firstElementChild ? valueOf(property.firstElementChild) : null;
      }
      return list;
    }
    case "object": {
      const record = {};
      for (const property of element.children) {
        record[property.getAttribute("id")] =
            property.firstElementChild ? valueOf(property.firstElementChild) : null;
      }
      return record;
    }
    default: return null;
  }
}

function parseInvoke(text) {
  const documentXML = new DOMParser().parseFromString(text, "application/xml");
  const invoke = documentXML.documentElement;
  if (!invoke || invoke.localName !== "invoke") return null;
  const args = [];
  const list = invoke.querySelector(":scope > arguments");
  if (list) {
    for (const element of list.children) args.push(valueOf(element));
  }
  return {name: invoke.getAttribute("name"), args};
}

// The application's own texts (setResourceString), by key; a key it did not send reads as
// itself.
const coreTexts = new Map();

export function coreText(key) {
  return coreTexts.has(key) ? coreTexts.get(key) : key;
}

// Elements whose text is one of the application's name its key in data-core-text.
function showCoreTexts(xml) {
  const resources = new DOMParser().parseFromString(String(xml), "application/xml");
  for (const entry of resources.querySelectorAll("string[key]")) {
    coreTexts.set(entry.getAttribute("key"), entry.textContent);
  }
  for (const element of document.querySelectorAll("[data-core-text]")) {
    element.textContent = coreText(element.dataset.coreText);
  }
}

// ---- Talking to the application --------------------------------------------------------

export async function call(name, ...values) {
  if (state.closed) return false;
  try {
    const response = await fetch(address("/invoke"), {
      method: "POST",
      headers: {"Content-Type": "application/xml", ...tokenHeaders},
      body: invokeXML(name, values),
    });
    const reply = await response.text();
    if (!response.ok || reply === "<string>failure</string>") {
      showError(response.ok ? textOf("callFailed", name) :
                              textOf("callFailedStatus", name, response.status));
      return false;
    }
    return true;
  } catch (error) {
    if (!state.closed) showError(textOf("callUnreachable", name, error.message));
    return false;
  }
}

export async function hostFunction(name, ...args) {
  const params = new URLSearchParams();
  for (const arg of args) params.append("a", JSON.stringify(arg));
  if (pageId) params.set("page", pageId);
  const response = await fetch("/host/" + name + "?" + params.toString(),
                               {headers: tokenHeaders});
  if (response.status !== 200) return undefined;
  return response.json();
}

// The application's calls: a Server-Sent Events stream read with fetch (an EventSource
// cannot send the token header). Each event's "data: " lines joined by line feeds are one
// invoke text. The stream ends when the application does: cleanly when it closes, with an
// error when it stopped without closing.
const eventsAbort = new AbortController();

async function listenToApplication() {
  let failure = "";
  try {
    const response = await fetch(address("/events"),
                                 {headers: tokenHeaders, cache: "no-store",
                                  signal: eventsAbort.signal});
    if (!response.ok) throw new Error("HTTP " + response.status);
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = "";
    for (;;) {
      const {value, done} = await reader.read();
      if (done) break;
      pending += value;
      for (let end = pending.indexOf("\n\n"); end >= 0; end = pending.indexOf("\n\n")) {
        const lines = pending.slice(0, end).split("\n");
        pending = pending.slice(end + 2);
        const data = lines.filter((line) => line.startsWith("data:"))
            .map((line) => line.slice(line.startsWith("data: ") ? 6 : 5)).join("\n");
        const message = parseInvoke(data);
        if (message) handle(message);
      }
    }
  } catch (error) {
    if (!eventsAbort.signal.aborted) failure = error.message || String(error);
  }
  showApplicationClosed(failure);
}

// Once the application is gone nothing on the page can act: it says so and disables
// every control.
function showApplicationClosed(failure) {
  state.closed = true;
  const notice = $("application-closed");
  notice.textContent = failure ? textOf("applicationStopped", failure) :
                                 textOf("applicationClosed");
  notice.hidden = false;
  document.title = textOf("closedTitle");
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

function item(text) {
  const li = document.createElement("li");
  li.textContent = text;
  return li;
}

export function showError(text) {
  $("errors").append(item(text));
}

function showMessage(name, args) {
  let text = name + "(" + args.map((a) => JSON.stringify(a)).join(", ") + ")";
  if (text.length > 200) text = text.slice(0, 199) + "…";
  const list = $("messages");
  list.append(item(text));
  while (list.children.length > 200) list.firstElementChild.remove();
}

// Marks as disabled every control the application refuses in the current state: editing
// needs the project's player and no recording or publish under way; Play and Pause show
// which one is in force.
export function refreshControls() {
  if (state.closed) return;
  const editing = state.playerReady && !state.publishing && !recordingBusy();
  for (const id of ["seek", "trim-start", "trim-end", "publish-local"]) $(id).disabled = !editing;
  for (const button of document.querySelectorAll("button.layout")) button.disabled = !editing;
  $("play").disabled = !editing || state.playing;
  $("pause").disabled = !editing || !state.playing;
  $("play").setAttribute("aria-pressed", String(editing && state.playing));
  $("pause").setAttribute("aria-pressed", String(editing && !state.playing));
  $("publish-cancel").disabled = !state.publishing;
  refreshRecordingControls();
}

function showPlayhead(ms) {
  state.playheadMS = ms;
  $("seek").value = String(ms);
  $("time").textContent = formatTime(ms);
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

export const handlers = {
  ...recordingHandlers,
  setLanguageID(id) { document.documentElement.lang = String(id).replace("_", "-"); },
  setRecentProjectsFolder(folder) { $("open-path").placeholder = folder; },
  setRecentProjectList(projects) { showRecentProjects(projects); },
  setResourceString(xml) { showCoreTexts(xml); },
  setProjectName(name) {
    $("project-name").textContent = name;
    if (!state.projectOpenedAt) state.projectOpenedAt = performance.now();
  },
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
  setPublishProgress(percent) { showPublishProgress(percent); },
  setPublishFinished(succeeded) {
    state.publishing = false;
    refreshControls();
    if (succeeded) {
      showPublishProgress(100);
      $("publish-state").textContent = textOf("published");
      $("publish-open").disabled = false;
    } else {
      $("publish-state").textContent = textOf("publishingFailed");
      showError(textOf("publishingFailed"));
    }
  },
  setPublishCancelled() {
    state.publishing = false;
    refreshControls();
    $("publish-state").textContent = textOf("publishingCancelled");
  },
  setBrandingInfo(...info) { state.brandingIcons = info.slice(-4); },
  showInfoDialog(text) { showError(text); },
  requestAppCloseConditional() { closeApplication(); },
};

function handle(message) {
  const handler = handlers[message.name];
  if (handler) handler(...message.args);
  showMessage(message.name, message.args);
}

function showPublishProgress(percent) {
  $("publish-progress").value = percent;
  $("publish-percent").textContent = percent + " %";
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
  $("publish-local").addEventListener("click", async () => {
    showPublishProgress(0);
    $("publish-state").textContent = textOf("publishing");
    $("publish-open").disabled = true;
    state.publishing = true;
    refreshControls();
    if (!(await call("OnSetPublishMode", "Local")) || !(await call("OnPublish"))) {
      state.publishing = false;
      refreshControls();
    }
  });
  $("publish-folder").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", $("publish-folder-path").textContent,
                                      textOf("publishFolderTitle"), publishFolderDialog)
        .catch(() => undefined);
    if (folder && (await call("OnPublishBasePathChanged", folder))) {
      $("publish-folder-path").textContent = folder;
    }
  });
  // The chosen picture becomes the left icon, switched on; the right one stays as it was.
  $("branding-icon").title = textOf("brandingIconTitle");
  $("branding-icon").addEventListener("click", async () => {
    const [, left, rightOn, right] = state.brandingIcons;
    const start = String(left).replace(/[^/\\]*$/, "");
    const icon = await hostFunction("browseForFile", start, textOf("brandingIconTitle"),
                                    imageFiles)
        .catch(() => undefined);
    if (icon && (await call("OnBrandingIconChanged", true, icon, Boolean(rightOn),
                            String(right)))) {
      state.brandingIcons = [true, icon, rightOn, right];
      $("branding-icon-name").textContent = icon.replace(/^.*[/\\]/, "");
    }
  });
  $("publish-cancel").addEventListener("click", () => call("OnPublishCancel"));
  $("publish-open").addEventListener("click", () => call("OnPublishOpen"));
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

// A page test (test=<name> in the fragment) runs the script the host serves for it; the
// host serves test scripts only when it was started for page tests.
function loadTestScript() {
  if (!/^[A-Za-z0-9_-]+$/.test(testScript)) return;
  const script = document.createElement("script");
  script.type = "module";
  script.src = "/test/script/" + testScript + ".js";
  document.head.append(script);
}

// Controls whose texts live in the table name their key in data-text.
for (const element of document.querySelectorAll("[data-text]")) {
  element.textContent = textOf(element.dataset.text);
}
bindControls();
refreshControls();
listenToApplication();
loadTestScript();
call("OnInitialized").then(() => call("OnSwfVisible"));
followStage();

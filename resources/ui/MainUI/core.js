// What every panel of the page shares: the page's state, the calls to the application
// (POST /invoke, GET /host/<name>, the pictures of GET /stage/frame and the like), its own
// texts, the common helpers, the refresh of the controls and the table of the application's
// calls. It imports no panel, so no panel reaches itself again through it; main.js starts
// the page and binds the panels. Texts from the application are only ever placed as text
// (textContent), never parsed as HTML; the few tags its own messages carry are built as
// elements by markedText.
import {address, invokeXML, isWebAddress, resourceTexts, tokenHeaders} from "../shared/invoke.js";
import {textOf} from "./strings.js";

export {pageText, textOf} from "./strings.js";
export {address, isWebAddress, tokenHeaders} from "../shared/invoke.js";

export const state = {
  durationMS: 0,
  playheadMS: 0,
  projectOpenedAt: 0,  // performance.now() when the project opened; 0 without a project
  publishing: false,
  recognising: false,  // speech to text runs: the project may not be replaced, closed or published
  elsewhere: false,  // another tab or a reload of this page took the application's calls over
  playerReady: false,  // the open project's player: editing waits for it
  // The opens and renames under way: the application may replace the player, and says so
  // (setMediaPlayerState) if it does; editing waits for their answers.
  changingProject: 0,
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
export function showCoreTexts(xml) {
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

// The number of the application's last call this page has handled. A call's answer names
// how many the application had sent by then (X-Events-Sent): the page takes the answer only
// once it has handled those too, so what a call changed is on the page when the call is
// done, whichever of the two connections delivers first.
let eventsHandled = 0;
const eventWaiters = [];

// `number` the newest handled; Infinity once the stream has ended, so that nothing waits.
export function eventsHandledUpTo(number) {
  eventsHandled = Math.max(eventsHandled, number);
  for (let i = eventWaiters.length - 1; i >= 0; --i) {
    if (eventWaiters[i].number <= eventsHandled) eventWaiters.splice(i, 1)[0].resolve();
  }
}

function eventsHandledFrom(number) {
  if (!(number > eventsHandled)) return Promise.resolve();
  return new Promise((resolve) => eventWaiters.push({number, resolve}));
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
    await eventsHandledFrom(Number(response.headers.get("X-Events-Sent")));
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

// Ends the stream of the application's calls (main.js follows it) once the page has closed
// the application.
export const eventsAbort = new AbortController();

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

// An error or refusal is said where the person looks: as a notice in view, over the page
// wherever it is scrolled, newest on top, until the person dismisses it; and first in the
// Errors list, which keeps every one of the session. A few notices at most stand at once:
// older ones stay in the list.
const kNoticesShown = 4;

function showNotice(content) {
  const notice = document.createElement("div");
  notice.className = "error-notice";
  const text = document.createElement("p");
  text.className = "error-notice-text";
  text.append(content);
  const dismiss = document.createElement("button");
  dismiss.type = "button";
  dismiss.className = "error-notice-dismiss";
  dismiss.textContent = textOf("noticeDismiss");
  dismiss.title = textOf("noticeDismissTip");
  dismiss.addEventListener("click", () => notice.remove());
  notice.append(text, dismiss);
  const notices = $("notices");
  notices.prepend(notice);
  while (notices.children.length > kNoticesShown) notices.lastElementChild.remove();
}

// `content`: a node (a text, or a fragment of the application's marked text).
function addError(content) {
  const li = document.createElement("li");
  li.append(content.cloneNode(true));
  $("errors").prepend(li);
  showNotice(content);
}

export function showError(text) {
  addError(document.createTextNode(text));
}

// A message of the application, which may carry the few tags of its own messages (a warning
// in small print with a "Learn more" link).
export function showMarkedError(text) {
  addError(markedText(String(text)));
}

// The tags the application's own messages use; every other tag, and every attribute but a
// link's web address, is shown as the text it is.
const markedTags = new Set(["small", "b", "i", "a"]);
const tagPattern = /<(\/?)([a-z]+)(?:\s+href="([^"<>]*)")?\s*(\/?)>/g;

// `text` as nodes: its known tags built as elements, everything else as text. A link opens
// its web address in a tab of its own that cannot reach back into this page.
export function markedText(text) {
  const fragment = document.createDocumentFragment();
  const open = [fragment];  // the elements opened and not yet closed, innermost last
  const append = (node) => open[open.length - 1].append(node);
  let shownTo = 0;
  for (const match of text.matchAll(tagPattern)) {
    const [tag, closing, name, href, selfClosing] = match;
    let element = null;
    if (name === "br" && !closing && href === undefined) {
      element = document.createElement("br");
    } else if (closing) {
      const innermost = open[open.length - 1];
      if (open.length === 1 || innermost.localName !== name || href !== undefined ||
          selfClosing) {
        continue;
      }
    } else if (!markedTags.has(name) || selfClosing ||
               (name === "a") !== (href !== undefined) || (href && !isWebAddress(href))) {
      continue;
    } else {
      element = document.createElement(name);
      if (name === "a") {
        element.href = new URL(href).href;
        element.target = "_blank";
        element.rel = "noopener noreferrer";
      }
    }
    if (match.index > shownTo) append(text.slice(shownTo, match.index));
    shownTo = match.index + tag.length;
    if (closing) {
      open.pop();
    } else {
      append(element);
      if (name !== "br") open.push(element);
    }
  }
  if (shownTo < text.length) append(text.slice(shownTo));
  return fragment;
}

// Marks as disabled every control the application refuses in the current state: each panel
// knows its own, and main.js hands each panel's refresh over (addRefreshers) as it binds them.
const refreshers = [];

export function addRefreshers(...panelRefreshers) {
  refreshers.push(...panelRefreshers);
}

export function refreshControls() {
  if (state.closed) return;
  for (const refresh of refreshers) refresh();
}

// The kinds of edit ("captions", "title", "trims", ...) whose calls the application has not
// answered yet. A control that sends one is held back from its press until the answer: a
// second press meanwhile (a double click) would act on the entries as they were before the
// first, adding the same entry twice or deleting the one that has moved into the first
// one's place. Only buttons are held; a field being typed in keeps its focus.
const editsUnderWay = new Map();

export function editUnderWay(kind) {
  return (editsUnderWay.get(kind) || 0) > 0;
}

// Runs `work` (which gives the promise of its calls) as an edit of `kind`: its controls are
// held from now (the press) until the promise settles, and the promise is returned.
export function holding(kind, work) {
  editsUnderWay.set(kind, (editsUnderWay.get(kind) || 0) + 1);
  refreshControls();
  let done;
  try {
    done = Promise.resolve(work());
  } catch (error) {
    done = Promise.reject(error);
  }
  return done.finally(() => {
    editsUnderWay.set(kind, editsUnderWay.get(kind) - 1);
    refreshControls();
  });
}

// The application's calls by name, each to every panel that follows it; main.js fills the
// table as it binds the panels, guard.js extends it.
export const handlers = {};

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

// Shared steps of the page tests: wait for what the page shows, click its real controls and
// post what was seen to the host's /test/report as "key=value" lines.

// The bound only names what a hung page waited for; a busy machine may take minutes. With
// `progress` (what the page changes as long work goes on, a progress bar's value), the bound
// counts from its last change: long work on a busy machine goes on while it advances, and a
// stall is still named.
export function waitFor(what, condition, timeoutMS = 180000, progress = undefined) {
  return new Promise((resolve, reject) => {
    let started = performance.now();
    let shown = progress?.();
    const check = () => {
      let value;
      try {
        value = condition();
      } catch (error) {
        value = undefined;
      }
      const now = progress?.();
      if (now !== shown) {
        shown = now;
        started = performance.now();
      }
      if (value) {
        resolve(value);
      } else if (performance.now() - started > timeoutMS) {
        reject(new Error("gave up waiting for " + what));
      } else {
        setTimeout(check, 20);
      }
    };
    check();
  });
}

export const byId = (id) => document.getElementById(id);
// Publishing ends when `condition` holds; the wait lasts as long as the publish advances.
export const waitForPublishing = (condition) =>
  waitFor("publishing to end", condition, 180000, () => byId("publish-progress").value);
// The button named `name` in the list `list` (the file dialog's places or entries).
export const buttonIn = (list, name) => [...byId(list).querySelectorAll("button")]
    .find((candidate) => candidate.textContent === name);

export async function click(id) {
  const control = await waitFor(id + " to be enabled", () => {
    const element = byId(id);
    return element && !element.disabled ? element : null;
  });
  control.click();
}

// Clicks the control `find` gives once it is there and enabled (a button the page holds
// while its call is answered).
export async function clickFound(what, find) {
  const control = await waitFor(what + " to be enabled", () => {
    const element = find();
    return element && !element.disabled ? element : null;
  });
  control.click();
}

// The time the element `id` shows ("m:ss.mmm"), in ms.
export function shownMS(id) {
  const [minutes, seconds] = byId(id).textContent.split(":");
  return Math.round((Number(minutes) * 60 + Number(seconds)) * 1000);
}

// Each text the element `id` shows from now on, in order (an empty text, or the same text
// again in a row, is not kept): the array fills as the page changes.
export function follow(id) {
  const shown = [];
  const element = byId(id);
  const add = (text) => {
    if (text && shown[shown.length - 1] !== text) shown.push(text);
  };
  // The records, not the text once the observer runs: two texts set in one task (two calls
  // of one batch from the application) are both seen.
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "childList" && record.target === element &&
          record.addedNodes.length > 0) {
        add([...record.addedNodes].map((node) => node.textContent).join(""));
      }
    }
    add(element.textContent);
  }).observe(element, {childList: true, characterData: true, subtree: true});
  return shown;
}

// Chooses `name` in the list `id` once the application has listed it and the list is open.
export async function choose(id, name) {
  const select = byId(id);
  await waitFor(name + " in " + id, () => [...select.options].some((o) => o.value === name));
  await waitFor(id + " to be enabled", () => !select.disabled);
  select.value = name;
  select.dispatchEvent(new Event("change"));
}

// The first recent project, once the application has listed it.
export async function openFirstRecentProject() {
  const button = await waitFor("a recent project", () => document.querySelector("button.recent"));
  const name = button.querySelector(".name").textContent;
  button.click();
  await waitFor("the project to be ready", () => !byId("play").disabled);
  return name;
}

// Moves the seek bar to `ms` as a user does and waits for the application's playhead there.
export async function seekTo(ms, shown) {
  const seek = byId("seek");
  seek.value = String(ms);
  seek.dispatchEvent(new Event("input"));
  seek.dispatchEvent(new Event("change"));
  await waitFor("the playhead at " + shown, () => byId("time").textContent === shown);
  return shown;
}

// The share of a grid of the preview's points that are not black: how much of it the
// picture covers.
export function previewCovered() {
  const canvas = byId("preview");
  const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0;
  let all = 0;
  for (let y = 4; y < canvas.height; y += 8) {
    for (let x = 4; x < canvas.width; x += 8) {
      const at = (y * canvas.width + x) * 4;
      if (pixels[at] + pixels[at + 1] + pixels[at + 2] > 24) lit += 1;
      all += 1;
    }
  }
  return lit / all;
}

// The lines of the page's error panel, oldest first (the panel shows the newest first).
export const errorsOldestFirst = () => [...byId("errors").children].reverse();

// The texts of the page's error panel, oldest first, one string.
export const shownErrors = () => errorsOldestFirst().map((li) => li.textContent).join(" | ");

// Resolves with the application's reply once it has answered the page's call `name`: the
// moment the call has run, whatever the page shows meanwhile.
export function whenAnswered(name) {
  return new Promise((resolve) => {
    const original = window.fetch;
    window.fetch = async (...args) => {
      const response = await original(...args);
      const body = args[1] && args[1].body;
      if (typeof body === "string" && body.startsWith('<invoke name="' + name + '"')) {
        window.fetch = original;
        resolve(await response.clone().text());
      }
      return response;
    };
  });
}

// A test across a reload of the page: on the first load runs `steps`, keeps what they return
// under `key` in the tab's session and reloads (this load's promise never settles); after
// the reload, which runs the test's script again, resolves with what was kept.
export async function acrossReload(key, steps) {
  const kept = sessionStorage.getItem(key);
  if (kept !== null) return JSON.parse(kept);
  sessionStorage.setItem(key, JSON.stringify(await steps()));
  location.reload();
  return new Promise(() => {});
}

// Posts with the run's token, which the page keeps for its session.
export async function report(values) {
  const lines = Object.entries(values).map(([key, value]) => key + "=" + value).join("\n");
  await fetch("/test/report", {method: "POST", body: lines + "\n",
                               headers: {"X-Tenarec-Token": sessionStorage.getItem("tenarecToken")}});
}

// Runs a test's steps; a step that throws is reported as "error=<message>", with what the
// page's error panel and the application's last messages showed.
export async function run(steps) {
  try {
    await report(await steps());
  } catch (error) {
    const texts = (id) => [...byId(id).children].map((li) => li.textContent).join(" | ");
    await report({error: error.message, errors: shownErrors(),
                  messages: texts("messages").slice(-1500)});
  }
}

// Asks the test program to save what the page shows now as the artefact `name`.
export const screenshot = (name) => report({screenshot: name});

// A person's double click on `element` (in view first): the test program presses the mouse
// twice at its centre through the browser's input, the second press with a click count of 2,
// as fast as the page takes them. Resolves once both clicks have gone.
export async function doubleClick(element) {
  element.scrollIntoView({block: "center"});
  const box = element.getBoundingClientRect();
  const before = window.testDoubleClicks || 0;
  await report({doubleClick: (box.left + box.width / 2) + "," + (box.top + box.height / 2)});
  await waitFor("the double click", () => (window.testDoubleClicks || 0) > before);
}

// What of the protocol the page shows a person in `scope` (the whole page by default):
// message keys of the application and of the share dialog, and call names, joined by spaces
// ("" when none). The raw message panel of the diagnostic mode shows the calls on purpose
// and is left out.
export function protocolTextShown(scope = document.body) {
  const panel = byId("messages-panel");
  const wasHidden = panel ? panel.hidden : true;
  if (panel) panel.hidden = true;
  const text = scope.innerText;
  if (panel) panel.hidden = wasHidden;
  const found = text.match(new RegExp(
      "kQV\\w*|kYt\\w*|kSS\\w*|kVimeo\\w*|kTwitter\\w*|CCErrorStatus|" +
      "\\b(?:On|on|set|Set|get|Get|show|request|read|ready|start|Start|Process)[A-Z]\\w*",
      "g"));
  return found ? found.join(" ") : "";
}

// Presses a key on the focused element (the page's body when none), as a person would.
export function press(key, modifiers = {}) {
  const target = document.activeElement || document.body;
  target.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true,
                                                     ...modifiers}));
}

// A mouse's pointer event `type` at fractions (x, y) of `element`, the button held down
// until "pointerup".
export function pointerAt(element, type, x, y) {
  const box = element.getBoundingClientRect();
  element.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", isPrimary: true,
    button: 0, buttons: type === "pointerup" ? 0 : 1,
    clientX: box.left + x * box.width, clientY: box.top + y * box.height}));
}

// Drags `element` with the pointer from its centre to the horizontal position `toX`.
export function dragTo(element, toX) {
  const box = element.getBoundingClientRect();
  const y = box.top + box.height / 2;
  const at = (type, x) => element.dispatchEvent(new PointerEvent(type, {
    clientX: x, clientY: y, pointerId: 1, button: 0, bubbles: true, cancelable: true}));
  const fromX = box.left + box.width / 2;
  at("pointerdown", fromX);
  for (let step = 1; step <= 4; ++step) at("pointermove", fromX + (toX - fromX) * step / 4);
  at("pointerup", toX);
}

// The application's file dialog: while the application waits for a person to choose a
// folder or a file, it shows here. The page follows the dialog's state (GET /picker/state)
// and sends each step (POST /picker/step); names are placed as text only.
import {address, tokenHeaders as headers} from "../shared/invoke.js";
import {textOf} from "./strings.js";

const $ = (id) => document.getElementById(id);
const dialog = $("picker");
let version = 0;

// Steps go one after another: two requests sent at once may reach the application in
// either order, and a folder opened after "Home" would then be left for home again.
let steps = Promise.resolve();

function step(action, path = "") {
  steps = steps.then(() => sendStep(action, path)).catch(() => {});
  return steps;
}

async function sendStep(action, path) {
  const response = await fetch(address("/picker/step", {do: action, path}),
                               {method: "POST", headers});
  if (response.status === 200) show(await response.json());
}

function entryButton(entry, selection) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = entry.folder ? "picker-folder" : "picker-file";
  button.textContent = entry.name;
  button.title = entry.path;
  button.dataset.path = entry.path;
  button.setAttribute("aria-selected", String(entry.path === selection));
  button.addEventListener("click", () => step("select", entry.path));
  button.addEventListener("dblclick", () => {
    if (entry.folder) step("open", entry.path);
    else step("select", entry.path).then(() => step("ok"));
  });
  const li = document.createElement("li");
  li.append(button);
  return li;
}

function show(state) {
  if (state.version < version) return;
  version = state.version;
  if (!state.open) {
    if (dialog.open) dialog.close();
    return;
  }
  $("picker-title").textContent = state.title;
  $("picker-folder").textContent = state.folder;
  $("picker-filter").textContent = state.filter;
  $("picker-ok").textContent =
      state.okLabel || textOf(state.pickFolders ? "pickerSelectFolder" : "pickerOpen");
  $("picker-message-caption").textContent = state.messageCaption;
  $("picker-message-text").textContent = state.message;
  $("picker-message").hidden = !state.message;
  $("picker-places").replaceChildren(...state.places.map((place) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = place.name;
    button.title = place.path;
    button.addEventListener("click", () => step("open", place.path));
    const li = document.createElement("li");
    li.append(button);
    return li;
  }));
  $("picker-entries").replaceChildren(...state.entries.map((e) => entryButton(e, state.selection)));
  dialog.dataset.version = String(version);
  if (!dialog.open) dialog.showModal();
}

async function follow() {
  for (;;) {
    try {
      const response = await fetch(address("/picker/state", {after: String(version)}),
                                   {headers, cache: "no-store"});
      if (response.status === 200) {
        show(await response.json());
        continue;
      }
    } catch (error) {
      // The application is gone or busy: try again shortly.
    }
    if ($("application-closed") && !$("application-closed").hidden) return;
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

$("picker-ok").addEventListener("click", () => step("ok"));
$("picker-cancel").addEventListener("click", () => step("cancel"));
// Escape cancels as the Cancel button does; the application closes the dialog.
dialog.addEventListener("cancel", (event) => {
  event.preventDefault();
  step("cancel");
});
follow();

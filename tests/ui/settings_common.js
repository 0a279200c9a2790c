// Steps the branding and diagnostics page tests share: the branding icon chosen through the
// file dialog, as a person does, from the home folder into a folder of it; the logs saved
// into the home folder; the error panel's lines and the end of a call.
import {buttonIn, byId, click, errorsOldestFirst, waitFor} from "./harness.js";

// Opens the dialog, goes from Home into `folder` and chooses `file`; returns the dialog's
// title and filter as it showed them.
export async function chooseBrandingIcon(folder, file) {
  await click("branding-icon");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const title = byId("picker-title").textContent;
  const filter = byId("picker-filter").textContent;
  const home = buttonIn("picker-places", "Home");
  home.click();
  // The listing of the home folder itself, not the start folder's still on show.
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  const entry = await waitFor("the icon folder", () => buttonIn("picker-entries", folder));
  entry.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  const icon = await waitFor("the icon", () => buttonIn("picker-entries", file));
  icon.click();
  await waitFor("the icon selected", () => buttonIn("picker-entries", file)
      .getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  return {title, filter};
}

// The lines of the page's error panel from the `from`-th shown on, oldest first.
export const errorLines = (from = 0) => errorsOldestFirst().slice(from)
    .map((li) => li.textContent);

// Resolves once the page's call `name` has been answered and the page has done all it does
// with the answer (a line of its own included).
export function whenCallDone(name) {
  return new Promise((resolve) => {
    const listener = (event) => {
      if (event.detail.name !== name) return;
      document.removeEventListener("call-answered", listener);
      resolve(event.detail.ok);
    };
    document.addEventListener("call-answered", listener);
  });
}

// Saves the collected logs into the home folder through the folder dialog; returns what the
// page then says.
export async function saveLogsToHome() {
  await click("diag-save");
  await waitFor("the folder dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const home = buttonIn("picker-places", "Home");
  home.click();
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  return waitFor("the saved path", () => byId("diag-saved").textContent);
}

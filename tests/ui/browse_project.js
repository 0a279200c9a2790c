// Opens a project through "Browse…" as a person does: the dialog starts in the folder of the
// recent project; OK on a folder without a project shows the error and keeps the dialog;
// going into the folder with the Unicode name and then into the project inside it opens it.
import {byId, click, run, waitFor} from "./harness.js";

const entry = (name) => [...byId("picker-entries").querySelectorAll("button")]
    .find((button) => button.textContent === name);

async function openEntry(name) {
  const button = await waitFor("the entry " + name, () => entry(name));
  button.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
}

run(async () => {
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  const path = recent.dataset.path;
  byId("open-path").value = path.slice(0, path.lastIndexOf("/"));
  await click("browse-project");
  await waitFor("the dialog", () => byId("picker").open && entry("Holiday"));
  const title = byId("picker-title").textContent;
  const okLabel = byId("picker-ok").textContent;

  entry("Holiday").click();
  await waitFor("Holiday selected", () => entry("Holiday").getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  await waitFor("the wrong-project message", () => !byId("picker-message").hidden);
  const message = byId("picker-message").textContent.replace(/\s+/g, " ").trim();
  const openAfterRefusal = byId("picker").open;

  await openEntry("Vorträge „2025“ \"Öl\" 's'");
  await waitFor("the Unicode folder", () => byId("picker-folder").textContent.endsWith("'s'"));
  await openEntry("Talk");
  await waitFor("the dialog to close", () => !byId("picker").open);
  await waitFor("the project to be ready", () => !byId("play").disabled);
  return {title, okLabel, message, openAfterRefusal, openPath: byId("open-path").value,
          projectName: byId("project-name").textContent};
});

// Chooses the publish folder through the folder dialog (from the home folder into a folder
// with a Unicode name), then publishes the recent project; reports the folder shown.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

const button = (list, name) => [...byId(list).querySelectorAll("button")]
    .find((candidate) => candidate.textContent === name);

run(async () => {
  await openFirstRecentProject();
  await click("publish-folder");
  await waitFor("the dialog", () => byId("picker").open && button("picker-places", "Home"));
  const title = byId("picker-title").textContent;
  button("picker-places", "Home").click();
  const target = await waitFor("the target folder", () => button("picker-entries", "Ziel „Videos“ 2"));
  target.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  await waitFor("the target folder opened",
                () => byId("picker-folder").textContent.endsWith("/Ziel „Videos“ 2"));
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  const folder = await waitFor("the folder shown", () => byId("publish-folder-path").textContent);
  await click("publish-local");
  await waitFor("publishing to end", () => byId("publish-state").textContent === "Published.");
  return {title, folder};
});

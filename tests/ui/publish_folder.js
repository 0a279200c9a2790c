// Chooses the publish folder through the folder dialog (from the home folder into a folder
// with a Unicode name), then publishes the recent project; reports the folder shown.
import {buttonIn, byId, click, openFirstRecentProject, run, waitFor, waitForPublishing}
  from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("publish-folder");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const title = byId("picker-title").textContent;
  buttonIn("picker-places", "Home").click();
  const target = await waitFor("the target folder", () => buttonIn("picker-entries", "Ziel „Videos“ 2"));
  target.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  await waitFor("the target folder opened",
                () => byId("picker-folder").textContent.endsWith("/Ziel „Videos“ 2"));
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  // The folder in force is shown from the start: wait for the chosen one.
  const folder = await waitFor("the folder shown", () => byId("publish-folder-path").textContent
      .endsWith("/Ziel „Videos“ 2") && byId("publish-folder-path").textContent);
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {title, folder};
});

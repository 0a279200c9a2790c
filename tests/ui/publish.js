// Opens the first recent project, publishes it to a file and reports the progress shown.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitFor("publishing to end", () => byId("publish-state").textContent === "Published.");
  return {percent: byId("publish-percent").textContent,
          progress: byId("publish-progress").value};
});

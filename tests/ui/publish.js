// Opens the first recent project, publishes it to a file and reports the progress shown.
import {byId, click, openFirstRecentProject, run, waitForPublishing} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {percent: byId("publish-percent").textContent,
          progress: byId("publish-progress").value};
});

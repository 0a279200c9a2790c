// Opens the recent project, then a folder that does not exist through the open box; reports
// the reason the page shows, then plays and publishes the project that stayed open.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor, waitForPublishing}
  from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  byId("open-path").value = "/nonexistent/Talk";
  await click("open-project");
  const reason = await waitFor("the reason the open failed",
                               () => shownErrors().includes("Check the path") && shownErrors());
  // The project that was open comes back with its player.
  await click("play");
  await waitFor("the playhead to move", () => byId("time").textContent !== "0:00.000");
  await click("pause");
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent !== "Publishing…");
  return {reason, projectName: byId("project-name").textContent,
          publishState: byId("publish-state").textContent};
});

// Opens a project, reloads the page, and reports what the reloaded page shows of the project
// the application still has open, and whether its player works.
import {acrossReload, byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

run(async () => {
  const before = await acrossReload("reloadEditing", async () => ({
    name: await openFirstRecentProject(), duration: byId("duration").textContent,
  }));
  await waitFor("the project on the reloaded page", () => byId("project-name").textContent &&
                !byId("play").disabled);
  const shown = {nameBefore: before.name, durationBefore: before.duration,
                 name: byId("project-name").textContent, duration: byId("duration").textContent};
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {...shown, played: "yes"};
});

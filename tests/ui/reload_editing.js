// Opens a project, reloads the page, and reports what the reloaded page shows of the project
// the application still has open, and whether its player works.
import {byId, click, openFirstRecentProject, report, run, waitFor} from "./harness.js";

const kept = "reloadEditing";

if (!sessionStorage.getItem(kept)) {
  openFirstRecentProject().then((name) => {
    sessionStorage.setItem(kept, JSON.stringify({name, duration: byId("duration").textContent}));
    location.reload();
  }, (error) => report({error: error.message}));
} else {
  run(async () => {
    const before = JSON.parse(sessionStorage.getItem(kept));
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
}

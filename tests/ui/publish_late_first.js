// The first tab: publishes the project and reports once the publish runs (the test then
// opens publish_late_second.js in a second tab, which takes the application's calls over).
// Then it reports what the second tab saw, which that tab keeps in the browser's local
// storage.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

localStorage.removeItem("publishLateSecond");
run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitFor("the publish to run", () => byId("publish-state").textContent === "Publishing…");
  return {firstPublishing: "yes"};
}).then(() => run(async () => JSON.parse(await waitFor(
    "the second tab's end", () => localStorage.getItem("publishLateSecond"), 900000))));

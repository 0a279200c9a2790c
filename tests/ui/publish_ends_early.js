// Opens a project whose screen recording a crash cut short and publishes it: the page says,
// when the project opens and on the publish's finished line, which file ends where and for
// how long its last picture stands still.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor,
        waitForPublishing} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the open's notice", () => shownErrors().includes("ends at"));
  const opened = shownErrors();
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent.startsWith("Published."));
  return {opened, published: byId("publish-state").textContent};
});

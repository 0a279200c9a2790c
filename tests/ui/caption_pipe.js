// Opens the recent project whose caption file is a pipe: reports the reason the page shows
// for its captions, then plays the project (the application never waited on the pipe).
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const reason = await waitFor("the reason the captions are not shown",
                               () => shownErrors().includes("not a regular file") && shownErrors());
  await click("play");
  await waitFor("the playhead to move", () => byId("time").textContent !== "0:00.000");
  await click("pause");
  return {reason};
});

// Plays the project and publishes while it plays; once the publish has ended, plays again.
// Reports the publish's end and whether Play and Pause worked afterwards.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("publish-local");
  const publishState = await waitFor("the publish to end", () =>
      !["", "Publishing…"].includes(byId("publish-state").textContent) &&
      byId("publish-state").textContent);
  await click("play");
  await waitFor("playback again", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {publishState, playedAfter: "yes", errors: shownErrors()};
});

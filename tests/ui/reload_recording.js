// Starts a recording, reloads the page while it runs, then watches the clock and ends the
// recording from the reloaded page's bar. Reports the clock before and after the reload, the
// time recorded when End was pressed and the new project's length.
import {acrossReload, byId, click, run, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

run(async () => {
  const before = await acrossReload("reloadRecording", async () => {
    await click("new-project");
    await waitFor("the recording to run", running);
    return waitFor("the clock past 1.5 s",
                   () => shownMS("rec-time") >= 1500 && shownMS("rec-time"));
  });
  await waitFor("the bar on the reloaded page", running);
  const after = await waitFor("the clock shown", () => shownMS("rec-time") > 0 &&
                              shownMS("rec-time"));
  await waitFor("more than 5 s recorded", () => shownMS("rec-time") > 5000);
  const recorded = shownMS("rec-time");
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  return {before, after, recorded, duration: byId("duration").textContent,
          recordState: byId("record-state").textContent,
          barHidden: byId("recording-bar").hidden};
});

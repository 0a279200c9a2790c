// The second tab of a page whose first tab records: shows the recording's bar and clock and
// ends the recording. What it saw goes to the browser's local storage for the first tab.
import {byId, click, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

(async () => {
  await waitFor("the bar in the second tab", running);
  const clockAt = await waitFor("the clock shown", () => shownMS("rec-time") > 0 &&
                                shownMS("rec-time"));
  await waitFor("the clock to advance past 4.5 s", () => shownMS("rec-time") > clockAt &&
                shownMS("rec-time") > 4500);
  const themes = byId("branding-theme").options.length;
  const recorded = shownMS("rec-time");
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  return {secondClockAt: clockAt, secondRecorded: recorded, secondThemes: themes,
          secondRecordState: byId("record-state").textContent,
          secondDuration: byId("duration").textContent,
          secondOffer: byId("interrupted-recording") ? "shown" : "none"};
})().then((seen) => localStorage.setItem("secondTab", JSON.stringify(seen)),
          (error) => localStorage.setItem("secondTab",
                                          JSON.stringify({secondError: error.message})));

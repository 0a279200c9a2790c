// Records a take, pauses, continues and records a second one, ending from the bar. Reports
// the clock's last reading before the pause, the time "paused at" names with the project's
// length then, the clock's first readings after Continue and the reading when End was
// pressed, with the project's length.
import {byId, click, follow, run, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;
const pausedAt = (text) => {
  const [minutes, seconds] = text.match(/(\d+):(\d+\.\d+)/).slice(1);
  return Math.round((Number(minutes) * 60 + Number(seconds)) * 1000);
};

run(async () => {
  await click("new-project");
  await waitFor("the recording to run", running);
  await waitFor("more than 4 s recorded", () => shownMS("rec-time") > 4000);
  const clockBeforePause = shownMS("rec-time");
  await click("rec-pause");
  await waitFor("the pause", () => !byId("record-continue").disabled);
  const pausedText = byId("record-state").textContent;
  // The project as the pause left it: its length holds the first take and the theme's clips.
  await waitFor("the project's length", () => byId("duration").textContent !== "0:00.000");
  const durationWhenPaused = byId("duration").textContent;
  const clocks = follow("rec-time");
  await click("record-continue");
  await waitFor("the recording to run again", running);
  await waitFor("the clock to go on", () => clocks.length >= 2);
  await waitFor("3 s more recorded", () => shownMS("rec-time") > pausedAt(pausedText) + 3000);
  const recorded = shownMS("rec-time");
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  return {clockBeforePause, pausedText, pausedAtMS: pausedAt(pausedText), durationWhenPaused,
          clocksAfterContinue: clocks.slice(0, 3).join("|"), recorded,
          duration: byId("duration").textContent};
});

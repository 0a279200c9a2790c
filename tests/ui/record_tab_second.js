// The second tab, opened while the first tab records: reports (through the browser's local
// storage) the project name and length it shows once the recording's bar is up, with what the
// first tab showed then, and ends the recording.
import {byId, click, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

(async () => {
  await waitFor("the bar in the second tab", running);
  await waitFor("the clock shown", () => shownMS("rec-time") > 0);
  const first = JSON.parse(localStorage.getItem("recordFirstShows"));
  const seen = {secondName: byId("project-name").textContent,
                secondDuration: byId("duration").textContent,
                firstName: first.name, firstDuration: first.duration};
  await waitFor("more than 4.5 s recorded", () => shownMS("rec-time") > 4500);
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  return {...seen, endedName: byId("project-name").textContent};
})().then((seen) => localStorage.setItem("recordSecond", JSON.stringify(seen)),
          (error) => localStorage.setItem("recordSecond",
                                          JSON.stringify({secondError: error.message})));

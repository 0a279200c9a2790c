// The second tab, opened during the first tab's countdown: reports (through the browser's
// local storage) what it says became of the recording and the project it shows; once the
// first tab's late countdown end has been answered, plays and pauses the project (its own
// calls' answers come after whatever the late end made the application tell) and reports the
// errors shown and whether a recording runs.
import {byId, click, shownErrors, waitFor} from "./harness.js";

(async () => {
  const said = await waitFor("what became of the recording", () =>
      byId("record-state").textContent !== "Not recording." && byId("record-state").textContent);
  await waitFor("the project to be ready", () => byId("project-name").textContent &&
                !byId("play").disabled);
  localStorage.setItem("countdownSecond", JSON.stringify(
      {secondSaid: said, secondName: byId("project-name").textContent}));
  await waitFor("the late countdown end to be answered",
                () => localStorage.getItem("countdownStartAnswered"));
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {secondErrors: shownErrors(), secondBarHidden: byId("recording-bar").hidden,
          secondNewProjectEnabled: !byId("new-project").disabled};
})().then((seen) => localStorage.setItem("countdownSecondEnd", JSON.stringify(seen)),
          (error) => localStorage.setItem("countdownSecondEnd",
                                          JSON.stringify({secondError: error.message})));

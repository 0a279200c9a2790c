// Starts a recording on the page and, once more than 3.5 s are recorded, reports; the test
// then presses the end hot key outside the browser. Reports what the page shows once the
// recording has ended.
import {byId, click, report, run, shownMS, waitFor} from "./harness.js";

const recordedMS = () => shownMS("rec-time");

run(async () => {
  await waitFor("the synthetic camera", () => byId("camera").options.length > 1);
  byId("camera").value = "a synthetic camera";
  byId("microphone").value = "a synthetic microphone (built-in test signal)";
  await click("new-project");
  await waitFor("more than 3.5 s recorded", () => !byId("recording-bar").hidden &&
                recordedMS() > 3500);
  await report({running: "yes"});
  await waitFor("the recording to end", () => !byId("play").disabled);
  return {recordState: byId("record-state").textContent,
          barHidden: byId("recording-bar").hidden,
          projectName: byId("project-name").textContent};
});

// A page that loads during a publish: the stand-in core sends it a live report before its
// start-up data, and the reports so far only when this script asks. Reports the bar's percent
// and time left after the start-up data, and what the publish panel shows once they came.
// Asked to close then, with the publish still under way, the page asks first; the script
// answers "Cancel it and close".
import {byId, run, waitFor} from "./harness.js";
import {call} from "../../ui/MainUI/main.js";

const bar = () => byId("publish-percent").textContent + " | " +
    byId("publish-time-left").textContent;

run(async () => {
  // The live report went before the recent projects on the one event stream.
  await waitFor("the recent projects", () => document.querySelector("button.recent"));
  const before = bar();
  await call("SendPublishReportsSoFar");
  await waitFor("the publish's progress", () => byId("publish-percent").textContent !== "0 %");
  return {before, state: byId("publish-state").textContent,
          percent: byId("publish-percent").textContent,
          timeLeft: byId("publish-time-left").textContent};
}).then(() => waitFor("the close question", () => document.getElementById("close-running")))
    .then((question) => question.querySelector("button.confirm").click());

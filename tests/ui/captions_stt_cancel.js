// Speech to text on a three-minute talk while the page stays in use: the run replacing the
// project's caption, a call answered while it works, a caption edit refused in words, the
// share done shown on the bar, then Cancel.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {listedCaptions} from "./captions_common.js";
import {call} from "../../ui/MainUI/core.js";

const running = () => byId("stt-state").textContent.startsWith("Recognising the speech");

run(async () => {
  await openFirstRecentProject();
  await waitFor("the caption from the caption file", () => listedCaptions().includes("MY OWN"));
  const listedBefore = listedCaptions();
  await click("stt-run");
  await waitFor("the question", () => byId("stt-confirm").open);
  byId("stt-replace").click();
  await waitFor("the run to start", running);

  // Another call while the recogniser works: answered, and before the run ends.
  const answered = await call("OnPause");
  const answeredWhileRunning = running();
  if (!answered || !answeredWhileRunning) {
    return {answered, answeredWhileRunning, errors: shownErrors()};
  }
  const editAnswered = await call("OnClosedCaptionAdd", 0, 3000, 500, "DURING THE RUN", 1);
  const share = await waitFor("the share done", () => running() &&
      byId("stt-progress").hasAttribute("value") && byId("stt-progress").value > 0 &&
      byId("stt-progress").value < 1 ? byId("stt-progress").value : 0);
  const stateDuringRun = byId("stt-state").textContent;
  const cancelShown = !byId("stt-cancel").hidden;
  await click("stt-cancel");
  const ended = await waitFor("the run's end", () => running() ? "" : byId("stt-state").textContent);
  await waitFor("the controls back", () => !byId("stt-run").disabled);
  return {answered, answeredWhileRunning, editAnswered, share, stateDuringRun,
          cancelShown, ended,
          listedBefore, listedAfter: listedCaptions(), progressShown: !byId("stt-progress").hidden,
          errors: shownErrors()};
});

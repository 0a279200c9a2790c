// Starts a publish and, while it runs, finds the edit controls disabled and sends a cut and a
// layout change all the same (as a page that raced the publish would); reports the reasons
// the page shows and how the publish and the timeline ended.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor, waitForPublishing,
  whenAnswered} from "./harness.js";
import {call, state} from "../../ui/MainUI/main.js";

run(async () => {
  await openFirstRecentProject();
  const duration = byId("duration").textContent;
  const started = whenAnswered("OnPublish");
  await click("publish-local");
  const answer = await started;
  const layout = document.querySelector('button.layout[data-call="OnSwitchOverPresenterOnly"]');
  const editsDisabled = byId("trim-end").disabled && layout.disabled && byId("play").disabled;
  call("OnTrimEndMarker", state.playheadMS);
  call("OnSwitchOverPresenterOnly", state.playheadMS);
  const reasons = await waitFor("both edits to be refused", () => {
    const refused = shownErrors().split("Publish is in progress").length - 1;
    return refused === 2 && shownErrors();
  });
  await waitForPublishing(() => byId("publish-state").textContent !== "Publishing…");
  return {answer, reasons, editsDisabled, publishState: byId("publish-state").textContent,
          duration: byId("duration").textContent, durationBefore: duration,
          trims: byId("trim-list").textContent,
          switchOvers: byId("switch-over-list").textContent};
});

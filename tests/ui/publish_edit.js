// Starts a publish and, while it runs, cuts with the trim button and changes the layout;
// reports the reasons the page shows and how the publish and the timeline ended.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor, whenAnswered}
    from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const duration = byId("duration").textContent;
  const started = whenAnswered("OnPublish");
  await click("publish-local");
  const answer = await started;
  byId("trim-end").click();
  document.querySelector('button.layout[data-call="OnSwitchOverPresenterOnly"]').click();
  const reasons = await waitFor("both edits to be refused", () => {
    const refused = shownErrors().split("Publish is in progress").length - 1;
    return refused === 2 && shownErrors();
  });
  await waitFor("publishing to end", () => byId("publish-state").textContent !== "Publishing…");
  return {answer, reasons, publishState: byId("publish-state").textContent,
          duration: byId("duration").textContent, durationBefore: duration,
          trims: byId("trim-list").textContent,
          switchOvers: byId("switch-over-list").textContent};
});

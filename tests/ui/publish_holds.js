// While a long publish runs: which of the controls that replace, rename or close the project
// (or publish again) the page offers, and what Close asks; the question is answered "keep it
// running" and the publish goes on. Then the publish is cancelled and the controls come back.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor}
    from "./harness.js";

const refusedMeanwhile = ["publish-local", "project-rename", "project-close", "new-project",
                          "open-project", "open-path", "browse-project"];
const offered = () => refusedMeanwhile.filter((id) => !byId(id).disabled)
    .concat([...document.querySelectorAll("#recent-list button")].filter((b) => !b.disabled)
        .map(() => "recent"))
    .join(" ");

run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitFor("the publish under way", () => byId("publish-progress").value > 0);
  const offeredDuring = offered();
  byId("close-app").click();
  const question = await waitFor("the question", () => byId("close-running"));
  const asked = question.querySelector("p").textContent;
  const answers = [...question.querySelectorAll("button")].map((b) => b.textContent).join(" | ");
  question.querySelector("button.cancel").click();
  const progress = byId("publish-progress").value;
  await waitFor("the publish to go on", () => byId("publish-progress").value > progress);
  const stateAfterQuestion = byId("publish-state").textContent;
  await click("publish-cancel");
  await waitFor("the cancel", () => byId("publish-state").textContent === "Publishing cancelled.");
  await waitFor("the controls back", () => !byId("publish-local").disabled);
  return {offeredDuring, asked, answers, stateAfterQuestion, offeredAfter: offered(),
          errors: shownErrors()};
});

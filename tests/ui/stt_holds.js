// While speech to text works on a three-minute talk: which of the controls that replace,
// rename, close or publish the project the page offers, and what Close asks (answered "keep
// it running"); then the page is reloaded and says the run's seconds on from where they
// were, with the same controls held back. The run is cancelled at the end.
import {acrossReload, byId, click, openFirstRecentProject, run, screenshot, shownErrors, waitFor}
    from "./harness.js";

const refusedMeanwhile = ["publish-local", "project-rename", "project-close", "project-delete",
                          "new-project", "open-project", "open-path", "browse-project"];
const offered = () => refusedMeanwhile.filter((id) => !byId(id).disabled)
    .concat([...document.querySelectorAll("#recent-list button")].filter((b) => !b.disabled)
        .map(() => "recent"))
    .join(" ");
// The seconds the run's state says ("Recognising the speech… 12 s"); -1 while it says none.
const secondsSaid = () => {
  const said = byId("stt-state").textContent.match(/^Recognising the speech… (\d+) s$/);
  return said ? Number(said[1]) : -1;
};

run(async () => {
  const before = await acrossReload("sttHolds", async () => {
    await openFirstRecentProject();
    await click("stt-run");
    await waitFor("three seconds of the run", () => secondsSaid() >= 3);
    const offeredDuring = offered();
    byId("close-app").click();
    const question = await waitFor("the question", () => byId("close-running"));
    const asked = question.querySelector("p").textContent;
    question.querySelector("button.cancel").click();
    const runsAfterQuestion = secondsSaid() >= 0;
    return {offeredDuring, asked, runsAfterQuestion, secondsBefore: secondsSaid()};
  });
  const secondsAfter = await waitFor("the run on the reloaded page",
                                     () => secondsSaid() >= 0 ? String(secondsSaid()) : "");
  const offeredAfterReload = await waitFor("the project on the reloaded page",
      () => byId("project-name").textContent && byId("recent-list").children.length > 0 &&
            (offered() || "none"));
  await screenshot("captions-stt-reloaded");
  await click("stt-cancel");
  await waitFor("the run's end", () => secondsSaid() < 0);
  return {...before, secondsAfter, offeredAfterReload, errors: shownErrors()};
});

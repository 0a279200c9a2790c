// Makes captions from the recorded talk's speech, then reloads the page: reports what each
// load lists and what the error panel shows. The reloaded page's captions are taken as
// settled once its SubRip file is saved, which waits for the captions' earlier changes.
import {acrossReload, byId, click, openFirstRecentProject, run, screenshot, shownErrors,
        waitFor} from "./harness.js";
import {listedCaptions, notice} from "./captions_common.js";

const captionCount = () => document.querySelectorAll("#caption-list .caption-entry").length;

run(async () => {
  const before = await acrossReload("captionsReload", async () => {
    await openFirstRecentProject();
    await click("stt-run");
    await waitFor("the captions from the speech", () =>
        byId("stt-state").textContent === "Captions made from the speech." && captionCount());
    return {listed: listedCaptions(), count: captionCount(), errors: shownErrors()};
  });
  await waitFor("the project on the reloaded page", () => byId("project-name").textContent &&
                !byId("play").disabled);
  // A page that adds the captions again shows why each failed, and lists fewer.
  await waitFor("the captions or an error", () => captionCount() >= before.count ||
                shownErrors());
  if (!shownErrors()) {
    await click("subrip-save");
    await waitFor("the SubRip file saved", () => notice().startsWith("SubRip file saved: "));
  }
  await screenshot("captions-reloaded");
  return {listedBefore: before.listed, countBefore: before.count, errorsBefore: before.errors,
          listedAfter: listedCaptions(), countAfter: captionCount(), errorsAfter: shownErrors()};
});

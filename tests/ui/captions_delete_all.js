// Deletes every caption the project's caption file brought, one after the other as a person
// clicks them, then saves the SubRip file: reports what was listed before and after, and
// what the panel said.
import {byId, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {listedCaptions, notice, saveSubRip} from "./captions_common.js";

const firstEntry = () => document.querySelector("#caption-list .caption-entry");

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  await waitFor("the project's two captions", () =>
      document.querySelectorAll("#caption-list .caption-entry").length === 2);
  const listedBefore = listedCaptions();
  const deleted = [];
  while (firstEntry()) {
    byId("captions-notice").textContent = "";
    firstEntry().querySelector(".caption-delete").click();
    deleted.push(await waitFor("the deletion's notice", notice));
  }
  return {listedBefore, deleted: deleted.join(" | "), listed: listedCaptions(),
          saved: await saveSubRip(), errors: shownErrors()};
});

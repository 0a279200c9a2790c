// Opens the project and, once its caption file is read (the SubRip save waits for that),
// reports the captions listed and what saving the SubRip file said.
import {byId, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {listedCaptions, saveSubRip} from "./captions_common.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  const saved = await saveSubRip();
  return {listed: listedCaptions(), saved, errors: shownErrors()};
});

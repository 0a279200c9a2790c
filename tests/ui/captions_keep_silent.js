// On a talk without speech: the SubRip file asked for while the project has no caption (the
// page's button is off then, so the application is asked as the button would), then a caption
// typed by hand, captions made from the speech with "Keep my captions" and the SubRip file.
import {byId, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {notice, saveSubRip, typedThenSpeech} from "./captions_common.js";
import {call} from "../../ui/MainUI/core.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  await call("OnGenerateSubtitleFile");
  const noneSaid = notice();
  const seen = await typedThenSpeech("Keep my captions");
  return {noneSaid, ...seen, saved: await saveSubRip(), errors: shownErrors()};
});

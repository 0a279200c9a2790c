// A caption typed by hand near the talk's end, then captions made from the speech with "Keep
// my captions"; the SubRip file saved after. Reports the question, the run's end, the list and the notice.
import {openFirstRecentProject, run} from "./harness.js";
import {saveSubRip, typedThenSpeech} from "./captions_common.js";

run(async () => {
  await openFirstRecentProject();
  const seen = await typedThenSpeech("Keep my captions", "3.7", "0.25", "0:03.700");
  return {...seen, saved: await saveSubRip()};
});

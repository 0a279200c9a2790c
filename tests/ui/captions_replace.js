// A caption typed by hand, then captions made from the speech with "Replace them".
import {openFirstRecentProject, run} from "./harness.js";
import {typedThenSpeech} from "./captions_common.js";

run(async () => {
  await openFirstRecentProject();
  return typedThenSpeech("Replace them");
});

// Opens the project and reports the captions it lists, once its caption file is read.
import {byId, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {listedCaptions} from "./captions_common.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions", () => document.querySelector("#caption-list .caption-entry"));
  return {listed: listedCaptions(), errors: shownErrors(),
          subRipEnabled: !byId("subrip-save").disabled};
});

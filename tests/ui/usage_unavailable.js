// Asks for the usage-statistics choice from the preferences; reports what the page says.
import {byId, click, run, shownErrors, waitFor} from "./harness.js";
import {whenCallDone} from "./settings_common.js";
import {errorCount} from "./texts_common.js";

run(async () => {
  await click("preferences-open");
  const done = whenCallDone("OpenBeaconryDialog");
  await click("pref-usage");
  const answered = await done;
  await waitFor("the reason", () => errorCount() >= 1);
  byId("preferences-close").click();
  return {answered, errors: shownErrors()};
});

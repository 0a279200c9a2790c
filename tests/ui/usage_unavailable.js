// Asks for the usage-statistics choice from the preferences; reports what the page says.
import {byId, click, run, waitFor} from "./harness.js";
import {errorLines, whenCallDone} from "./settings_common.js";

run(async () => {
  await click("preferences-open");
  const done = whenCallDone("OpenBeaconryDialog");
  await click("pref-usage");
  const answered = await done;
  await waitFor("the reason", () => errorLines().length >= 1);
  byId("preferences-close").click();
  return {answered, errors: errorLines().join(" | ")};
});

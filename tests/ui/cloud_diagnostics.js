// Collects the logs, saves the zip into the home folder through the folder dialog and
// reports where the page says it went.
import {byId, click, protocolTextShown, run, waitFor} from "./harness.js";
import {saveLogsToHome} from "./settings_common.js";

run(async () => {
  await click("diag-make");
  const made = await waitFor("the logs collected", () => {
    const text = byId("diag-state").textContent;
    return text.startsWith("The logs are collected") ? text : "";
  });
  const makeAgain = !byId("diag-make").disabled;
  const saved = await saveLogsToHome();
  return {made, makeAgain, saved, faults: protocolTextShown()};
});

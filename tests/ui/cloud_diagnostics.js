// Collects the logs, saves the zip into the home folder through the folder dialog and
// reports where the page says it went.
import {buttonIn, byId, click, protocolTextShown, run, waitFor} from "./harness.js";

run(async () => {
  await click("diag-make");
  const made = await waitFor("the logs collected", () => {
    const text = byId("diag-state").textContent;
    return text.startsWith("The logs are collected") ? text : "";
  });
  const makeAgain = !byId("diag-make").disabled;
  await click("diag-save");
  await waitFor("the folder dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const home = buttonIn("picker-places", "Home");
  home.click();
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  const saved = await waitFor("the saved path", () => byId("diag-saved").textContent);
  return {made, makeAgain, saved, faults: protocolTextShown()};
});

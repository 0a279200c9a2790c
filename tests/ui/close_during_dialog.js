// Opens the folder dialog and reports once it shows; the test then asks the application to
// close with the dialog still open.
import {byId, click, run, waitFor} from "./harness.js";

run(async () => {
  await waitFor("the recent projects", () => document.querySelector("button.recent"));
  await click("browse-project");
  await waitFor("the dialog", () => byId("picker").open);
  return {dialogOpen: byId("picker").open};
});

// Starts publishing a long project and reports once it runs; the test then ends the
// application's message loop from outside, as no close from the page would.
import {click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";

run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitFor("publishing to run", () => state.publishing);
  return {publishing: "true"};
});

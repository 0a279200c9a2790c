// Publishes the first recent project and shares it through the share dialog (driven by
// share_dialog.js in the dialog's own page).
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

// The share panel's visible text holds no message key and no call name.
const leaks = () => (/kQVTN|kYt|kSS|On[A-Z]\w+|setAssemblon/.test(byId("share").innerText) ?
                     "found" : "none");

run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  await waitFor("publishing to end", () => byId("publish-state").textContent === "Published.");
  const site = byId("share-site");
  site.value = "0";
  site.dispatchEvent(new Event("change"));
  await click("share-launch");
  await waitFor("the dialog to be open", () => byId("share-launch").disabled);
  const afterDialog = await waitFor("the share dialog to close", () =>
      byId("publish-state").textContent === "The share dialog has closed." &&
      byId("publish-state").textContent);
  return {afterDialog, mainLeaks: leaks()};
});

// Publishes the first recent project, shares it through the share dialog (driven by
// share_dialog.js in the dialog's own page) and uploads it to the web-conferencing server.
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

  // The service's address as a person types it.
  const {server} = await import("/test/script/share_services.js");
  byId("conference-server").value = server;
  byId("conference-login").value = "dana";
  byId("conference-password").value = "s3cret";
  byId("conference-public").checked = true;
  await click("conference-upload");
  await waitFor("the upload to end", () => byId("conference-state").textContent.startsWith("Uploaded"));
  return {afterDialog, conferencePercent: byId("conference-percent").textContent,
          conferenceState: byId("conference-state").textContent,
          conferenceLink: byId("conference-link").textContent, mainLeaks: leaks()};
});

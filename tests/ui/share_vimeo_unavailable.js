// The share dialog's page for Vimeo when no authorisation address can be had: reads what
// the dialog says instead of a link and PIN, reports, and closes once the test lets it go.
import {byId, shownErrors, waitFor} from "./harness.js";
import {leaks, reportThenClose} from "./share_common.js";

reportThenClose(async () => {
  // Settled: the PIN form, or what the dialog says instead.
  await waitFor("the dialog to settle", () => !byId("vimeo-login").hidden || shownErrors());
  return {unavailable: shownErrors(), activity: byId("activity").textContent,
          pinFormShown: String(!byId("vimeo-login").hidden),
          uploadFormShown: String(!byId("upload-form").hidden),
          dialogLeaks: leaks(document.body), dialogError: ""};
});

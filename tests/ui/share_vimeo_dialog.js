// The share dialog's page for Vimeo, as a person signs in there: reads the authorisation
// link the dialog shows, types a wrong PIN first and reads what the dialog says, reports
// that (the test keeps a screenshot and lets it go on with share_pin_go.js), then types the
// PIN the site showed, fills the upload form, uploads, reports the result and closes.
import {byId, report, shownErrors, waitFor} from "./harness.js";
import {leaks, reportThenClose, type, uploadWith, whenLetGo} from "./share_common.js";

// The PIN form, ready for a PIN: its link's address.
const pinForm = (what) => waitFor(what, () => !byId("vimeo-login").hidden &&
    !byId("vimeo-login-button").disabled && byId("vimeo-authorize").getAttribute("href"));

function submitPin(pin) {
  type("vimeo-pin", pin);
  byId("vimeo-login-button").click();
}

async function refusedPin() {
  const firstLink = await pinForm("the authorisation link");
  const shown = {dialogHeading: byId("heading").textContent,
                 authorizeText: byId("vimeo-authorize").textContent, firstLink};
  submitPin("0000");
  await waitFor("the PIN to be sent", () => byId("vimeo-login-button").disabled);
  const secondLink = await pinForm("the PIN form after the refusal");
  return {...shown, secondLink, refusal: shownErrors(), pinAfterRefusal: byId("vimeo-pin").value,
          refusalLeaks: leaks(document.body)};
}

(async () => {
  let refused;
  try {
    refused = await refusedPin();
  } catch (error) {
    refused = {dialogError: error.message + " / " + shownErrors()};
  }
  await report(refused);
  await whenLetGo("share_pin_go");
  await reportThenClose(async () => {
    if (refused.dialogError) throw new Error(refused.dialogError);
    submitPin("4711");
    await waitFor("the sign-in", () => !byId("upload-form").hidden);
    const signedIn = byId("signed-in").textContent;
    const shown = await uploadWith({title: "Unsere Übung & Demo", description: "Zwei Sätze.",
                                    tags: "talk, demo"});
    return {signedIn, ...shown, dialogError: ""};
  });
})();

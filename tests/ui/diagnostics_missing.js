// Collects the logs; when the application made a zip, saves it into the home folder through
// the folder dialog and sends it by mail. Reports what the logs panel said and each line of
// the error panel.
import {buttonIn, byId, click, run, waitFor} from "./harness.js";
import {errorLines, whenCallDone} from "./branding_common.js";

run(async () => {
  const made = whenCallDone("OnGenerateDumpZipFile");
  await click("diag-make");
  const collected = await made;
  if (!collected) {
    await waitFor("the reason", () => errorLines().length >= 1);
    return {collected, state: byId("diag-state").textContent, errors: errorLines().join(" | "),
            saveDisabled: byId("diag-save").disabled, makeAgain: !byId("diag-make").disabled};
  }
  const state = byId("diag-state").textContent;
  await click("diag-save");
  await waitFor("the folder dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const home = buttonIn("picker-places", "Home");
  home.click();
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  byId("picker-ok").click();
  const saved = await waitFor("the saved path", () => byId("diag-saved").textContent);
  const mailed = whenCallDone("OnSendDiagLogs");
  await click("diag-send");
  const mailTaken = await mailed;
  if (!mailTaken) await waitFor("the mail's reason", () => errorLines().length >= 1);
  return {collected, state, saved, mailTaken, afterMail: byId("diag-saved").textContent,
          errors: errorLines().join(" | ")};
});

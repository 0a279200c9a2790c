// Collects the logs; when the application made a zip, saves it into the home folder through
// the folder dialog and sends it by mail. Reports what the logs panel said and each line of
// the error panel.
import {byId, click, run, shownErrors, waitFor} from "./harness.js";
import {saveLogsToHome, whenCallDone} from "./settings_common.js";
import {errorCount} from "./texts_common.js";

run(async () => {
  const made = whenCallDone("OnGenerateDumpZipFile");
  await click("diag-make");
  const collected = await made;
  if (!collected) {
    await waitFor("the reason", () => errorCount() >= 1);
    return {collected, state: byId("diag-state").textContent, errors: shownErrors(),
            saveDisabled: byId("diag-save").disabled, saveTip: byId("diag-save").title,
            makeAgain: !byId("diag-make").disabled};
  }
  const state = byId("diag-state").textContent;
  const saved = await saveLogsToHome();
  const mailed = whenCallDone("OnSendDiagLogs");
  await click("diag-send");
  const mailTaken = await mailed;
  if (!mailTaken) await waitFor("the mail's reason", () => errorCount() >= 1);
  return {collected, state, saved, mailTaken, afterMail: byId("diag-saved").textContent,
          errors: shownErrors()};
});

// Starts an upload that the server holds and cancels it from the page; reports what the
// upload panel showed.
import {byId, click, openFirstRecentProject, protocolTextShown, run, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the remembered sign-in", () => byId("cloud-server").value);
  await click("cloud-upload");
  // The application's own progress report: the upload runs.
  await waitFor("the upload's progress", () => /^Uploading… \d+ %$/.test(byId("cloud-state").textContent));
  await click("cloud-cancel");
  const ended = await waitFor("the upload to end", () => {
    const text = byId("cloud-state").textContent;
    return text === "Upload cancelled." || text === "Uploaded." ||
        text.startsWith("The upload failed") ? text : "";
  });
  return {ended, cancelDisabled: byId("cloud-cancel").disabled,
          uploadEnabled: !byId("cloud-upload").disabled, faults: protocolTextShown()};
});

// Uploads the recent project to the web-conferencing stand-in with the remembered sign-in:
// the first sign-in is refused, the second upload goes through. Reports every state the
// upload panel showed, the failure and the address of the uploaded video.
import {byId, click, follow, openFirstRecentProject, protocolTextShown, report, run, shownErrors,
        waitFor} from "./harness.js";

const states = follow("cloud-state");

run(async () => {
  await openFirstRecentProject();
  const signIn = await waitFor("the remembered sign-in", () => byId("cloud-signin").textContent);
  const server = byId("cloud-server").value;
  await click("cloud-upload");
  const failed = await waitFor("the refused sign-in", () => {
    const text = byId("cloud-state").textContent;
    return text.startsWith("The upload failed") ? text : "";
  });
  const errors = shownErrors();
  await report({signIn, server, failed, errors, faultsAfterFailure: protocolTextShown()});
  await click("cloud-upload");
  const ended = await waitFor("the upload to end", () => {
    const text = byId("cloud-state").textContent;
    return text === "Uploaded." || text.startsWith("The upload failed") ? text : "";
  });
  return {ended, states: states.join(" | "), link: byId("cloud-link").textContent,
          href: byId("cloud-link").href, faults: protocolTextShown(),
          uploadEnabledAgain: !byId("cloud-upload").disabled,
          // Without a cloud service the cloud's captions cannot be asked for, and it says why.
          cloudService: byId("cloud-service").textContent,
          cloudCaptions: !byId("captions-request").disabled,
          // The raw message list (shown in the diagnostic mode) never holds the password.
          passwordInMessages: byId("messages").textContent.includes("secret")};
});

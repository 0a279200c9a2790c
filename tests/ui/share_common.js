// Steps the sharing scripts have in common: the main page's publish and share dialog, and in
// the dialog's page the upload form, the report and the close once the test lets it go on.
import {byId, click, openFirstRecentProject, protocolTextShown, report, shownErrors, waitFor,
  waitForPublishing} from "./harness.js";

// "found" when `element` shows a message key or a call name of either page's protocol.
export const leaks = (element) => (protocolTextShown(element) ? "found" : "none");

// Types `text` into the field `id` as a person does.
export function type(id, text) {
  const field = byId(id);
  field.value = text;
  field.dispatchEvent(new Event("input", {bubbles: true}));
}

// Main page: publishes the first recent project, picks the video site `site` (its option
// value), opens the share dialog and waits for it to close.
export async function shareThroughDialog(site) {
  await openFirstRecentProject();
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  const choice = byId("share-site");
  choice.value = site;
  choice.dispatchEvent(new Event("change"));
  await click("share-launch");
  await waitFor("the dialog to be open", () => byId("share-launch").disabled);
  const afterDialog = await waitFor("the share dialog to close", () =>
      byId("publish-state").textContent === "The share dialog has closed." &&
      byId("publish-state").textContent);
  return {afterDialog, mainLeaks: leaks(byId("share"))};
}

// Dialog: fills the upload form, uploads and waits for the result; what the dialog shows.
export async function uploadWith({title, description, tags}) {
  await waitFor("the upload form", () => !byId("upload-form").hidden && !byId("upload").disabled);
  type("video-title", title);
  type("video-description", description);
  type("video-tags", tags);
  byId("upload").click();
  await waitFor("the upload's result", () => !byId("result").hidden);
  return {dialogPercent: byId("upload-percent").textContent,
          dialogResult: byId("result-heading").textContent,
          dialogLink: byId("result-link").textContent,
          dialogLinkAddress: byId("result-link").getAttribute("href"),
          dialogErrors: shownErrors(), dialogLeaks: leaks(document.body)};
}

// Waits until the test serves `name`.js: it has kept what the pages show.
export async function whenLetGo(name) {
  for (;;) {
    const response = await fetch("/test/script/" + name + ".js", {cache: "no-store"});
    if (response.ok) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Dialog: reports what `steps` saw (or where it stopped), then, once the test lets it go on
// (share_go.js), closes the dialog as a person does.
export async function reportThenClose(steps) {
  try {
    await report(await steps());
  } catch (error) {
    await report({dialogError: error.message + " / " + shownErrors()});
  }
  await whenLetGo("share_go");
  byId("close-dialog").click();
}

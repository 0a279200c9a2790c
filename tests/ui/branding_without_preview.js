// Opens a project whose preview cannot be made (no decoder reads its camera file) and, once
// the page has said so, takes the theme's clips out: the branding switch does not wait for a
// player.
import {byId, run, shownErrors, waitFor, whenAnswered} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";

run(async () => {
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  recent.click();
  await waitFor("the preview's failure shown", () => shownErrors().includes("presenter_video1"));
  const switchBox = await waitFor("the theme clips offered", () =>
      byId("branding-clips").checked && !byId("branding-clips").disabled && byId("branding-clips"));
  const steps = {playerReady: String(state.playerReady), themeDisabled:
                 String(byId("branding-theme").disabled)};
  const answered = whenAnswered("OnBrandingVideoChanged");
  switchBox.click();
  steps.reply = await answered;
  steps.clipsAfter = String(byId("branding-clips").checked);
  steps.durationAfter = await waitFor("the shorter duration",
                                      () => byId("duration").textContent === "0:06.000" && "0:06.000");
  return steps;
});

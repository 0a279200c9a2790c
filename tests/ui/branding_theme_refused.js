// Takes a theme the installation holds only half of (an opening clip without its closing
// one): the application refuses it in words, and the page shows the theme the project still
// plays, its clips on and its length as it was.
import {byId, choose, openFirstRecentProject, run, shownErrors, waitFor,
        whenAnswered} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const select = byId("branding-theme");
  await waitFor("the themes listed", () => [...select.options].some((o) => o.value === "half"));
  const steps = {themeBefore: select.value, durationBefore: byId("duration").textContent};
  const answered = whenAnswered("OnBrandingVideoChanged");
  await choose("branding-theme", "half");
  steps.reply = await answered;
  // On one line: a report's value ends at a line break.
  steps.refusal = await waitFor("the refusal shown", () => shownErrors().includes("half") &&
                                shownErrors().replace(/\s+/g, " "));
  steps.themeAfter = await waitFor("the theme in use shown again",
                                   () => select.value !== "half" && select.value);
  steps.clipsAfter = String(byId("branding-clips").checked);
  steps.durationAfter = byId("duration").textContent;
  return steps;
});

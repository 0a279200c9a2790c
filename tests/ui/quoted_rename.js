// First run: opens the recent project, chooses a branding icon from a folder whose name holds
// double quotes, and renames the project to a name with double quotes.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {chooseBrandingIcon} from "./settings_common.js";

run(async () => {
  await openFirstRecentProject();
  await chooseBrandingIcon("Logos \"quoted\"", "Logo.png");
  await waitFor("the icon's name", () => byId("branding-icon-name").textContent);
  const name = byId("project-new-name");
  name.value = "Talk \"2024\"";
  name.dispatchEvent(new Event("input"));
  await click("project-rename");
  await waitFor("the new name", () => byId("project-name").textContent === "Talk \"2024\"");
  await waitFor("the project to be ready again", () => !byId("play").disabled);
  return {renamed: byId("project-state").textContent};
});

// Three refusals, each waited for until the page has done all it does with the answer: a
// rename to a name with a slash, a branding "picture" that is a text file, and a project
// folder's typed path holding a control character. Reports the lines the error panel shows
// and what the page kept.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {chooseBrandingIcon, errorLines, whenCallDone} from "./settings_common.js";

run(async () => {
  await openFirstRecentProject();
  const name = byId("project-new-name");
  name.value = "Talk/with slash";
  name.dispatchEvent(new Event("input"));
  const renameDone = whenCallDone("OnRenameProject");
  await click("project-rename");
  const renamed = await renameDone;
  await waitFor("the rename's reason", () => errorLines().length >= 1);
  const renameLines = errorLines();

  const iconDone = whenCallDone("OnBrandingIconChanged");
  await chooseBrandingIcon("Logos", "fake.png");
  const iconTaken = await iconDone;
  await waitFor("the icon's reason", () => errorLines(renameLines.length).length >= 1);
  const iconLines = errorLines(renameLines.length);

  const before = renameLines.length + iconLines.length;
  byId("open-path").value = "/tmp/ctl\u0001x";
  const openDone = whenCallDone("OnOpenProject");
  byId("open-form").requestSubmit();
  const pathTaken = await openDone;
  await waitFor("the path's reason", () => errorLines(before).length >= 1);
  return {renamed, iconTaken, pathTaken, renameLines: renameLines.join(" | "),
          iconLines: iconLines.join(" | "), pathLines: errorLines(before).join(" | "),
          projectName: byId("project-name").textContent,
          iconShown: byId("branding-icon-name").textContent};
});

// The refusals, each waited for until the page has done all it does with the answer: a
// rename to a name with a slash, one to a name with a leading dot (a hidden folder), a
// branding "picture" that is a text file, and a project folder's typed path holding a
// control character. Reports the lines the error panel shows for each
// and what the page kept.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {chooseBrandingIcon, errorLines, whenCallDone} from "./settings_common.js";

// Runs `step`, which ends in the page's call `name`; returns the call's answer and the lines
// the error panel gained by it, once it has gained at least one.
async function refused(name, what, step) {
  const before = errorLines().length;
  const done = whenCallDone(name);
  await step();
  const answer = await done;
  await waitFor(what, () => errorLines(before).length >= 1);
  return [answer, errorLines(before).join(" | ")];
}

async function rename(newName) {
  const name = byId("project-new-name");
  name.value = newName;
  name.dispatchEvent(new Event("input"));
  await click("project-rename");
}

run(async () => {
  await openFirstRecentProject();
  const [renamed, renameLines] = await refused("OnRenameProject", "the rename's reason",
                                               () => rename("Talk/with slash"));
  const [hiddenRenamed, hiddenLines] = await refused(
      "OnRenameProject", "the hidden name's reason", () => rename(".hidden"));
  const [iconTaken, iconLines] = await refused("OnBrandingIconChanged", "the icon's reason",
                                               () => chooseBrandingIcon("Logos", "fake.png"));
  const [pathTaken, pathLines] = await refused("OnOpenProject", "the path's reason", () => {
    byId("open-path").value = "/tmp/ctl\u0001x";
    byId("open-form").requestSubmit();
  });
  return {renamed, renameLines, hiddenRenamed, hiddenLines, iconTaken, iconLines, pathTaken,
          pathLines,
          projectName: byId("project-name").textContent,
          iconShown: byId("branding-icon-name").textContent};
});

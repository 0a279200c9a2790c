// Renames the recent project, through the page's rename box, to names the project and
// preferences files cannot store; then saves, closes and opens it again from the recent
// list. Reports each rename's answer with the error lines it added, and what the page said
// after the save and after the reopen.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {errorLines, whenCallDone} from "./settings_common.js";

async function rename(newName) {
  const before = errorLines().length;
  const done = whenCallDone("OnRenameProject");
  const name = byId("project-new-name");
  name.value = newName;
  name.dispatchEvent(new Event("input"));
  await click("project-rename");
  const ok = await done;
  return ok + "|" + errorLines(before).join(" / ");
}

run(async () => {
  const seen = {};
  seen.recentName = await openFirstRecentProject();
  seen.nonCharacterFFFF = await rename("talk\uFFFFtwo");
  seen.nonCharacterFFFEAlone = await rename("\uFFFE");
  seen.nonCharacterFFFE = await rename("t\uFFFEme");
  const errorsBefore = errorLines().length;
  const saved = whenCallDone("OnSaveProject");
  await click("project-save");
  seen.saved = await saved;
  const closed = whenCallDone("OnCloseProject");
  await click("project-close");
  seen.closed = await closed;
  await waitFor("the project to close",
                () => byId("project-state").textContent === "The project is closed.", 20000);
  const recent = await waitFor("the project in the recent list",
                               () => document.querySelector("button.recent"), 20000);
  seen.reopenedName = recent.querySelector(".name").textContent;
  recent.click();
  await waitFor("the project to open again",
                () => byId("project-name").textContent && !byId("play").disabled, 20000);
  seen.projectName = byId("project-name").textContent;
  seen.laterErrors = errorLines(errorsBefore).join(" / ");
  return seen;
});

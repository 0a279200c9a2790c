// A person closes the open project, opens it again and deletes it: the first question is
// answered "Keep it", the second "Delete". What the page showed is reported.
import {byId, click, openFirstRecentProject, protocolTextShown, run, screenshot, shownErrors,
        waitFor} from "./harness.js";

run(async () => {
  const seen = {};
  await openFirstRecentProject();
  await click("project-close");
  seen.closed = await waitFor("the close", () => byId("project-state").textContent);
  await waitFor("the editor to stop", () => byId("play").disabled);
  seen.nameAfterClose = byId("project-name").textContent;
  seen.timelineHidden = String(byId("timeline").hidden);
  seen.deleteDisabled = String(byId("project-delete").disabled);
  await screenshot("editor-project-closed");

  seen.name = await openFirstRecentProject();
  await click("project-delete");
  seen.question = byId("delete-question").textContent;
  seen.asked = String(byId("delete-confirm").open);
  await screenshot("editor-project-delete-question");
  byId("delete-no").click();
  seen.keptOpen = String(!byId("delete-confirm").open && !byId("play").disabled);
  await click("project-delete");
  byId("delete-yes").click();
  seen.deleted = await waitFor("the delete", () => byId("project-state").textContent ||
                                                   byId("errors").textContent && "refused");
  await waitFor("the editor to stop", () => byId("play").disabled);
  seen.errors = shownErrors();
  seen.protocolShown = protocolTextShown();
  await screenshot("editor-project-deleted");
  return seen;
});

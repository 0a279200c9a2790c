// Adds a title and a lower third at the playhead with texts typed on the page, changes the
// title's text, end and place (bottom left) in its inspector, then publishes. Reports twice: once the entries
// are made (what the lists, the inspector and the timeline's entries hold) and once the
// publish has ended.
import {byId, click, openFirstRecentProject, protocolTextShown, report, run, seekTo, waitFor,
  waitForPublishing} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";

let entriesChanged = 0;
document.addEventListener("entries-changed", () => { entriesChanged += 1; });

run(async () => {
  await openFirstRecentProject();
  const errorsBefore = errorCount();
  await seekTo(500, "0:00.500");
  type("title-text", "HELLO");
  await click("title-add");
  const added = await waitFor("the title in the list",
                              () => listText("title-list").includes("HELLO") && listText("title-list"));
  const inspectorAfterAdd = byId("title-start").value + "-" + byId("title-end").value;

  // The inspector shows the new entry: a changed text, end and place replace it.
  type("title-text", "PLANET");
  type("title-end", "2.5");
  type("title-position", "3");
  const frameBefore = Number(byId("preview").dataset.frame || 0);
  await click("title-change");
  const changed = await waitFor("the changed title",
                                () => listText("title-list").includes("PLANET") && listText("title-list"));
  await waitFor("the preview redrawn", () => Number(byId("preview").dataset.frame || 0) > frameBefore);

  await seekTo(12000, "0:12.000");
  type("lower-third-name", "WORLD");
  type("lower-third-role", "SPEAKER");
  await click("lower-third-add");
  const lowerThirds = await waitFor("the lower third in the list",
      () => listText("lower-third-list").includes("WORLD") && listText("lower-third-list"));

  await report({added, inspectorAfterAdd, changed, lowerThirds,
                titles: JSON.stringify(state.entries.titles),
                lowerThirdEntries: JSON.stringify(state.entries.lowerThirds),
                entriesChanged, leaked: protocolTextShown(), errors: errorsAfter(errorsBefore)});

  await click("publish-local");
  await waitFor("publishing to start", () => state.publishing);
  const editsDisabled = byId("title-add").disabled && byId("title-change").disabled &&
                        byId("lower-third-add").disabled;
  await waitForPublishing(() => !state.publishing);
  return {publishState: byId("publish-state").textContent, editsDisabled,
          finalErrors: errorsAfter(errorsBefore), finalLeaked: protocolTextShown()};
});

// Adds a caption by hand (after the refusals a person may meet), adds and deletes another
// before it, switches captions on and publishes.
import {byId, click, openFirstRecentProject, protocolTextShown, run, waitFor, waitForPublishing}
  from "./harness.js";
import {listedCaptions, notice, type, waitForNotice} from "./captions_common.js";

async function tryToAdd(start, length, text) {
  type(byId("caption-new-start"), start);
  type(byId("caption-new-duration"), length);
  type(byId("caption-new-text"), text);
  byId("caption-add").click();
  return notice();
}

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  const noText = await tryToAdd("1", "2", "   ");
  const noLength = await tryToAdd("1", "0", "HELLO CAPTIONS");
  type(byId("caption-new-start"), "1");
  type(byId("caption-new-duration"), "2");
  type(byId("caption-new-text"), "HELLO CAPTIONS");
  await click("caption-add");
  await waitForNotice("Caption added at 0:01.000.");
  const startTaken = await tryToAdd("1", "1.5", "Another one");
  // A caption before it, added and deleted again: the one deleted is the one clicked.
  await tryToAdd("0.2", "0.5", "TEMPORARY");
  await waitForNotice("Caption added at 0:00.200.");
  const temporary = [...document.querySelectorAll("#caption-list .caption-entry")]
      .find((li) => li.querySelector(".caption-text").value === "TEMPORARY");
  temporary.querySelector(".caption-delete").click();
  await waitForNotice("Caption deleted.");
  const wasOn = byId("captions-on").checked;
  if (!wasOn) {
    byId("captions-on").click();
    await waitForNotice("Captions are shown in the video.");
  }
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {noText, noLength, startTaken, wasOn,
          listed: listedCaptions(), leaked: protocolTextShown()};
});

// Gives the talk's script (beside the project folder), makes captions from the recorded
// talk's speech watching the run's progress, corrects the first caption's text, and saves
// the SubRip file.
import {byId, click, openFirstRecentProject, report, run, waitFor} from "./harness.js";
import {leakedNames, listedCaptions, type, waitForNotice} from "./captions_common.js";
import {state} from "/ui/MainUI/main.js";

run(async () => {
  let entriesEvents = 0;
  document.addEventListener("entries-changed", () => { entriesEvents += 1; });
  const projectPath = (await waitFor("a recent project", () =>
      document.querySelector("button.recent .path"))).textContent;
  await openFirstRecentProject();
  const script = projectPath.slice(0, projectPath.lastIndexOf("/")) + "/talk script.txt";
  await waitFor("the script field", () => !byId("caption-script").disabled);
  type(byId("caption-script"), script);
  await click("caption-script-use");
  await waitForNotice("The script is used for recordings that had none.");
  await click("stt-run");
  const progress = await waitFor("the run's progress", () =>
      byId("stt-state").textContent.startsWith("Recognising the speech") &&
      !byId("stt-progress").hidden && !byId("stt-progress").hasAttribute("value")
      ? byId("stt-state").textContent : "");
  const refusedDuringRun = byId("caption-add").disabled && byId("stt-run").disabled;
  await waitFor("the captions from the speech", () =>
      byId("stt-state").textContent === "Captions made from the speech." &&
      document.querySelector("#caption-list .caption-entry"));
  const recognised = listedCaptions();
  // The first report: the run is over and its captions are listed (a screenshot is taken).
  await report({progress, refusedDuringRun, recognised});
  const first = document.querySelector("#caption-list .caption-entry");
  const shownStart = first.querySelector(".caption-when").textContent.split(" ")[0];
  type(first.querySelector(".caption-text"), "Welcome to our corrected talk");
  first.querySelector(".caption-save").click();
  await waitForNotice("Caption at " + shownStart + " corrected.");
  await click("subrip-save");
  await waitForNotice("SubRip file saved in the publish folder.");
  return {corrected: listedCaptions(),
          stateCaptions: state.entries.captions.map((c) =>
              c.startMS + "+" + c.durationMS + ":" + c.text).join(" ; "),
          entriesEvents, leaked: leakedNames()};
});

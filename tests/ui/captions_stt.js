// Chooses the talk's script (beside the project folder) in the file dialog, makes captions from the recorded
// talk's speech watching the run's progress, corrects the first caption's text, and saves
// the SubRip file.
import {buttonIn, byId, click, openFirstRecentProject, protocolTextShown, report, run,
        waitFor} from "./harness.js";
import {listedCaptions, notice, type, waitForNotice} from "./captions_common.js";
import {state} from "../../ui/MainUI/main.js";

run(async () => {
  let entriesEvents = 0;
  document.addEventListener("entries-changed", () => { entriesEvents += 1; });
  await openFirstRecentProject();
  // The script is chosen in the file dialog: home, Documents, the script.
  await click("caption-script-browse");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const scriptDialog = byId("picker-title").textContent + " | " +
                       byId("picker-filter").textContent;
  const home = buttonIn("picker-places", "Home");
  home.click();
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  (await waitFor("the documents", () => buttonIn("picker-entries", "Documents")))
      .dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  (await waitFor("the script", () => buttonIn("picker-entries", "talk script.txt"))).click();
  await waitFor("the script selected", () => buttonIn("picker-entries", "talk script.txt")
      .getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  await waitForNotice("The script is used for recordings that had none.");
  const scriptPath = byId("caption-script").value;
  await click("stt-run");
  const progress = await waitFor("the run's progress", () =>
      byId("stt-state").textContent.startsWith("Recognising the speech") &&
      !byId("stt-progress").hidden ? byId("stt-state").textContent : "");
  const refusedDuringRun = byId("caption-add").disabled && byId("stt-run").disabled;
  await waitFor("the captions from the speech", () =>
      byId("stt-state").textContent === "Captions made from the speech." &&
      document.querySelector("#caption-list .caption-entry"));
  const recognised = listedCaptions();
  // The first report: the run is over and its captions are listed (a screenshot is taken).
  await report({scriptDialog, scriptPath, progress, refusedDuringRun, recognised});
  const first = document.querySelector("#caption-list .caption-entry");
  const shownStart = first.querySelector(".caption-when").textContent.split(" ")[0];
  type(first.querySelector(".caption-text"), "Welcome to our corrected talk");
  first.querySelector(".caption-save").click();
  await waitForNotice("Caption at " + shownStart + " corrected.");
  await click("subrip-save");
  await waitFor("the SubRip file saved", () => notice().startsWith("SubRip file saved: "));
  return {corrected: listedCaptions(),
          stateCaptions: state.entries.captions.map((c) =>
              c.startMS + "+" + c.durationMS + ":" + c.text).join(" ; "),
          entriesEvents, leaked: protocolTextShown()};
});

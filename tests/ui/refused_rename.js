// Changes the layout at 2 s, then renames the open project, through the page's rename box,
// to names the application refuses (a non-character, a leading dot, a slash, the name of a
// folder beside it); after each refusal reports what the application said and whether the
// page is as it was before the rename (which controls take input, what the editor shows).
// Then undoes the layout change, plays the project from the page and reads the preview's
// picture.
import {byId, click, openFirstRecentProject, previewCovered, run, screenshot, seekTo, waitFor}
  from "./harness.js";
import {errorLines, whenCallDone} from "./settings_common.js";

const canvas = byId("preview");

// Each control of the page (outside the dialogs and the notices, which say the refusal)
// with whether it takes input ("+") or not, and what the editor shows.
function pageState() {
  const controls = [...document.querySelectorAll("button, input, select")]
      .filter((control) => !control.closest("dialog, #notices"))
      .map((control, index) => (control.id || control.className || "#" + index) +
                               (control.disabled ? "-" : "+"));
  return [controls.join(" "), "timeline " + (byId("timeline").hidden ? "hidden" : "shown"),
          "opening " + (byId("opening").hidden ? "hidden" : "shown"),
          byId("project-name").textContent, byId("time").textContent,
          byId("duration").textContent].join(" | ");
}

// The controls whose state differs between two page states.
function changed(before, after) {
  const words = (text) => new Set(text.split(" "));
  const was = words(before);
  return [...words(after)].filter((word) => !was.has(word)).join(" ");
}

async function rename(newName) {
  const errorsBefore = errorLines().length;
  const done = whenCallDone("OnRenameProject");
  byId("project-new-name").value = newName;
  await click("project-rename");
  const ok = await done;
  return ok + "|" + errorLines(errorsBefore).join(" / ");
}

run(async () => {
  const seen = {};
  await openFirstRecentProject();
  // Past the opening fade from black.
  await seekTo(2000, "0:02.000");
  const layouts = () => byId("switch-over-list").children.length;
  const layoutsBefore = layouts();
  const sideBySide = document.querySelector('button.layout[data-layout="2"]');
  await waitFor("the layouts to be enabled", () => !sideBySide.disabled);
  sideBySide.click();
  await waitFor("the layout change listed", () => layouts() === layoutsBefore + 1);
  await waitFor("undo offered", () => !byId("undo").disabled);
  const before = pageState();
  const names = {nonCharacter: "talk\uFFFF", leadingDot: ".talk", slash: "talk/two",
                 existing: "Taken"};
  for (const [key, name] of Object.entries(names)) {
    seen[key] = await rename(name);
    seen[key + "Changed"] = changed(before, pageState());
  }
  await screenshot("refused-rename");
  seen.projectName = byId("project-name").textContent;
  await click("undo");
  seen.undone = await waitFor("the layout change undone", () => layouts() === layoutsBefore);

  // The preview plays on, its picture drawn anew.
  const drawn = Number(canvas.dataset.frame || 0);
  await click("play");
  await waitFor("the playhead to move", () => byId("time").textContent !== "0:02.000");
  seen.lit = await waitFor("a picture drawn while playing", () => {
    if (Number(canvas.dataset.frame || 0) <= drawn) return null;
    const share = previewCovered();
    return share > 0 ? share.toFixed(3) : null;
  });
  await click("pause");
  return seen;
});

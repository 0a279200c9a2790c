// Adds a title, then undoes and redoes it with the Undo button; changes its text and undoes
// that with Ctrl+Z. Reports the title list and the button after each step.
import {byId, click, openFirstRecentProject, press, run, seekTo, waitFor} from "./harness.js";
import {whenCallDone} from "./settings_common.js";
import {listText, type} from "./texts_common.js";

const titles = () => listText("title-list");

// Clicks Undo (or Redo) and waits for the title list to become `wanted` and the button to
// offer `next` ("Undo" or "Redo"); gives both as shown.
async function undoTo(wanted, next, how = () => click("undo")) {
  await how();
  await waitFor("the titles " + JSON.stringify(wanted) + " and " + next,
                () => listText("title-list") === wanted && byId("undo").textContent === next);
  return listText("title-list") + " / " + byId("undo").textContent;
}

run(async () => {
  await openFirstRecentProject();
  const undoBefore = byId("undo").disabled;
  await seekTo(500, "0:00.500");
  type("title-text", "HELLO");
  const addDone = whenCallDone("OnTitleTextEntryAdd");
  await click("title-add");
  await addDone;
  const added = await waitFor("the title in the list",
                              () => titles().includes("HELLO") && titles());
  await waitFor("Undo to be offered", () => !byId("undo").disabled);
  const undone = await undoTo("", "Redo");
  const redone = await undoTo(added, "Undo");

  byId("title-list").querySelector("button").click();
  type("title-text", "PLANET");
  // Undo is offered already (for the addition): the change must have been answered first.
  const changeDone = whenCallDone("OnTitleTextEntryUpdate");
  await click("title-change");
  await changeDone;
  const changed = await waitFor("the changed title",
                                () => titles().includes("PLANET") && titles());
  document.activeElement?.blur();
  const changeUndone = await undoTo(added, "Redo", () => press("z", {ctrlKey: true}));
  return {undoBefore, added, undone, redone, changed, changeUndone};
});

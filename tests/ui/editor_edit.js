// A person edits the test project (a 4 s recording showing the presentation) on the page:
// "Trim to here" alone, a cut made and deleted, a cut whose ends are dragged on the
// timeline, two layout changes of which the second is undone with Ctrl+Z, a third mirrored
// and deleted; the keyboard plays, pauses and steps, Stop stops; the project is renamed, saved and published. What
// the page showed at each step is reported.
import {byId, click, clickFound, dragTo, press, protocolTextShown, run, screenshot, seekTo, shownErrors,
  shownMS, waitFor, waitForPublishing} from "./harness.js";

const texts = (id) => [...byId(id).children].map((li) => li.textContent).join(" | ");
const cutCount = (n) => waitFor(n + " cuts", () => byId("trim-list").children.length === n);
const layoutButton = (name) => [...document.querySelectorAll("button.layout")]
    .find((button) => button.textContent === name);

// The page's x for `edited` ms on the timeline's axis.
function axisX(edited) {
  const box = byId("timeline-axis").getBoundingClientRect();
  const length = Number(byId("seek").max);
  return box.left + box.width * edited / length;
}

// The cut's entry and the edited length are two calls of the application: both are waited for.
async function cut(fromMS, toMS, fromShown, toShown, cuts) {
  const length = byId("duration").textContent;
  await seekTo(fromMS, fromShown);
  await click("trim-start");
  await seekTo(toMS, toShown);
  await click("trim-end");
  await cutCount(cuts);
  await waitFor("the length without the cut", () => byId("duration").textContent !== length);
}

async function setLayout(atMS, shown, name, entries) {
  await seekTo(atMS, shown);
  const frame = byId("preview").dataset.frame;
  await clickFound(name, () => layoutButton(name));
  await waitFor(entries + " layout entries",
                () => byId("switch-over-list").children.length === entries);
  // The preview is drawn again with the change, without a seek.
  await waitFor("the preview to be drawn again", () => byId("preview").dataset.frame !== frame);
}

run(async () => {
  const seen = {};
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  recent.click();
  seen.opening = byId("opening").hidden ? "hidden" : byId("opening-text").textContent;
  await screenshot("editor-opening");
  await waitFor("the project to be ready", () => !byId("play").disabled);
  seen.openingAfter = String(byId("opening").hidden);
  seen.durationBefore = byId("duration").textContent;
  await waitFor("the timeline", () => !byId("timeline").hidden);
  await screenshot("editor-opened");

  // "Trim to here" without a start says why nothing is cut.
  await seekTo(700, "0:00.700");
  await click("trim-end");
  seen.trimAlone = byId("trim-notice").textContent;

  // A cut made and deleted.
  await cut(200, 700, "0:00.200", "0:00.700", 1);
  seen.durationWithFirstCut = byId("duration").textContent;
  // Its delete is held while the cut's own call is still answered, as a person sees it.
  await clickFound("the cut's delete", () => byId("trim-list").querySelector("button"));
  await cutCount(0);
  await waitFor("the whole length", () => byId("duration").textContent === seen.durationBefore);
  seen.readoutAfterDelete = byId("time").textContent + " / " + byId("duration").textContent;

  // A cut near the end whose ends are dragged outwards on the timeline.
  await cut(3100, 3600, "0:03.100", "0:03.600", 1);
  seen.durationWithCut = byId("duration").textContent;
  await screenshot("editor-cut");
  dragTo(document.querySelector(".cut-end"), axisX(3150));
  await waitFor("the cut's end to move",
                () => byId("duration").textContent !== seen.durationWithCut);
  seen.durationEndDragged = byId("duration").textContent;
  dragTo(document.querySelector(".cut-start"), axisX(3050));
  await waitFor("the cut's start to move",
                () => byId("duration").textContent !== seen.durationEndDragged);
  seen.durationStartDragged = byId("duration").textContent;
  seen.cuts = texts("trim-list");
  // The readout is edited time on both sides: the end of the edited video reads as its length.
  await seekTo(Number(byId("seek").max), byId("duration").textContent);
  seen.readoutAtEnd = byId("time").textContent + " / " + byId("duration").textContent;
  await screenshot("editor-cut-dragged");

  // Two layout changes; the second is undone with Ctrl+Z; a third is deleted.
  await setLayout(1000, "0:01.000", "Presenter", 2);
  await setLayout(2000, "0:02.000", "Presentation", 3);
  seen.layoutsBeforeUndo = texts("switch-over-list");
  seen.undoEnabled = String(!byId("undo").disabled);
  await screenshot("editor-layouts");
  press("z", {ctrlKey: true});
  await waitFor("the undo", () => byId("switch-over-list").children.length === 2);
  seen.layoutsAfterUndo = texts("switch-over-list");
  seen.undoLabel = await waitFor("the undo's answer", () => byId("undo").textContent === "Redo" &&
                                                           byId("undo").textContent);
  await screenshot("editor-undone");
  await setLayout(2000, "0:02.000", "Picture in picture, left", 3);
  // "Mirror next layout" from before it swaps its sides.
  await seekTo(1500, "0:01.500");
  await click("layout-mirror");
  seen.mirrored = await waitFor("the mirrored layout", () => {
    const text = byId("switch-over-list").children[2].textContent;
    return text.includes("left") ? "" : text;
  });
  await clickFound("the third layout's delete",
                   () => byId("switch-over-list").children[2]?.querySelector("button"));
  await waitFor("the layout change to go",
                () => byId("switch-over-list").children.length === 2);
  seen.layoutsAfterDelete = texts("switch-over-list");

  // The playhead dragged along the axis scrubs to where it is let go.
  dragTo(byId("timeline-axis"), axisX(1500));
  seen.scrubbedTo = await waitFor("the playhead near 1.5 s", () =>
    Math.abs(shownMS("time") - 1500) <= 30 && String(shownMS("time")));

  // The keyboard: Shift+Right steps a second; Space plays and pauses.
  await seekTo(1000, "0:01.000");
  press("ArrowRight", {shiftKey: true});
  seen.stepped = byId("time").textContent;
  press(" ");
  await waitFor("playing", () => byId("play").disabled && !byId("pause").disabled);
  press(" ");
  await waitFor("paused", () => !byId("play").disabled);
  // Stop ends playing as Pause does.
  await click("play");
  await waitFor("playing", () => byId("play").disabled && !byId("pause").disabled);
  await click("stop");
  seen.stopped = await waitFor("stopped", () => !byId("play").disabled && byId("pause").disabled &&
                                                "true");

  // Rename (typing a space in the name does not play), save.
  const name = byId("project-new-name");
  name.focus();
  name.value = "Edited talk";
  name.dispatchEvent(new Event("input"));
  press(" ");
  seen.playingWhileTyping = String(byId("play").disabled);
  await click("project-rename");
  await waitFor("the new name", () => byId("project-name").textContent === "Edited talk");
  await waitFor("the project to be ready again", () => !byId("play").disabled);
  seen.renamed = byId("project-state").textContent;
  await click("project-save");
  await waitFor("the save", () => byId("project-state").textContent === "Saved.");
  seen.cutsAfterRename = texts("trim-list");
  seen.layoutsAfterRename = texts("switch-over-list");
  await screenshot("editor-renamed");

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  seen.duration = byId("duration").textContent;
  seen.protocolShown = protocolTextShown();
  seen.errors = shownErrors();
  seen.messagesShown = String(!byId("messages-panel").hidden);
  await screenshot("editor-published");
  return seen;
});

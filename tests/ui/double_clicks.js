// A person double-clicks each button that sends an edit, as a mouse gives it (both clicks
// before the application answers the first): a pan-zoom key, a caption added and one
// deleted, a title added and one deleted, a lower third deleted, a cut deleted, a layout
// set and a layout change deleted. After each the page is left to settle (every call
// answered) and kept as a screenshot; at the end the page's lists and errors are reported,
// each entry as "start+length text;" or "time:what;".
import {byId, choose, click, doubleClick, openFirstRecentProject, run, screenshot, seekTo,
        shownErrors, waitFor} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {type as typeInto} from "./captions_common.js";
import {type} from "./texts_common.js";

// The page's calls on their way: a row is done once the calls its clicks sent are answered
// and none follows.
let underWay = 0;
let answered = 0;
document.addEventListener("call-sent", () => ++underWay);
document.addEventListener("call-answered", () => {
  // Calls sent before this script listened are answered before its first row.
  underWay = Math.max(0, underWay - 1);
  ++answered;
});

async function doubleClickAndSettle(name, element) {
  const before = answered;
  await doubleClick(element);
  await waitFor(name + "'s calls answered", () => underWay === 0 && answered > before);
  screenshot("double-click-" + name);
}

const entries = (list, text) => list.map((e) => e.startMS + "+" + e.durationMS + " " +
                                                text(e) + ";").join("");
const captionEntry = (text) => [...document.querySelectorAll("#caption-list .caption-entry")]
    .find((li) => li.querySelector(".caption-text").value === text);
const listButton = (list, text) => [...byId(list).querySelectorAll("button")]
    .find((button) => button.textContent.includes(text));
const itemButton = (list, text) => [...byId(list).querySelectorAll("li")]
    .find((li) => li.textContent.includes(text)).querySelector("button");

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions listed", () => captionEntry("CHARLIE"));

  // The presentation's whole picture as a key at 2 s.
  await seekTo(2000, "0:02.000");
  await choose("panzoom-picture", "presentation");
  await click("panzoom-mode");
  await waitFor("the reset enabled", () => !byId("panzoom-reset").disabled);
  await doubleClickAndSettle("panzoom-key", byId("panzoom-reset"));
  await click("panzoom-mode");

  typeInto(byId("caption-new-start"), "8");
  typeInto(byId("caption-new-duration"), "1");
  typeInto(byId("caption-new-text"), "DELTA");
  await doubleClickAndSettle("caption-add", byId("caption-add"));
  await doubleClickAndSettle("caption-delete",
                             captionEntry("ALPHA").querySelector(".caption-delete"));

  await seekTo(8000, "0:08.000");
  type("title-text", "ADDED");
  await doubleClickAndSettle("title-add", byId("title-add"));
  listButton("title-list", "FIRST").click();
  await doubleClickAndSettle("title-delete", byId("title-delete"));

  listButton("lower-third-list", "ONE").click();
  await doubleClickAndSettle("lower-third-delete", byId("lower-third-delete"));

  await doubleClickAndSettle("cut-delete", byId("trim-list").querySelector("button"));

  await seekTo(15000, "0:15.000");
  await doubleClickAndSettle("layout", document.querySelector(
      "button.layout[data-call='OnSwitchOverPresenterOnly']"));
  await doubleClickAndSettle("layout-delete", itemButton("switch-over-list", "0:05.000"));

  return {
    captions: entries(state.entries.captions, (e) => e.text),
    captionsShown: [...document.querySelectorAll("#caption-list .caption-text")]
        .map((field) => field.value).join(" "),
    titles: entries(state.entries.titles, (e) => e.text),
    lowerThirds: entries(state.entries.lowerThirds, (e) => e.text + " " + e.subTitle),
    cuts: state.trims.map((t) => t.startTimeMS + "+" + t.durationMS + ";").join(""),
    layouts: state.switchOvers.map((e) => e.time + ":" + e.type + ";").join(""),
    keys: [...byId("panzoom-list").children].map((li) => li.textContent + ";").join(""),
    errorsShown: shownErrors(),
  };
});

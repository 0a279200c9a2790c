// On a project with a cut, adds a title, a lower third and a caption at the playhead as a
// person does (the caption's start filled in from the playhead, after one over the opening
// clip is refused), switches captions on, deletes the cut and undoes that, and publishes.
// Reports twice: once the entries are made (the times the page lists for each, also without
// the cut, the timeline's lanes, and the entries in the application's own time) and once
// the publish has ended.
import {byId, click, openFirstRecentProject, protocolTextShown, report, run, seekTo, waitFor,
  waitForPublishing} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {listedCaptions, notice, type as typeInto, waitForNotice} from "./captions_common.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";

// The first "m:ss.mmm – m:ss.mmm" the text holds, as "from-to" in ms.
function spanOf(text) {
  const found = /(\d+):(\d+\.\d{3}) – (\d+):(\d+\.\d{3})/.exec(text);
  if (!found) return "?";
  const ms = (minutes, seconds) => Math.round((Number(minutes) * 60 + Number(seconds)) * 1000);
  return ms(found[1], found[2]) + "-" + ms(found[3], found[4]);
}

const entriesOf = (kind) => JSON.stringify(state.entries[kind].map(
    (entry) => [entry.startMS, entry.durationMS]));
const laneText = (kind) => [...byId("timeline-" + kind).querySelectorAll(".text-mark")]
    .map((mark) => mark.title).join(" | ");

run(async () => {
  await openFirstRecentProject();
  const errorsBefore = errorCount();
  const duration = byId("duration").textContent;

  await seekTo(10000, "0:10.000");
  type("title-text", "PLANET");
  await click("title-add");
  const title = await waitFor("the title in the list",
      () => listText("title-list").includes("PLANET") && listText("title-list"));
  const titleFields = byId("title-start").value + "-" + byId("title-end").value;

  await seekTo(15000, "0:15.000");
  type("lower-third-name", "WORLD");
  type("lower-third-role", "SPEAKER");
  await click("lower-third-add");
  const lowerThird = await waitFor("the lower third in the list",
      () => listText("lower-third-list").includes("WORLD") && listText("lower-third-list"));
  const lowerThirdFields = byId("lower-third-start").value + "+" +
                           byId("lower-third-duration").value;

  await seekTo(20500, "0:20.500");
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  // A caption over the opening clip is refused: the application never shows one there.
  typeInto(byId("caption-new-start"), "3");
  typeInto(byId("caption-new-duration"), "1");
  typeInto(byId("caption-new-text"), "EARLY");
  byId("caption-add").click();
  const inOpeningClip = notice();
  typeInto(byId("caption-new-start"), "");
  byId("caption-new-start").focus();
  const prefilled = await waitFor("the start taken from the playhead",
                                  () => byId("caption-new-start").value);
  typeInto(byId("caption-new-duration"), "2");
  typeInto(byId("caption-new-text"), "HELLO CAPTIONS");
  await click("caption-add");
  const captionAdded = await waitFor("the caption added",
                                     () => notice().startsWith("Caption added") && notice());
  if (!byId("captions-on").checked) {
    byId("captions-on").click();
    await waitForNotice("Captions are shown in the video.");
  }
  const captionWhen = () => document.querySelector("#caption-list .caption-when").textContent;
  const caption = captionWhen();
  const listed = () => [listText("title-list"), listText("lower-third-list"), captionWhen()]
      .map(spanOf).join(" ");

  // Without the cut the same entries come 3 s later; the undo brings the cut back.
  const withCut = listed();
  byId("trim-list").querySelector("button").click();
  await waitFor("the cut deleted", () => byId("duration").textContent === "0:28.000");
  const withoutCut = await waitFor("the lists without the cut",
                                   () => listed() !== withCut && listed());
  await click("undo");
  await waitFor("the cut back", () => byId("duration").textContent === duration);
  const cutBack = await waitFor("the lists with the cut", () => listed() === withCut && listed());

  await report({duration, title, titleSpan: spanOf(title), titleFields,
                lowerThird, lowerThirdSpan: spanOf(lowerThird), lowerThirdFields,
                inOpeningClip, prefilled, captionAdded, caption, withoutCut, cutBack, captionSpan: spanOf(caption), captionFields: listedCaptions(),
                lanes: [laneText("titles"), laneText("lowerThirds"), laneText("captions")]
                    .join(" / "),
                titleEntries: entriesOf("titles"), lowerThirdEntries: entriesOf("lowerThirds"),
                captionEntries: entriesOf("captions"),
                leaked: protocolTextShown(), errors: errorsAfter(errorsBefore)});

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {finalErrors: errorsAfter(errorsBefore)};
});

// On a project of an opening clip (8 s), a recording (8 s) and a closing clip (8 s), with a
// lower third kept within the opening clip, a title, and a caption kept within the closing
// clip beside one within the recording: reports what the lists say of them (the video shows
// neither the lower third nor that caption), then tries what the video would not show — a lower third
// at the playhead in the opening clip, one too short for its fades, a caption in the closing
// clip and one over another caption — and adds a lower third that fits, reporting the
// sentence each refusal showed and the lists after them; then switches the branding clips off,
// which leaves the title undrawn.
import {byId, click, openFirstRecentProject, protocolTextShown, run, seekTo,
        waitFor} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {notice, type as typeInto} from "./captions_common.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";

const captionsListed = () => [...document.querySelectorAll("#caption-list .caption-when")]
    .map((when) => when.textContent).join(" | ");

async function refusedBy(id) {
  const before = errorCount();
  await click(id);
  await waitFor("the refusal of " + id, () => errorCount() >= before + 1);
  return errorsAfter(before);
}

async function captionRefusal(start, length, text) {
  const before = notice();
  typeInto(byId("caption-new-start"), start);
  typeInto(byId("caption-new-duration"), length);
  typeInto(byId("caption-new-text"), text);
  byId("caption-add").click();
  return waitFor("the caption's refusal", () => notice() !== before && notice());
}

run(async () => {
  await openFirstRecentProject();
  const storedLowerThird = await waitFor("the stored lower third",
      () => listText("lower-third-list").includes("EARLY") && listText("lower-third-list"));
  const storedTitle = await waitFor("the stored title",
      () => listText("title-list").includes("WELCOME") && listText("title-list"));
  const storedCaptions = await waitFor("the stored captions",
      () => state.entries.captions.length === 2 && captionsListed());

  await seekTo(2000, "0:02.000");
  type("lower-third-name", "ADA");
  type("lower-third-role", "SPEAKER");
  const inOpeningClip = await refusedBy("lower-third-add");
  await seekTo(13000, "0:13.000");
  const tooShort = await refusedBy("lower-third-add");

  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  const inClosingClip = await captionRefusal("15", "2", "LATE");
  const overlapping = await captionRefusal("9.5", "1", "OVER");

  await seekTo(10000, "0:10.000");
  await click("lower-third-add");
  const lowerThirds = await waitFor("the lower third that fits",
      () => listText("lower-third-list").includes("ADA") && listText("lower-third-list"));
  const report = {storedLowerThird, storedTitle, storedCaptions, inOpeningClip, tooShort,
                  inClosingClip, overlapping, lowerThirds, captionsAfter: captionsListed(),
                  lowerThirdEntries: JSON.stringify(state.entries.lowerThirds.map(
                      (e) => [e.startMS, e.durationMS])),
                  leaked: protocolTextShown()};
  // With the branding clips switched off, titles are not drawn: the title says so.
  await waitFor("the branding switch", () => !byId("branding-clips").disabled);
  byId("branding-clips").click();
  report.titleWithoutClips = await waitFor("the title marked",
      () => listText("title-list").includes("not shown") && listText("title-list"));
  return report;
});

// Adds, with texts in Polish, Greek, Russian, Japanese and Korean letters, a title over the
// theme's white beginning, the same title over the slide (both at the top centre), a caption,
// a lower third and a second caption while the lower third shows, switches captions on and
// publishes. Reports once the publish has ended, with what the page says of the cloud
// service (the installation's settings file names none).
import {byId, click, openFirstRecentProject, protocolTextShown, run, seekTo, waitFor,
  waitForPublishing} from "./harness.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";
import {notice, waitForNotice} from "./captions_common.js";

const kText = "Łukasz Żółć Ελληνικά Кириллица 日本語 한국어";

async function addTitle(ms, shown) {
  const before = byId("title-list").children.length;
  await seekTo(ms, shown);
  type("title-text", kText);
  type("title-position", "6");  // top centre, clear of the theme's spreading ink drop
  await click("title-add");
  await waitFor("the title at " + shown, () => byId("title-list").children.length === before + 1);
}

run(async () => {
  await openFirstRecentProject();
  const errorsBefore = errorCount();
  await addTitle(1000, "0:01.000");
  await addTitle(8500, "0:08.500");

  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  // The page takes times in the edited video: 12 s is 4 s into the recording, after the 8 s
  // beginning video.
  type("caption-new-start", "12");
  type("caption-new-duration", "1");
  type("caption-new-text", kText);
  await click("caption-add");
  await waitForNotice("Caption added at 0:12.000.");
  if (!byId("captions-on").checked) {
    byId("captions-on").click();
    await waitForNotice("Captions are shown in the video.");
  }

  // Seen from 13 s to the end, 20 s: fully from 15 s to 18 s, between its fades.
  await seekTo(13000, "0:13.000");
  type("lower-third-name", "Łukasz Żółć 日本語");
  type("lower-third-role", "Ελληνικά Кириллица 한국어");
  await click("lower-third-add");
  const lowerThirds = await waitFor("the lower third in the list",
      () => listText("lower-third-list").includes("Łukasz") && listText("lower-third-list"));
  type("caption-new-start", "16");
  type("caption-new-duration", "1");
  type("caption-new-text", "Ελληνικά 한국어");
  await click("caption-add");
  await waitForNotice("Caption added at 0:16.000.");

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {titles: listText("title-list"), lowerThirds, captionNotice: notice(),
          cloudService: byId("cloud-service").textContent,
          errors: errorsAfter(errorsBefore), leaked: protocolTextShown()};
});

// Takes the theme's clips out, switches the automatic tone on, drags a rectangle over the
// presentation's top-left quarter on the whole picture shown over the preview at 3 s (the
// preview beneath follows while the pointer moves), publishes, and goes back to the whole
// picture. Reports what the page showed at each step; a first report
// once the zoom is committed (the test keeps a screenshot), the second after the publish.
import {byId, click, openFirstRecentProject, pointerAt, protocolTextShown, report, run, seekTo,
  shownErrors, waitFor, waitForPublishing, whenAnswered} from "./harness.js";

// The preview's pixels: [red, green, blue] at canvas pixel (x, y).
function previewPixel(x, y) {
  const data = byId("preview").getContext("2d").getImageData(x, y, 1, 1).data;
  return [data[0], data[1], data[2]];
}
const near = (seen, [r, g, b]) => Math.abs(seen[0] - r) < 45 && Math.abs(seen[1] - g) < 45 &&
                                  Math.abs(seen[2] - b) < 45;
// The presentation's quarters: top left red, bottom right yellow.
const red = [220, 40, 40];
const yellow = [230, 220, 40];

// A place on the preview that shows the given colour, wherever the layout put the picture.
function findOnPreview(colour) {
  const canvas = byId("preview");
  for (let y = 2; y < canvas.height; y += 4) {
    for (let x = 2; x < canvas.width; x += 4) {
      if (near(previewPixel(x, y), colour)) return {x, y};
    }
  }
  return null;
}

// A pointer event at fractions (x, y) of the pan-and-zoom editor over the preview, where a
// person's pointer would be.
const pointer = (type, x, y) => pointerAt(byId("panzoom-editor"), type, x, y);

run(async () => {
  await openFirstRecentProject();
  const steps = {};

  // The project opens with the theme's clips on; taking them out shortens the video.
  await waitFor("the theme clips shown", () => byId("branding-clips").checked &&
                                                !byId("branding-clips").disabled);
  steps.theme = byId("branding-theme").value;
  steps.durationBefore = byId("duration").textContent;
  byId("branding-clips").click();
  steps.durationAfter = await waitFor("the shorter duration", () =>
      byId("duration").textContent !== steps.durationBefore && byId("duration").textContent);
  steps.clipsAfter = byId("branding-clips").checked;

  // A filter of the published picture.
  steps.toneBefore = byId("auto-tone").checked;
  const toneAnswered = whenAnswered("OnAutoToneChanged");
  await click("auto-tone");
  steps.toneReply = await toneAnswered;

  // Pan and zoom on the presentation at 3 s.
  await seekTo(3000, "0:03.000");
  await click("panzoom-mode");
  await waitFor("the whole picture over the preview", () => !byId("panzoom-editor").hidden);
  const editorBox = byId("panzoom-editor").getBoundingClientRect();
  const previewBox = byId("preview").getBoundingClientRect();
  steps.editorOverPreview = ["left", "top", "width", "height"].every((side) =>
      Math.abs(editorBox[side] - previewBox[side]) < 1);
  if (!steps.editorOverPreview) {
    steps.editorBox = [editorBox.left, editorBox.top, editorBox.width, editorBox.height].join(",");
    steps.previewBox = [previewBox.left, previewBox.top, previewBox.width, previewBox.height]
        .join(",");
  }
  // The bottom-right quarter before the zoom; the top-left one fills the picture after it.
  const spot = await waitFor("the bottom-right quarter on the preview",
                             () => findOnPreview(yellow));
  const committed = whenAnswered("OnPresentationPanZoomChangeEnd");
  pointer("pointerdown", 0.02, 0.02);
  pointer("pointermove", 0.3, 0.3);
  pointer("pointermove", 0.48, 0.48);
  steps.fadedWhileDragging = byId("panzoom-editor").classList.contains("dragging");
  // The live key reaches the preview while the pointer is still down.
  await waitFor("the preview to follow the rectangle",
                () => near(previewPixel(spot.x, spot.y), red));
  steps.previewFollowed = true;
  pointer("pointerup", 0.48, 0.48);
  steps.endReply = await committed;
  steps.key = await waitFor("the key listed", () =>
      byId("panzoom-list").textContent.includes("0:03.000") && byId("panzoom-list").textContent);
  steps.fadedAfter = byId("panzoom-editor").classList.contains("dragging");
  steps.micDisabled = byId("mic-volume").disabled;
  steps.tooltips = ["panzoom-mode", "panzoom-picture", "panzoom-reset", "panzoom-editor",
                    "auto-color",
                    "auto-contrast", "auto-tone", "noise-reduce", "include-mouse",
                    "mic-volume", "branding-clips", "branding-theme"]
      .filter((id) => !byId(id).title).join(" ");
  steps.leaksEdited = protocolTextShown();
  await report(steps);

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  const published = {published: true, leaksPublished: protocolTextShown()};

  // Back to the whole picture at 3 s (the publish left the playhead at the start): the key
  // goes and the preview shows the four quarters.
  await seekTo(3000, "0:03.000");
  // (The preview's place of the picture may differ from before the publish.)
  await waitFor("the zoomed preview at 3 s", () => findOnPreview(red) && !findOnPreview(yellow));
  await click("panzoom-reset");
  published.keysAfterReset = await waitFor("the key gone", () =>
      !byId("panzoom-list").textContent.includes("zoom 2.2") &&
      "[" + byId("panzoom-list").textContent + "]");
  await waitFor("the whole picture on the preview", () => findOnPreview(yellow));
  published.previewWhole = true;
  published.errorsShown = shownErrors();
  return published;
});

// Chooses the presenter's picture (four coloured quarters) for pan and zoom at 3 s, finds
// where the still over the preview shows the bottom-left quarter's blue, drags a rectangle
// over that quarter as a person would, and publishes. Reports the quarters as the still
// shows them and the key made.
import {byId, choose, click, openFirstRecentProject, pointerAt, run, seekTo, shownErrors, waitFor,
  waitForPublishing, whenAnswered} from "./harness.js";

// The picture's quarters: top left red, top right green, bottom left blue, bottom right
// yellow.
const quarters = {red: [220, 40, 40], green: [40, 200, 60], blue: [40, 60, 220],
                  yellow: [230, 220, 40]};
const near = (seen, [r, g, b]) => Math.abs(seen[0] - r) < 45 && Math.abs(seen[1] - g) < 45 &&
                                  Math.abs(seen[2] - b) < 45;

// The editor canvas's pixels that show `colour`: their bounding box in canvas pixels, or
// null when none does.
function boxOf(colour) {
  const editor = byId("panzoom-editor");
  const {data} = editor.getContext("2d").getImageData(0, 0, editor.width, editor.height);
  let box = null;
  for (let y = 0; y < editor.height; ++y) {
    for (let x = 0; x < editor.width; ++x) {
      const at = (y * editor.width + x) * 4;
      if (!near([data[at], data[at + 1], data[at + 2]], colour)) continue;
      box = box ? {left: Math.min(box.left, x), top: Math.min(box.top, y),
                   right: Math.max(box.right, x), bottom: Math.max(box.bottom, y)}
                : {left: x, top: y, right: x, bottom: y};
    }
  }
  return box;
}

// Which quarter's colour the still shows around fractions (x, y) of the editor.
function colourAt(x, y) {
  const editor = byId("panzoom-editor");
  const data = editor.getContext("2d")
      .getImageData(Math.round(x * editor.width), Math.round(y * editor.height), 1, 1).data;
  return Object.keys(quarters).find((name) => near(data, quarters[name])) || "none";
}

// A pointer event at canvas pixel (x, y) of the editor, where a person's pointer would be.
function pointer(type, x, y) {
  const editor = byId("panzoom-editor");
  pointerAt(editor, type, x / editor.width, y / editor.height);
}

run(async () => {
  await openFirstRecentProject();
  await seekTo(3000, "0:03.000");
  await choose("panzoom-picture", "presenter");
  await click("panzoom-mode");
  await waitFor("the presenter's still over the preview", () => !byId("panzoom-editor").hidden);
  const blue = await waitFor("the blue quarter on the still", () => boxOf(quarters.blue));
  // The still as a person sees it, quarter by quarter.
  const still = [[0.3, 0.3], [0.7, 0.3], [0.3, 0.7], [0.7, 0.7]]
      .map(([x, y]) => colourAt(x, y)).join(" ");

  // A rectangle a little inside the blue quarter, from its top left to its bottom right.
  const committed = whenAnswered("OnPresenterPanZoomChangeEnd");
  pointer("pointerdown", blue.left + 3, blue.top + 3);
  pointer("pointermove", (blue.left + blue.right) / 2, (blue.top + blue.bottom) / 2);
  pointer("pointermove", blue.right - 3, blue.bottom - 3);
  pointer("pointerup", blue.right - 3, blue.bottom - 3);
  const endReply = await committed;
  const key = await waitFor("the key listed", () => byId("panzoom-list").textContent);

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  return {still, endReply, key, errorsShown: shownErrors()};
});

// Opens the first recent project and reads how much of the preview its picture covers (the
// share of a grid of points that are not black): after opening, after a publish, and after
// a slide deck made from it. Each reading is of a stage picture drawn after a seek.
import {byId, click, openFirstRecentProject, previewCovered, run, seekTo, waitFor,
        waitForPublishing} from "./harness.js";

const canvas = byId("preview");

// A picture drawn after a seek away and back (past the opening fade from black).
async function coveredAfterSeek(away) {
  await seekTo(away, away === 1000 ? "0:01.000" : "0:03.000");
  const before = Number(canvas.dataset.frame || 0);
  await seekTo(2000, "0:02.000");
  return waitFor("a stage picture drawn after the seek", () => {
    if (Number(canvas.dataset.frame || 0) <= before) return null;
    const share = previewCovered();
    return share > 0 ? share.toFixed(3) : null;
  });
}

run(async () => {
  await openFirstRecentProject();
  const opened = await coveredAfterSeek(1000);

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  await waitFor("the editor back", () => !byId("play").disabled);
  const published = await coveredAfterSeek(3000);

  await click("publish-deck");
  await waitFor("the deck's path", () => byId("publish-deck-file").textContent);
  const deck = await coveredAfterSeek(1000);
  return {opened, published, deck};
});

// Asks, as the page's own call does, for preview windows larger than the renderer draws at
// the page's pace, then for the largest it draws and the page's own size again; reports how
// long each call took, what the page showed and whether the project still plays.
import {hostFunction} from "../../ui/MainUI/core.js";
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";

const refusal = "The preview stays where it was";
const refusals = () => shownErrors().split(refusal).length - 1;

run(async () => {
  await openFirstRecentProject();
  const tookMS = [];
  for (const [width, height] of [[16384, 16384], [8192, 8192], [3840, 2160]]) {
    const started = performance.now();
    await hostFunction("setGraphicsWindowBounds", 0, 0, width, height);
    tookMS.push(Math.round(performance.now() - started));
  }
  await waitFor("the refusals", () => refusals() >= 3, 60000);
  // The largest preview taken, and the page's own size again.
  for (const [width, height] of [[1920, 1080], [640, 360]]) {
    const started = performance.now();
    await hostFunction("setGraphicsWindowBounds", 0, 0, width, height);
    tookMS.push(Math.round(performance.now() - started));
  }
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {refusals: refusals(), tookMS: tookMS.join(" "), played: "yes"};
});

// A person makes a cut and, before the page has heard of it, seeks, marks and makes a
// second one (all within one task, so the first cut's answers and the application's calls
// arrive only after the second cut's seeks were made). Reports the cuts listed once both
// are in, and where the playhead shows.
import {byId, click, run, screenshot, seekTo, waitFor} from "./harness.js";

const texts = (id) => [...byId(id).children].map((li) => li.textContent).join(" | ");

run(async () => {
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  recent.click();
  await waitFor("the project to be ready", () => !byId("play").disabled);
  await seekTo(1000, "0:01.000");
  await click("trim-start");
  await seekTo(4000, "0:04.000");
  await click("trim-end");
  // The playhead at 0:06.000 and 0:06.500 of the video with the first cut made.
  await seekTo(6000, "0:06.000");
  await click("trim-start");
  await seekTo(6500, "0:06.500");
  await click("trim-end");
  await waitFor("two cuts", () => byId("trim-list").children.length === 2);
  await waitFor("the edited length", () => byId("duration").textContent === "0:06.500");
  await screenshot("cut-after-cut");
  return {cuts: texts("trim-list"), time: byId("time").textContent,
          duration: byId("duration").textContent};
});

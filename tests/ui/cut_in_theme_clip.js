// On a project of an opening clip (8 s), a recording (8 s) and a closing clip (8 s): marks a
// cut from 6 s to 11 s of the video, then (shown times after that cut) one from 2 s to 6 s
// and one from 12 s to 15 s, and reports after each what the page said and the cuts it lists.
import {byId, click, openFirstRecentProject, run, seekTo, waitFor, whenAnswered} from "./harness.js";

// Marks a cut between the two playheads and waits for the application's answer.
async function cut(fromMS, toMS) {
  const format = (ms) => "0:" + String(ms / 1000).padStart(2, "0") + ".000";
  await seekTo(fromMS, format(fromMS));
  await click("trim-start");
  await seekTo(toMS, format(toMS));
  const answered = whenAnswered("OnTrimEndMarker");
  await click("trim-end");
  await answered;
  return {notice: byId("trim-notice").textContent, cuts: byId("trim-list").textContent};
}

run(async () => {
  await openFirstRecentProject();
  await waitFor("the duration", () => byId("duration").textContent === "0:24.000");
  const intoOpening = await cut(6000, 11000);
  const withinOpening = await cut(2000, 6000);
  const intoClosing = await cut(12000, 15000);
  return {intoOpening: JSON.stringify(intoOpening), withinOpening: JSON.stringify(withinOpening),
          intoClosing: JSON.stringify(intoClosing)};
});

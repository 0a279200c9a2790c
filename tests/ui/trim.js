// Opens the first recent project, cuts 1 s to 2 s with the trim buttons at those playheads
// and reports the duration shown before and after the application's answer.
import {byId, click, openFirstRecentProject, run, seekTo, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const duration = byId("duration");
  const before = await waitFor("the duration", () => duration.textContent !== "0:00.000" &&
                                                     duration.textContent);
  await seekTo(1000, "0:01.000");
  await click("trim-start");
  await seekTo(2000, "0:02.000");
  await click("trim-end");
  const after = await waitFor("the duration to change",
                              () => duration.textContent !== before && duration.textContent);
  return {before, after, trims: byId("trim-list").textContent};
});

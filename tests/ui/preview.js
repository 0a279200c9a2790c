// Opens the first recent project, reads the preview's centre pixel once a stage picture is
// drawn, then seeks to 2000 ms with the seek bar and reports the time shown after the
// application's answer.
import {byId, openFirstRecentProject, run, seekTo, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const canvas = byId("preview");
  await waitFor("a stage picture", () => canvas.dataset.frame);
  const [red, green, blue] = canvas.getContext("2d")
      .getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data;
  const time = await seekTo(2000, "0:02.000");
  return {red, green, blue, time};
});

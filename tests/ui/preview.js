// Opens the first recent project, seeks to 2000 ms with the seek bar and reads the preview's
// centre pixel once a stage picture with something in its centre is drawn. A project's
// picture fades in from black at its start, so only a picture drawn after the seek shows
// its colour there.
import {byId, openFirstRecentProject, run, seekTo, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const time = await seekTo(2000, "0:02.000");
  const canvas = byId("preview");
  const centre = () => canvas.getContext("2d")
      .getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data;
  const [red, green, blue] = await waitFor("a stage picture that is not black", () => {
    const pixel = centre();
    return canvas.dataset.frame && pixel[0] + pixel[1] + pixel[2] > 24 ? pixel : null;
  });
  return {red, green, blue, time};
});

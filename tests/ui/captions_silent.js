// Makes captions from a talk without speech; reports what the page says when the run ends.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("stt-run");
  await waitFor("the run to start", () => byId("stt-state").textContent);
  const ended = await waitFor("the run's end", () => {
    const text = byId("stt-state").textContent;
    return text && !text.startsWith("Recognising the speech") ? text : "";
  });
  return {ended, errors: shownErrors()};
});

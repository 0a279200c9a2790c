// After a restart: opens the first recent project and reports the titles and lower thirds
// the page lists.
import {byId, openFirstRecentProject, run, shownErrors, waitFor} from "./harness.js";
import {listText} from "./texts_common.js";

run(async () => {
  await openFirstRecentProject();
  await waitFor("the titles", () => listText("title-list") !== "");
  return {titles: listText("title-list"), lowerThirds: listText("lower-third-list"),
          name: byId("project-name").textContent, errors: shownErrors()};
});

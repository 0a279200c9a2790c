// Opens the first recent project by clicking it; reports the names the page shows.
import {byId, openFirstRecentProject, run} from "./harness.js";

run(async () => {
  const recentName = await openFirstRecentProject();
  return {recentName, projectName: byId("project-name").textContent};
});

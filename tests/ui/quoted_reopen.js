// After a restart: reports the recent list, opens its first project (or sees why not), and
// reports the list again with the project's name and branding icon.
import {byId, run, shownErrors, waitFor} from "./harness.js";

const recentNames = () => [...document.querySelectorAll("button.recent .name")]
    .map((name) => name.textContent).join("|");

run(async () => {
  const button = await waitFor("a recent project", () => document.querySelector("button.recent"));
  const listed = recentNames();
  button.click();
  await waitFor("the project or a reason", () => !byId("play").disabled ||
      byId("errors").children.length > 0);
  return {listed, listedAfterOpen: recentNames(), projectName: byId("project-name").textContent,
          icon: byId("branding-icon-name").textContent,
          errors: shownErrors()};
});

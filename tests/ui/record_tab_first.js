// The first tab: opens a project, starts a new one's recording and reports once it runs (the
// test then opens record_tab_second.js in a second tab). From then on it keeps the project
// name and length it shows in the browser's local storage, and reports what the second tab
// saw.
import {byId, click, openFirstRecentProject, run, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

localStorage.removeItem("recordFirstShows");
localStorage.removeItem("recordSecond");
run(async () => {
  const opened = await openFirstRecentProject();
  await click("new-project");
  await waitFor("the recording to run", running);
  await waitFor("the clock past 1 s", () => shownMS("rec-time") >= 1000);
  setInterval(() => localStorage.setItem("recordFirstShows", JSON.stringify(
      {name: byId("project-name").textContent, duration: byId("duration").textContent})), 20);
  return {opened};
}).then(() => run(async () => JSON.parse(
    await waitFor("the second tab's end", () => localStorage.getItem("recordSecond")))));

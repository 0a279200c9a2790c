// The first tab: publishes a long project and reports once the time left is shown (the test
// then opens publish_tab_second.js in a second tab). From then on it keeps what it says of
// the time left in the browser's local storage, and reports what the second tab saw.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

localStorage.removeItem("publishFirstSays");
localStorage.removeItem("publishSecond");
run(async () => {
  await openFirstRecentProject();
  await click("publish-local");
  const timeLeft = await waitFor("the time left", () => byId("publish-time-left").textContent);
  setInterval(() => localStorage.setItem("publishFirstSays",
                                         byId("publish-time-left").textContent), 20);
  return {firstTimeLeft: timeLeft};
}).then(() => run(async () => JSON.parse(
    await waitFor("the second tab's end", () => localStorage.getItem("publishSecond")))));

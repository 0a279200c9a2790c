// The first tab: opens a project and starts a new recording; the end of its countdown
// ("OnStartCapture", sent) is held back on its way while a second tab opens (the test opens
// countdown_tab_second.js once this tab reports), and let go once this tab has been taken
// over and the second tab has had the recording called off, as a countdown end that arrives
// late. Then reports what this tab said, with what the second tab saw (kept in the
// browser's local storage).
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

localStorage.removeItem("countdownSecond");
localStorage.removeItem("countdownSecondEnd");
localStorage.removeItem("countdownStartAnswered");

let letGo;
const held = new Promise((resolve) => { letGo = resolve; });
let holding;
const startHeld = new Promise((resolve) => { holding = resolve; });
let startAnswered;
const answered = new Promise((resolve) => { startAnswered = resolve; });
const original = window.fetch;
window.fetch = async (...args) => {
  const body = args[1] && args[1].body;
  if (typeof body !== "string" || !body.startsWith('<invoke name="OnStartCapture"')) {
    return original(...args);
  }
  holding();
  await held;
  const response = await original(...args);
  startAnswered(await response.clone().text());
  return response;
};

run(async () => {
  const name = await openFirstRecentProject();
  await click("new-project");
  await waitFor("the countdown", () => !byId("countdown").hidden);
  await startHeld;
  return {firstName: name};
}).then(() => run(async () => {
  const notice = await waitFor("this tab to be taken over", () =>
      !byId("application-closed").hidden && byId("application-closed").textContent);
  const second = JSON.parse(await waitFor("the second tab's page",
                                          () => localStorage.getItem("countdownSecond")));
  letGo();
  const lateStart = await answered;
  localStorage.setItem("countdownStartAnswered", "yes");
  const end = JSON.parse(await waitFor("the second tab's end",
                                       () => localStorage.getItem("countdownSecondEnd")));
  return {...second, ...end, firstNotice: notice, lateStart};
}));

// The first tab: starts a recording and reports it runs (the test then opens the same page
// in a second tab, second_tab.js); then reports what this tab says once the second took
// over, with what the second tab saw and did (kept in the browser's local storage).
import {byId, click, run, shownMS, waitFor} from "./harness.js";

const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

localStorage.removeItem("secondTab");
run(async () => {
  await click("new-project");
  await waitFor("the recording to run", running);
  await waitFor("the clock past 1 s", () => shownMS("rec-time") >= 1000);
  return {firstRunning: "yes", firstThemes: byId("branding-theme").options.length};
}).then(() => run(async () => {
  const notice = await waitFor("this tab to say it was taken over", () =>
      !byId("application-closed").hidden && byId("application-closed").textContent);
  const second = JSON.parse(await waitFor("the second tab's end",
                                          () => localStorage.getItem("secondTab")));
  return {...second, firstNotice: notice, firstEndDisabled: byId("rec-end").disabled};
}));

// Opens a project and starts a new recording, then reloads the page during the countdown.
// Reports what the reloaded page says became of the recording, the project it shows, the
// recent list, and whether that project plays.
import {acrossReload, byId, click, openFirstRecentProject, run, screenshot, shownErrors,
        waitFor} from "./harness.js";

const recentNames = () => [...document.querySelectorAll("button.recent .name")]
    .map((name) => name.textContent).join("|");

run(async () => {
  const before = await acrossReload("countdownReload", async () => {
    const name = await openFirstRecentProject();
    await click("new-project");
    await waitFor("the countdown", () => !byId("countdown").hidden);
    return {name, recent: recentNames()};
  });
  const said = await waitFor("the reloaded page to say what became of the recording", () =>
      byId("record-state").textContent !== "Not recording." && byId("record-state").textContent);
  await waitFor("the project open before the recording", () =>
      byId("project-name").textContent === before.name && !byId("play").disabled);
  await screenshot("countdown-called-off");
  const shown = {said, nameBefore: before.name, recentBefore: before.recent,
                 name: byId("project-name").textContent, recent: recentNames(),
                 countdownHidden: byId("countdown").hidden,
                 newProjectEnabled: !byId("new-project").disabled, errors: shownErrors()};
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {...shown, played: "yes"};
});

// Publishes a long project, once its three captions are listed, and reloads the page while it
// publishes; the reloaded page shows the publish under way with its progress and time left,
// cancels it, and plays the project. Reports also the captions the reloaded page lists and
// the errors it shows.
import {acrossReload, byId, click, openFirstRecentProject, run, shownErrors,
        waitFor} from "./harness.js";

run(async () => {
  const percentBefore = await acrossReload("publishReload", async () => {
    await openFirstRecentProject();
    await waitFor("the project's captions", () =>
        document.querySelectorAll("#caption-list .caption-entry").length === 3);
    await click("publish-local");
    return waitFor("a reported percent", () =>
        byId("publish-progress").value >= 5 && byId("publish-progress").value);
  });
  await waitFor("the publish on the reloaded page", () =>
      byId("publish-state").textContent === "Publishing…" && !byId("publish-cancel").disabled);
  const percentAfter = await waitFor("its progress", () => byId("publish-progress").value);
  const timeLeft = await waitFor("the time left", () => byId("publish-time-left").textContent);
  const playWhilePublishing = byId("play").disabled ? "disabled" : "enabled";
  await click("publish-cancel");
  await waitFor("the publish to stop",
                () => byId("publish-state").textContent === "Publishing cancelled.");
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  return {percentBefore, percentAfter, timeLeft, playWhilePublishing, played: "yes",
          captions: document.querySelectorAll("#caption-list .caption-entry").length,
          errors: shownErrors()};
});

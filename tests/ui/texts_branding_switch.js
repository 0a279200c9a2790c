// Switches the branding clips off and on again on a project with a title, a lower third and a
// caption over its recording: reports the three lists and the application's entries before,
// while the clips are off and once they are on again, then publishes.
import {byId, click, openFirstRecentProject, report, run, waitFor,
        waitForPublishing, whenAnswered} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {errorCount, errorsAfter, listText} from "./texts_common.js";

const captionsListed = () => [...document.querySelectorAll("#caption-list .caption-when")]
    .map((when) => when.textContent).join(" | ");

function lists(prefix) {
  return {
    [prefix + "Titles"]: listText("title-list"),
    [prefix + "LowerThirds"]: listText("lower-third-list"),
    [prefix + "Captions"]: captionsListed(),
    [prefix + "Entries"]: JSON.stringify([state.entries.titles, state.entries.lowerThirds,
                                          state.entries.captions]
        .map((entries) => entries.map((e) => [e.startMS, e.durationMS]))),
  };
}

// Ticks the switch and waits until the application has answered and sent its lists.
async function toggleClips() {
  await waitFor("the branding switch", () => !byId("branding-clips").disabled);
  const answered = whenAnswered("OnBrandingVideoChanged");
  byId("branding-clips").click();
  return answered;
}

run(async () => {
  await openFirstRecentProject();
  const errorsBefore = errorCount();
  await waitFor("the stored texts", () => listText("title-list").includes("WELCOME") &&
                listText("lower-third-list").includes("ADA") && captionsListed());
  const before = lists("before");

  await toggleClips();
  await waitFor("the title marked", () => listText("title-list").includes("not shown"));
  const off = lists("off");

  await toggleClips();
  await waitFor("the title shown again", () => !listText("title-list").includes("not shown"));
  await report({...before, ...off, ...lists("on"), clipsOn: String(byId("branding-clips").checked)});

  await click("publish-local");
  await waitFor("publishing to start", () => state.publishing);
  await waitForPublishing(() => !state.publishing);
  return {publishState: byId("publish-state").textContent, errors: errorsAfter(errorsBefore)};
});

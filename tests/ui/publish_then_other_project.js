// Publishes the recent project and runs speech to text on it, then opens another project
// (the folder "Second talk" beside it) by its typed path. Reports what the publish and
// speech-to-text parts showed for the first project and what they show for the second.
import {byId, click, openFirstRecentProject, run, shownErrors, waitFor, waitForPublishing}
    from "./harness.js";

const publishShown = () => ({
  resultShown: !byId("publish-result").hidden,
  file: byId("publish-file").textContent,
  state: byId("publish-state").textContent,
  percent: byId("publish-percent").textContent,
});

run(async () => {
  const firstName = await openFirstRecentProject();
  const firstPath = document.querySelector("button.recent").dataset.path;
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  await waitFor("the video's path", () => byId("publish-file").textContent);
  const first = publishShown();
  await click("stt-run");
  const sttSaid = await waitFor("speech to text to end", () =>
    !byId("stt-state").textContent.startsWith("Recognising") && byId("stt-state").textContent);

  byId("open-path").value = firstPath.replace(/[^/]*$/, "Second talk");
  byId("open-form").requestSubmit();
  await waitFor("the second project", () => byId("project-name").textContent !== firstName &&
      byId("project-name").textContent && !byId("play").disabled);
  const second = publishShown();
  return {firstName, secondName: byId("project-name").textContent, firstResultShown: first.resultShown, firstFile: first.file,
          firstState: first.state, sttSaid,
          secondResultShown: second.resultShown, secondFile: second.file,
          secondState: second.state, secondPercent: second.percent,
          secondSttState: byId("stt-state").textContent,
          secondSttBarShown: !byId("stt-progress").hidden,
          publishEnabled: !byId("publish-local").disabled, errors: shownErrors()};
});

// Records a short talk with the cloud's captions chosen in the recording panel, as a person
// in an installation with a cloud service would, ends it and follows the captions panel until
// the cloud's captions of the new recording are listed. Reports what the panels showed.
import {listedCaptions} from "./captions_common.js";
import {byId, choose, click, follow, protocolTextShown, run, shownMS, waitFor} from "./harness.js";

const states = follow("captions-state");

const recordedMS = () => shownMS("rec-time");

run(async () => {
  await choose("camera", "a synthetic camera");
  await choose("microphone", "a synthetic microphone (built-in test signal)");
  const choice = await waitFor("the cloud captions choice", () =>
    !byId("rec-captions-choice").hidden && !byId("rec-captions").disabled &&
    byId("rec-captions-choice"));
  byId("rec-captions").click();
  await click("new-project");
  await waitFor("the recording to run", () => !byId("recording-bar").hidden &&
                                             !byId("rec-end").disabled);
  const choiceWhileRecording = String(byId("rec-captions").disabled);
  // Shorter recordings cannot end yet (the application says they are too short).
  await waitFor("3.5 s recorded", () => recordedMS() > 3500);
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  const captions = await waitFor("the cloud's captions in the list", () => {
    const listed = listedCaptions();
    return listed.includes("far away") ? listed : "";
  }).catch((error) => {
    throw new Error(error.message + "; states: " + states.join(" | "));
  });
  byId("captions").scrollIntoView();
  return {choice: choice.innerText.trim(), choiceWhileRecording, states: states.join(" | "),
          captions, captionsOn: String(byId("captions-on").checked),
          projectName: byId("project-name").textContent, leaked: protocolTextShown()};
});

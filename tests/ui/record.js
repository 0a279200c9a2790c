// Records a talk from the page alone, as a person would: chooses the camera and the
// microphone, starts a recording, asks to pause before 3 s (refused, with the reason),
// watches the timer, the level and the two live pictures, pauses, continues, ends from the
// recording bar, then plays the new project and publishes it. Reports what the page showed.
import {byId, choose, click, report, run, shownMS, waitFor, waitForPublishing} from "./harness.js";

const recordedMS = () => shownMS("rec-time");
const running = () => !byId("recording-bar").hidden && !byId("rec-end").disabled;

// A few numbers of a live picture's pixels, to tell two pictures apart.
function pictureSum(id) {
  const image = byId(id);
  const canvas = document.createElement("canvas");
  canvas.width = 32;
  canvas.height = 18;
  const context = canvas.getContext("2d");
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return context.getImageData(0, 0, canvas.width, canvas.height).data
      .reduce((sum, value, index) => sum + value * ((index % 97) + 1), 0);
}

// Waits until the picture shows something other than it did.
async function pictureChanges(id) {
  const image = byId(id);
  await waitFor(id + " to show a picture", () => Number(image.dataset.frame) > 0 && image.complete);
  const first = pictureSum(id);
  const firstFrame = Number(image.dataset.frame);
  await waitFor(id + " to change", () => Number(image.dataset.frame) > firstFrame &&
                image.complete && pictureSum(id) !== first);
  return Number(image.dataset.frame) - firstFrame;
}

run(async () => {
  await choose("camera", "a synthetic camera");
  await choose("microphone", "a synthetic microphone (built-in test signal)");
  // The application answers each choice with the preferences it now holds (the start sent
  // them once before).
  await waitFor("both choices in the preferences", () => [...byId("messages").children]
      .filter((li) => li.textContent.startsWith("setApplicationPreferences(")).length >= 3);
  const editingBefore = byId("play").disabled;

  await click("new-project");
  const countdown = await waitFor("the countdown", () => !byId("countdown").hidden &&
                                  byId("countdown-number").textContent);
  const countdownText = byId("countdown-instruction").textContent + " " +
                        byId("countdown-keys").textContent;
  const barButtons = byId("rec-pause").textContent + "|" + byId("rec-end").textContent;
  await waitFor("the recording to run", running);
  const settingsDuringRecording = byId("camera").disabled && byId("new-project").disabled;
  // Too short: the application refuses, the page says why and goes on recording.
  await click("rec-pause");
  const tooShort = await waitFor("the refusal", () => byId("rec-notice").textContent);
  const stillRunning = running();

  const timerAt = await waitFor("the timer past 1 s",
                                () => recordedMS() >= 1000 && recordedMS());
  const timerLater = await waitFor("the timer to advance",
                                   () => recordedMS() > timerAt && recordedMS());
  const level = await waitFor("a microphone level", () => byId("rec-level").value > 0 &&
                              byId("rec-level").value);
  const cameraFrames = await pictureChanges("rec-camera");
  const screenFrames = await pictureChanges("rec-screen");
  // The test keeps a picture of the page while it records.
  await report({recordingShown: "yes"});

  await waitFor("more than 3.5 s recorded", () => recordedMS() > 3500);
  await click("rec-pause");
  await waitFor("the pause", () => !byId("record-continue").disabled);
  const pausedText = byId("record-state").textContent;
  const barHiddenWhenPaused = byId("recording-bar").hidden;

  await click("record-continue");
  await waitFor("the recording to run again", running);
  const continuedFrom = recordedMS();
  await waitFor("3.5 s more recorded", () => recordedMS() > continuedFrom + 3500);
  const recorded = recordedMS();
  await click("rec-end");
  await waitFor("the new project to be ready", () => !byId("play").disabled);
  const barHiddenAfterEnd = byId("recording-bar").hidden;

  // Play and Pause: the one in force is pressed and the other is the one to click.
  await click("play");
  await waitFor("playback", () => !byId("pause").disabled);
  const playing = byId("play").getAttribute("aria-pressed") + "," + byId("play").disabled;
  await click("pause");
  await waitFor("the pause", () => !byId("play").disabled);
  const paused = byId("pause").getAttribute("aria-pressed") + "," + byId("pause").disabled;
  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent !== "Publishing…");
  return {editingBefore, countdown, countdownText, barButtons, settingsDuringRecording, tooShort, stillRunning, timerAt,
          timerLater, level, cameraFrames, screenFrames, pausedText, barHiddenWhenPaused,
          continuedFrom, recordedMS: recorded, barHiddenAfterEnd, playing, paused,
          projectName: byId("project-name").textContent,
          duration: byId("duration").textContent,
          publishState: byId("publish-state").textContent};
});

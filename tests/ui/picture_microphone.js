// Chooses the synthetic microphone in the recording panel, reads the volume the picture
// group shows for it, then moves the slider to 75 as a person does.
import {byId, run, shownErrors, waitFor, whenAnswered} from "./harness.js";

run(async () => {
  const microphone = byId("microphone");
  const synthetic = await waitFor("the synthetic microphone", () => [...microphone.options]
      .find((option) => option.value.startsWith("a synthetic microphone")));
  const disabledBefore = byId("mic-volume").disabled;
  microphone.value = synthetic.value;
  microphone.dispatchEvent(new Event("change"));
  const slider = await waitFor("the volume slider", () =>
      !byId("mic-volume").disabled && byId("mic-volume-value").textContent && byId("mic-volume"));
  const before = slider.value;
  const shown = byId("mic-volume-value").textContent;
  const answered = whenAnswered("SetMicVolume");
  slider.value = "75";
  slider.dispatchEvent(new Event("input"));
  slider.dispatchEvent(new Event("change"));
  const reply = await answered;
  return {disabledBefore, before, shown, after: byId("mic-volume-value").textContent, reply,
          tooltip: slider.title, errorsShown: shownErrors()};
});

// The picture group: the automatic colour, contrast and tone filters, noise reduction and the
// mouse pointer (settings of the open project, applied when it is published), and the chosen
// microphone's volume.
import {$, call, textOf} from "./core.js";
import {editing} from "./editor.js";

// Each switch: the call that sets it and the call by which the application tells its value.
const switches = [
  {id: "auto-color", call: "OnAutoColorChanged", told: "setAutoColorEnabled"},
  {id: "auto-contrast", call: "OnAutoContrastChanged", told: "setAutoContrastEnabled"},
  {id: "auto-tone", call: "OnAutoToneChanged", told: "setAutoToneEnabled"},
  {id: "noise-reduce", call: "OnNoiseReduceChanged", told: "setAdaptiveNoiseReductionEnabled"},
  {id: "include-mouse", call: "OnIncludeMouse", told: "setIncludeMouse"},
];

// The microphone whose volume was asked last, and whether the application could read it.
const microphone = {asked: null, answered: false, readable: false};

// The volume is the one of the microphone the recording panel has chosen ("" for none).
const chosenMicrophone = () => $("microphone").value;

function askVolume() {
  const name = chosenMicrophone();
  if (name === microphone.asked) return;
  microphone.asked = name;
  microphone.answered = false;
  microphone.readable = false;
  $("mic-volume-value").textContent = "";
  if (name) call("GetMicVolume", name);
}

export function refreshPictureControls() {
  askVolume();
  // The switches belong to the open project; the application refuses them while publishing.
  const allowed = editing();
  for (const entry of switches) $(entry.id).disabled = !allowed;
  $("mic-volume").disabled = !microphone.readable || !chosenMicrophone();
  $("mic-notice").textContent =
      microphone.answered && !microphone.readable ? textOf("micVolumeUnreadable") : "";
}

export const pictureHandlers = {
  ...Object.fromEntries(switches.map((entry) => [entry.told, (on) => {
    $(entry.id).checked = Boolean(on);
  }])),
  // -1: the device's volume cannot be read.
  setMicVolume(name, percent) {
    if (name !== microphone.asked) return;
    microphone.answered = true;
    microphone.readable = Number(percent) >= 0;
    if (microphone.readable) {
      $("mic-volume").value = String(percent);
      $("mic-volume-value").textContent = textOf("micVolumePercent", Math.round(percent));
    }
    refreshPictureControls();
  },
};

export function bindPictureControls() {
  for (const entry of switches) {
    const box = $(entry.id);
    box.title = textOf(entry.id + "Title");
    box.addEventListener("change", async () => {
      // A refused change leaves the setting as the application keeps it.
      if (!(await call(entry.call, box.checked))) box.checked = !box.checked;
    });
  }
  const volume = $("mic-volume");
  volume.title = textOf("micVolumeTitle");
  volume.addEventListener("input", () => {
    $("mic-volume-value").textContent = textOf("micVolumePercent", volume.value);
  });
  volume.addEventListener("change", () =>
      call("SetMicVolume", chosenMicrophone(), Number(volume.value)));
  // The recording panel fills and chooses the microphone; its volume follows the choice.
  $("microphone").addEventListener("change", refreshPictureControls);
  new MutationObserver(refreshPictureControls).observe($("microphone"), {childList: true});
}

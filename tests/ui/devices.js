// Reports the camera and microphone the page shows at the start, once both lists are in,
// and the notice about the devices.
import {byId, run, waitFor} from "./harness.js";

run(async () => {
  await waitFor("both device lists", () => byId("camera").options.length > 1 &&
                byId("microphone").options.length > 1 && !byId("camera").disabled);
  return {camera: byId("camera").value, microphone: byId("microphone").value,
          cameraOptions: [...byId("camera").options].map((o) => o.textContent).join("|"),
          notice: byId("device-notice").textContent};
});

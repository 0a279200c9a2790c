// Changes the preferences in the dialog: hardware acceleration off, the graphics-card warning
// off, the project folder chosen in the folder dialog. Reports what the dialog showed first;
// then, once the application has been told of a new camera, what the recording panel lists.
import {buttonIn, byId, click, protocolTextShown, report, run, waitFor,
        whenAnswered} from "./harness.js";

async function toggle(id, call) {
  const box = await waitFor(id, () => (byId(id).disabled ? null : byId(id)));
  const answered = whenAnswered(call);
  box.click();
  return answered;
}

run(async () => {
  await click("preferences-open");
  await waitFor("the preferences", () => !byId("pref-hw-acceleration").disabled);
  const before = {hwBefore: byId("pref-hw-acceleration").checked,
                  gpuWarningBefore: byId("help-gpu-warning").checked,
                  usage: byId("pref-usage-state").textContent};
  const hwReply = await toggle("pref-hw-acceleration", "OnHWAccelerationPreferenceChanged");
  await click("pref-project-folder");
  await waitFor("the folder dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  buttonIn("picker-places", "Home").click();
  const target = await waitFor("the folder", () => buttonIn("picker-entries", "Projekte „neu“"));
  target.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  await waitFor("the folder opened",
                () => byId("picker-folder").textContent.endsWith("/Projekte „neu“"));
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  const folder = await waitFor("the folder shown", () => {
    const text = byId("pref-project-folder-path").textContent;
    return text.endsWith("/Projekte „neu“") ? text : "";
  });
  byId("preferences-close").click();
  const gpuReply = await toggle("help-gpu-warning", "SetHelpDialogVisibility");
  await click("preferences-open");
  await report({...before, hwReply, gpuReply, folder,
                camerasBefore: byId("camera").options.length});
  const camera = await waitFor("the new camera", () => [...byId("camera").options]
      .find((option) => option.value !== "")?.textContent);
  return {camera, faults: protocolTextShown()};
});

// After a restart: reports what the preferences dialog and the help show.
import {byId, click, protocolTextShown, run, waitFor} from "./harness.js";

run(async () => {
  await click("preferences-open");
  await waitFor("the preferences", () => !byId("pref-hw-acceleration").disabled &&
                                          !byId("help-gpu-warning").disabled);
  return {hw: byId("pref-hw-acceleration").checked, gpuWarning: byId("help-gpu-warning").checked,
          folder: byId("pref-project-folder-path").textContent,
          faults: protocolTextShown()};
});

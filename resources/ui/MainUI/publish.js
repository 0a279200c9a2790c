// Publishing: to a file in the publish folder, its progress, cancel, and the folder it went to.
import {$, call, hostFunction, refreshControls, showError, state, textOf} from "./main.js";
import {recordingBusy} from "./recording.js";
import {bindShareControls, refreshShareControls, shareHandlers} from "./share.js";

// The publish folder's dialog has a client GUID of its own, so it keeps its own last folder.
const publishFolderDialog = "{6f1d2c4e-8a3b-4e57-9c1a-2b7e5d9f0a61}";

function showPublishProgress(percent) {
  $("publish-progress").value = percent;
  $("publish-percent").textContent = percent + " %";
}

export function refreshPublishControls() {
  const editing = state.playerReady && !state.publishing && !recordingBusy();
  $("publish-local").disabled = !editing;
  $("publish-cancel").disabled = !state.publishing;
  refreshShareControls();
}

export const publishHandlers = {
  ...shareHandlers,
  setPublishProgress(percent) { showPublishProgress(percent); },
  setPublishFinished(succeeded) {
    state.publishing = false;
    if (succeeded) state.published = true;
    refreshControls();
    if (succeeded) {
      showPublishProgress(100);
      $("publish-state").textContent = textOf("published");
      $("publish-open").disabled = false;
    } else {
      $("publish-state").textContent = textOf("publishingFailed");
      showError(textOf("publishingFailed"));
    }
  },
  setPublishCancelled() {
    state.publishing = false;
    refreshControls();
    $("publish-state").textContent = textOf("publishingCancelled");
  },
};

export function bindPublishControls() {
  $("publish-local").addEventListener("click", async () => {
    showPublishProgress(0);
    $("publish-state").textContent = textOf("publishing");
    $("publish-open").disabled = true;
    state.publishing = true;
    refreshControls();
    if (!(await call("OnSetPublishMode", "Local")) || !(await call("OnPublish"))) {
      state.publishing = false;
      refreshControls();
    }
  });
  $("publish-folder").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", $("publish-folder-path").textContent,
                                      textOf("publishFolderTitle"), publishFolderDialog)
        .catch(() => undefined);
    if (folder && (await call("OnPublishBasePathChanged", folder))) {
      $("publish-folder-path").textContent = folder;
    }
  });
  $("publish-cancel").addEventListener("click", () => call("OnPublishCancel"));
  $("publish-open").addEventListener("click", () => call("OnPublishOpen"));
  bindShareControls();
}

// Sharing the published video: the share dialog for a video site (the application opens it
// as a page of its own and answers "OnLaunchSocialShare" once it has closed). The upload to
// a web-conferencing server is the cloud panel's.
import {$, call, state, textOf} from "./core.js";
import {recordingBusy} from "./recording.js";

const share = {dialogOpen: false};

export function refreshShareControls() {
  const ready = state.playerReady && state.published && !state.publishing && !recordingBusy();
  $("share-site").disabled = !ready || share.dialogOpen;
  $("share-launch").disabled = !ready || share.dialogOpen;
}

export function bindShareControls() {
  $("share-launch").addEventListener("click", async () => {
    share.dialogOpen = true;
    refreshShareControls();
    // Answered when the dialog has closed.
    await call("OnLaunchSocialShare", Number($("share-site").value));
    share.dialogOpen = false;
    $("publish-state").textContent = textOf("shareClosed");
    refreshShareControls();
  });
}

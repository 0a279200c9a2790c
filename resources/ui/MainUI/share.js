// Sharing the published video: the share dialog for a video site (the application opens it
// as a page of its own and answers "OnLaunchSocialShare" once it has closed), and the upload
// into the content library of a web-conferencing server, with its progress, cancel and
// result.
import {$, call, showError, state, textOf} from "./main.js";
import {recordingBusy} from "./recording.js";

const share = {dialogOpen: false, uploading: false};

export function refreshShareControls() {
  const ready = state.playerReady && state.published && !state.publishing && !recordingBusy();
  $("share-site").disabled = !ready || share.dialogOpen;
  $("share-launch").disabled = !ready || share.dialogOpen;
  $("conference-upload").disabled = !ready || share.uploading || share.dialogOpen;
  $("conference-cancel").disabled = !share.uploading;
}

function showConferenceProgress(percent) {
  $("conference-progress").value = percent;
  $("conference-percent").textContent = percent + " %";
}

function endConferenceUpload(text) {
  share.uploading = false;
  $("conference-state").textContent = text;
  refreshShareControls();
}

export const shareHandlers = {
  setAssemblonUploadProgress(percent) { showConferenceProgress(Number(percent)); },
  setAssemblonUploadInfo(url, path) {
    showConferenceProgress(100);
    const link = $("conference-link");
    link.textContent = url;
    if (/^https?:\/\//i.test(url)) link.href = url;
    endConferenceUpload(textOf("conferenceUploaded", path));
  },
  setAssemblonUploadCancelled() { endConferenceUpload(textOf("conferenceCancelled")); },
  setAssemblonUploadFailReason(text) {
    endConferenceUpload(textOf("conferenceFailed", text));
    showError(text);
  },
};

export function bindShareControls() {
  for (const element of $("share").querySelectorAll("[data-title]")) {
    element.title = textOf(element.dataset.title);
  }
  $("share-launch").addEventListener("click", async () => {
    share.dialogOpen = true;
    refreshShareControls();
    // Answered when the dialog has closed.
    await call("OnLaunchSocialShare", Number($("share-site").value));
    share.dialogOpen = false;
    $("publish-state").textContent = textOf("shareClosed");
    refreshShareControls();
  });
  $("conference-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    share.uploading = true;
    showConferenceProgress(0);
    $("conference-link").textContent = "";
    $("conference-link").removeAttribute("href");
    $("conference-state").textContent = textOf("conferenceUploading");
    refreshShareControls();
    if (!(await call("OnAssemblonUpload", $("conference-server").value.trim(),
                     $("conference-login").value.trim(), $("conference-password").value,
                     $("conference-public").checked, $("conference-remember").checked))) {
      endConferenceUpload("");
    }
  });
  $("conference-cancel").addEventListener("click", () => call("OnCancelAssemblonUpload"));
}

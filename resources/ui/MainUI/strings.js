// The page's own texts, one table for every panel (each panel's texts under its own
// heading): no text the page shows is written anywhere else. The application's texts (its
// string table, sent with setResourceString) are read with coreText in main.js.
export const pageText = {
  // Recording.
  notRecording: "Not recording.",
  preparingRecording: "Preparing the recording…",
  recording: "Recording.",
  recordingPausedAt: "Recording paused at %s.",
  processingRecording: "Processing the recording…",
  tooShortToPause: "The recording is too short to pause: record more than 3 seconds first.",
  tooShortToEnd: "The recording is too short to end: record more than 3 seconds first.",
  cameraGone: "The camera chosen last time (%s) is not connected; choose another one.",
  microphoneGone: "The microphone chosen last time (%s) is not connected; choose another one.",
  captureMode: "Quality",
  captureModeSD: "Screen and camera in standard definition",
  captureModeScreenHD: "Screen in high definition, camera in standard definition",
  captureModeHD: "Screen and camera in high definition",
  countdownKeys: "%s or Ctrl+Alt+X %s; %s or Ctrl+Alt+P %s.",
  // Projects.
  preparationFailed: "The project could not be prepared.",
  // Publishing.
  publishing: "Publishing…",
  published: "Published.",
  publishingFailed: "Publishing failed.",
  publishingCancelled: "Publishing cancelled.",
  // Calls and the application.
  callFailed: "%s did not succeed",
  callFailedStatus: "%s did not succeed (HTTP %s)",
  callUnreachable: "%s could not reach the application: %s",
  applicationClosed: "The application has closed",
  applicationStopped: "The application has stopped unexpectedly: %s",
  closedTitle: "Tenarec (closed)",
  // The editor.
  trimEntry: "cut %s – %s",
  // Recording devices.
  noneDevice: "None",
  // Pickers.
  browseProjectTitle: "Open a project",
  publishFolderTitle: "Publish videos to",
  brandingIconTitle: "Choose the branding icon",
  // Sharing.
  shareHeading: "Share",
  shareSite: "Video site:",
  shareSiteTip: "The video site the published video goes to",
  shareYoutube: "YouTube",
  shareVimeo: "Vimeo",
  shareLaunch: "Share…",
  shareLaunchTip: "Opens the share dialog: log in to the video site and upload the published video",
  shareClosed: "The share dialog has closed.",
  conferenceHeading: "Web-conferencing server",
  conferenceServer: "Server:",
  conferenceServerTip: "The address of your web-conferencing server",
  conferenceLogin: "Login:",
  conferenceLoginTip: "Your login on the web-conferencing server",
  conferencePassword: "Password:",
  conferencePasswordTip: "Your password on the web-conferencing server",
  conferencePublic: "Anybody may view it",
  conferencePublicTip: "Makes the uploaded video viewable by anybody with its address",
  conferenceRemember: "Remember me",
  conferenceRememberTip: "Keeps the server, login and password for the next upload",
  conferenceUpload: "Upload",
  conferenceUploadTip: "Uploads the published video into your content library on the server",
  conferenceCancel: "Cancel",
  conferenceCancelTip: "Stops the upload",
  conferenceUploading: "Uploading…",
  conferenceUploaded: "Uploaded to %s",
  conferenceCancelled: "The upload was cancelled.",
  conferenceFailed: "The upload failed: %s",
};

// A text of the table with each %s replaced by the next value.
export function textOf(key, ...values) {
  let next = 0;
  return pageText[key].replace(/%s/g, () => String(values[next++]));
}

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
  // The cloud: the upload to the web-conferencing server and the captions.
  cloudSignedIn: "Signed in as %s on %s (remembered).",
  cloudNotSignedIn: "No sign-in remembered.",
  cloudPreparing: "Making the video for the upload…",
  cloudUploading: "Uploading…",
  cloudUploadingPercent: "Uploading… %s %",
  cloudUploaded: "Uploaded.",
  cloudUploadCancelled: "Upload cancelled.",
  cloudUploadFailed: "The upload failed: %s",
  captionsOff: "Captions are off.",
  captionsRequested: "Captions requested from the cloud service…",
  captionsReady: "Captions are ready.",
  captionsFinished: "Speech to text has finished.",
  captionsFailed: "The cloud service could not make the captions.",
  // Preferences.
  usageOn: "Usage statistics are sent.",
  usageOff: "Usage statistics are not sent.",
  projectFolderTitle: "New projects go to",
  // Diagnostics and help.
  diagnosticsMaking: "Collecting the logs…",
  diagnosticsMade: "The logs are collected in %s.",
  diagnosticsSaved: "Saved as %s.",
  diagnosticsFolderTitle: "Save the logs to",
  helpUnavailable: "The help pages are not available.",
};

// A text of the table with each %s replaced by the next value.
export function textOf(key, ...values) {
  let next = 0;
  return pageText[key].replace(/%s/g, () => String(values[next++]));
}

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
  publishQualityTip: "How good the published video looks: a higher quality makes a larger file",
  publishFolder: "Publish folder…",
  publishFolderTip: "Choose the folder the published videos go to",
  publishToFile: "Publish to a file",
  publishToFileTip: "Publish the project as an MP4 video in the publish folder",
  publishCancel: "Cancel",
  publishCancelTip: "Stop publishing; no video is written",
  publishPercent: "%s %",
  publishSecondsLeft: "about %s s left",
  publishMinutesLeft: "about %s min left",
  publishSnapshotAlt: "The first picture of the published video",
  publishedVideo: "The video:",
  publishOpen: "Open folder",
  publishOpenTip: "Show the folder that holds the published video",
  folderNotOpened: "The folder did not open here: the video is at the path above.",
  publishDeck: "Make a slide deck",
  publishDeckTip: "Make a slide deck whose first slide plays the published video",
  makingDeck: "Making the slide deck…",
  deckMade: "The slide deck is at:",
  deckNotSaved: "The slide deck could not be saved.",
  deckFailed: "The slide deck was not made.",
  // Calls and the application.
  callFailed: "The application refused the request.",
  callFailedStatus: "The application refused the request (HTTP %s).",
  callUnreachable: "The request did not reach the application: %s",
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
};

// A text of the table with each %s replaced by the next value.
export function textOf(key, ...values) {
  let next = 0;
  return pageText[key].replace(/%s/g, () => String(values[next++]));
}

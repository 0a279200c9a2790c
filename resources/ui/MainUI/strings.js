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
  // Pan and zoom.
  panZoomPicture: "Picture",
  panZoomPresentation: "Presentation",
  panZoomPresenter: "Presenter",
  panZoomPictureTitle: "The picture a rectangle dragged on the preview pans and zooms",
  panZoomMode: "Pan and zoom on the preview",
  panZoomModeTitle: "Show the chosen picture whole on the preview: a rectangle dragged on " +
      "it zooms into that part at the playhead",
  panZoomReset: "Whole picture",
  panZoomResetTitle: "Show the whole picture again from the playhead",
  panZoomNotShown: "The chosen picture is not shown at the playhead.",
  panZoomEditorTitle: "The whole picture: drag a rectangle over the part to zoom into",
  panZoomEntry: "%s zoom %s×",
  // Picture.
  pictureGroup: "Picture",
  "auto-colorTitle": "Correct the colours of the camera's picture when the video is published",
  "auto-contrastTitle": "Correct the contrast of the camera's picture when the video is " +
      "published",
  "auto-toneTitle": "Correct the tones of the camera's picture when the video is published",
  "noise-reduceTitle": "Reduce the background noise of the sound when the video is published",
  "include-mouseTitle": "Show the mouse pointer in the screen recording",
  micVolume: "Microphone volume",
  micVolumeTitle: "The recording volume of the chosen microphone",
  micVolumePercent: "%s %",
  micVolumeUnreadable: "The volume of this microphone cannot be read or set.",
  // Branding clips.
  brandingClips: "Theme clips at the start and the end",
  brandingClipsTitle: "Put the theme's clips before and after the video, or take them out",
  brandingTheme: "Theme",
  brandingThemeTitle: "The installed theme whose clips open and close the video",
};

// A text of the table with each %s replaced by the next value.
export function textOf(key, ...values) {
  let next = 0;
  return pageText[key].replace(/%s/g, () => String(values[next++]));
}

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
  // Calls and the application (the page names no call: the application says why it refused).
  callFailed: "The application did not make that change.",
  callFailedStatus: "The application did not answer (HTTP %s).",
  callUnreachable: "The application could not be reached: %s",
  applicationClosed: "The application has closed",
  applicationStopped: "The application has stopped unexpectedly: %s",
  closedTitle: "Tenarec (closed)",
  // The editor.
  trimEntry: "cut %s – %s",
  // Recording devices.
  noneDevice: "None",
  // Titles and lower thirds.
  textsHeading: "Titles and lower thirds",
  titlesOverBeginning: "Titles are shown over the beginning video, while it is switched on.",
  noTitles: "No titles yet.",
  noLowerThirds: "No lower thirds yet.",
  titleTextLabel: "Text",
  titlePosition: "Place",
  addTitle: "Add title at the playhead",
  addLowerThird: "Add lower third at the playhead",
  changeEntry: "Apply changes",
  deleteEntry: "Delete",
  titleEntry: "%s  %s",
  lowerThirdEntry: "%s  %s, %s",
  aTitle: "A title",
  aLowerThird: "A lower third",
  titleTextEmpty: "Type the title's text first: a title cannot be empty.",
  lowerThirdNameEmpty: "Type the presenter's name first: a lower third cannot be empty.",
  entryTimesUnreadable: "%s needs its times in seconds.",
  entryEndsBeforeItStarts: "%s must end after it starts.",
  entryOutsideProject: "%s must lie within the project, between 0:00.000 and %s.",
  entriesOverlap: "%s cannot overlap another one: one is shown from %s to %s.",
  selectEntryTip: "Show this entry in the fields below to change or delete it",
  titleTextTip: "The words the title shows",
  titleStartTip: "When the title appears, in seconds from the project's start",
  titleEndTip: "When the title disappears, in seconds from the project's start",
  titlePositionTip: "Where in the picture the title is shown",
  addTitleTip: "Add a title with this text, from the playhead for 3 seconds",
  changeTitleTip: "Give the chosen title this text, place and times",
  deleteTitleTip: "Remove the chosen title from the video",
  lowerThirdNameTip: "The presenter's name shown in the lower third",
  lowerThirdRoleTip: "The presenter's title shown below the name",
  lowerThirdStartTip: "When the lower third appears, in seconds from the project's start",
  lowerThirdDurationTip: "How long the lower third is shown, in seconds",
  addLowerThirdTip: "Add a lower third with these texts, from the playhead for 3 seconds",
  changeLowerThirdTip: "Give the chosen lower third these texts and times",
  deleteLowerThirdTip: "Remove the chosen lower third from the video",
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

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
  callFailed: "The application did not do what was asked.",
  callFailedStatus: "The application did not do what was asked (HTTP %s).",
  callUnreachable: "The page could not reach the application: %s",
  applicationClosed: "The application has closed",
  applicationStopped: "The application has stopped unexpectedly: %s",
  closedTitle: "Tenarec (closed)",
  // The editor.
  trimEntry: "cut at %s",
  trimEntryRaw: "(recording %s – %s)",
  deleteCut: "Delete",
  deleteCutTitle: "Delete this cut: what it cut out comes back",
  deleteLayout: "Delete",
  deleteLayoutTitle: "Delete this layout change: the layout before it goes on",
  firstLayoutTitle: "The layout the recording starts with",
  trimStartSet: "The cut starts at %s: move the playhead to where it ends and press “Trim to here”.",
  trimEndWithoutStart: "Press “Trim from here” where the cut should start first, then “Trim to here” where it ends.",
  trimEndAtStart: "The cut would be empty: move the playhead away from where it starts.",
  undo: "Undo",
  redo: "Redo",
  layoutNames: ["Presenter", "Presentation", "Presenter left", "Presenter right",
                "Picture in picture, left", "Picture in picture, right", "Branding"],
  layoutEntry: "%s %s",
  // The timeline.
  timelineTimeLane: "Time",
  timelineCutsLane: "Cuts",
  timelineLayoutsLane: "Layouts",
  timelineTitles: "Titles",
  timelineLowerThirds: "Lower thirds",
  timelineCaptions: "Captions",
  cutStartHandle: "Start of the cut at %s: drag to cut more or less before it",
  cutEndHandle: "End of the cut at %s: drag to cut more or less after it",
  layoutMark: "%s from %s: click to move the playhead there",
  textMark: "%s (%s – %s)",
  // The project.
  openingProject: "Opening the project…",
  projectSaved: "Saved.",
  projectRenamed: "Renamed to “%s”.",
  projectClosed: "The project is closed.",
  projectDeleted: "The project is deleted.",
  deleteQuestion: "Delete the project “%s” and everything in its folder? This cannot be undone.",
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

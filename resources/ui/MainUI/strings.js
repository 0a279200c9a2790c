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
  // Captions.
  captionsOnLabel: "Show captions in the video",
  captionsShown: "Captions are shown in the video.",
  captionsHidden: "Captions are hidden.",
  sttRun: "Make captions from the speech",
  sttRunning: "Recognising the speech… %s s",
  sttDone: "Captions made from the speech.",
  sttFailed: "Speech to text did not succeed for every recording; run it again to retry those.",
  sttUnanswered: "Speech to text has not answered yet; its captions appear here when it ends.",
  sttCloud: "Ask the cloud for captions",
  cloudUnavailable: "Unavailable: the cloud caption service is not set up for this application.",
  cloudRequested: "Captions requested from the cloud; they appear here when they are ready.",
  scriptLabel: "Script file",
  scriptUse: "Use script",
  scriptBrowse: "Browse…",
  scriptTitle: "Choose the talk's script",
  scriptMissing: "Type the path of the script file first.",
  scriptUsed: "The script is used for recordings that had none.",
  captionsEmpty: "No captions yet.",
  captionSpan: "%s – %s",
  captionStartLabel: "Start (s)",
  captionStartTip: "When the caption appears, in seconds of the project",
  captionDurationLabel: "Length (s)",
  captionDurationTip: "How long the caption stays, in seconds",
  captionTextLabel: "Text",
  captionTextTip: "What the caption says",
  captionSave: "Save",
  captionSaveTip: "Keep the corrected text and times of this caption",
  captionDelete: "Delete",
  captionDeleteTip: "Remove this caption",
  captionNewLegend: "New caption",
  captionAdd: "Add caption",
  captionAdded: "Caption added at %s.",
  captionCorrected: "Caption at %s corrected.",
  captionDeleted: "Caption deleted.",
  lastCaptionDeleted: "Caption deleted. The project's caption file keeps the last caption until another one is added.",
  captionBadStart: "The start must be a time of 0 seconds or more.",
  captionBadDuration: "The length must be more than 0 seconds.",
  captionNoText: "A caption needs a text.",
  captionStartTaken: "Another caption starts at that time; choose another start.",
  subRipSave: "Save SubRip file",
  subRipSaveTip: "Save the captions as a SubRip (.srt) file in the publish folder",
  subRipNoCaptions: "There are no captions to save.",
  subRipSaved: "SubRip file saved in the publish folder.",
  captionsFailed: "The captions could not be changed: %s",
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

// The share dialog's own texts (its other texts are the application's social-share table,
// sent as InitializeResource); "%s" is filled in order by textOf.

// ---- Share dialog --------------------------------------------------------------------
export const pageText = {
  title: "Share",
  userTip: "The user name of your account on the video site",
  passwordTip: "The password of your account on the video site",
  rememberTip: "Keep the user name and password for the next upload",
  logInTip: "Log in with these details",
  authorizeTip: "Opens the video site's page where you allow this application; it shows a PIN",
  pinTip: "The PIN the video site's page showed",
  titleTip: "The title the video gets on the site",
  descriptionTip: "The description the video gets on the site",
  tagsTip: "Words that describe the video, separated by commas",
  categoryTip: "The site's category for the video",
  publicTip: "Anybody may watch the video",
  privateTip: "Only you may watch the video",
  uploadTip: "Uploads the published video",
  cancelTip: "Stops the upload",
  viewTip: "Opens the uploaded video on the site",
  closeTip: "Closes this dialog",
  signedInAs: "Logged in as %s; video: %s",
  cancelled: "The upload was cancelled.",
  vimeoUnavailable: "Vimeo cannot be reached to log in just now. Close this dialog and try again later.",
  pinRefused: "Vimeo did not accept this PIN. Open the link again and type the new PIN it shows.",
  callFailed: "The application could not do this (%s).",
  callUnreachable: "The application did not answer: %s",
  applicationClosed: "This dialog has closed.",
};

export function textOf(key, ...values) {
  let text = pageText[key] ?? key;
  for (const value of values) text = text.replace("%s", String(value));
  return text;
}

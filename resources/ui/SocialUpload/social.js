// The share dialog's page: signs in to a video site, describes the published video, uploads
// it with its progress and a cancel, and shows the result or the error in words. It speaks
// the invoke protocol of ../shared/invoke.js with the share dialog's receiver (its own page
// id); its labels are the application's social-share texts (InitializeResource, elements
// name their key in data-ss-text), placed as text only; its few own texts are in strings.js.
import {address, followEvents, invokeXML, isWebAddress, loadTestScript, replyText,
        resourceTexts, tokenHeaders} from "../shared/invoke.js";
import {pageText, textOf} from "./strings.js";

const $ = (id) => document.getElementById(id);
const kYoutube = 0;
// pinSent: a PIN went to the application and no answer has come yet.
const state = {service: kYoutube, busy: false, closed: false, user: "", pinSent: false};

// The application's social-share texts by key; a key it did not send reads as itself.
const shareTexts = new Map();
const ss = (key) => (shareTexts.has(key) ? shareTexts.get(key) : key);

function showShareTexts(xml) {
  for (const [key, text] of resourceTexts(xml)) shareTexts.set(key, text);
  for (const element of document.querySelectorAll("[data-ss-text]")) {
    element.textContent = ss(element.dataset.ssText);
  }
  $("heading").textContent = ss(state.service === kYoutube ? "kYtUploadTitle" : "kVimeoUploadTitle");
}

function showError(text) {
  const li = document.createElement("li");
  li.textContent = text;
  $("errors").append(li);
}

function setActivity(text) { $("activity").textContent = text; }

// A person's new attempt: what went wrong before no longer stands.
function startAttempt() { $("errors").replaceChildren(); }

// Only a web address becomes a link; anything else stays plain text.
function setLink(link, url, text) {
  link.textContent = text;
  if (isWebAddress(url)) link.href = url;
  else link.removeAttribute("href");
}

// One step of the dialog on show: "yt-login", "vimeo-login", "upload-form", "progress-panel"
// or "result"; none while the application works.
function showStep(id) {
  for (const step of ["yt-login", "vimeo-login", "upload-form", "progress-panel", "result"]) {
    $(step).hidden = step !== id;
  }
}

function refreshControls() {
  for (const control of document.querySelectorAll("form button, form input, form select, form textarea")) {
    control.disabled = state.busy || state.closed;
  }
  $("upload-cancel").disabled = state.closed;
  $("close-dialog").disabled = state.closed;
  $("category-label").hidden = state.service !== kYoutube;
}

function setBusy(busy, activity = "") {
  state.busy = busy;
  setActivity(activity);
  refreshControls();
}

// A call of the dialog; true when the application answered success, else its answer shown.
async function call(name, ...values) {
  if (state.closed) return false;
  try {
    const response = await fetch(address("/invoke"), {
      method: "POST",
      headers: {"Content-Type": "application/xml", ...tokenHeaders},
      body: invokeXML(name, values),
    });
    const reply = replyText(await response.text());
    if (response.ok && reply === "success") return true;
    showError(response.ok && reply && reply !== "failure" ? reply : textOf("callFailed", response.status));
  } catch (error) {
    if (!state.closed) showError(textOf("callUnreachable", error.message));
  }
  return false;
}

function showProgress(percent) {
  if (percent < 0) {
    $("upload-progress").removeAttribute("value");
    $("upload-percent").textContent = "";
  } else {
    $("upload-progress").value = percent;
    $("upload-percent").textContent = percent + ss("kYtPercentCompletedProgressTxt");
  }
}

function showUploadForm() {
  showStep("upload-form");
  setBusy(false);
}

const handlers = {
  InitializeResource(xml) { showShareTexts(xml); },
  initializeUI(service) {
    state.service = Number(service) === kYoutube ? kYoutube : 1;
    $("heading").textContent = ss(state.service === kYoutube ? "kYtUploadTitle" : "kVimeoUploadTitle");
    setBusy(true, ss(state.service === kYoutube ? "kYtFetchCategoryProgressTxt" : "kVimeoLoggingIn"));
  },
  SetYoutubeUploadData(project, user, password, remember) {
    $("video-title").value = project;
    $("yt-user").value = user;
    $("yt-password").value = password;
    $("yt-remember").checked = remember === true || remember === "true";
  },
  OnCategoryDownloadSuccess(list) {
    const select = $("video-category");
    select.replaceChildren();
    for (const name of String(list).split(",").filter(Boolean)) {
      const option = document.createElement("option");
      option.value = option.textContent = name;
      select.append(option);
    }
    if ([...select.options].some((option) => option.value === "Education")) select.value = "Education";
    showStep("yt-login");
    setBusy(false);
  },
  OnCategoryDownloadFailure(text) { showError(text); setBusy(false); },
  OnLoginSuccess() {
    state.user = $("yt-user").value;
    $("signed-in").textContent = textOf("signedInAs", state.user, $("video-title").value);
    showUploadForm();
  },
  OnLoginFailure(text) { showError(text); showStep("yt-login"); setBusy(false); },
  OnLoginSucceded(user, file) {
    state.pinSent = false;
    state.user = user;
    $("signed-in").textContent = textOf("signedInAs", user, file);
    if (!$("video-title").value) $("video-title").value = file;
    showUploadForm();
  },
  // Asks for authorisation: on opening, or after a PIN the site refused (its request
  // token is spent then, so the person needs the fresh link's PIN). Without an address
  // (the site could not be reached, or the installation names no key for it) there is no
  // page to get a PIN from: the dialog says so and asks for none.
  OnLoginFailed(url) {
    if (state.pinSent) showError(textOf("pinRefused"));
    state.pinSent = false;
    if (!isWebAddress(url)) {
      showError(textOf("vimeoUnavailable"));
      showStep("");
      setBusy(false);
      return;
    }
    setLink($("vimeo-authorize"), url, ss("kVimeoLoginMsg"));
    $("vimeo-pin").value = "";
    showStep("vimeo-login");
    setBusy(false);
  },
  OnUploadProgress(percent) { showProgress(Number(percent)); },
  OnUploadSuccess(url, title) {
    showProgress(100);
    setLink($("result-link"), url, url);
    showStep("result");
    $("progress-panel").hidden = false;
    $("upload-cancel").hidden = true;
    setBusy(false, ss("kYtUploadSuccessGreetTxt") + (title ? " " + title : ""));
  },
  OnUploadFailure(text) { showError(text); showUploadForm(); },
  OnUploadCancelled() { showUploadForm(); setActivity(textOf("cancelled")); },
};

function handle(message) {
  const handler = handlers[message.name];
  if (handler) handler(...message.args);
  const li = document.createElement("li");
  li.textContent = message.name;
  $("messages").append(li);
}

async function listenToApplication() {
  const failure = await followEvents(address("/events"), tokenHeaders, new AbortController().signal,
                                     handle);
  state.closed = true;
  setActivity(failure ? textOf("callUnreachable", failure) : textOf("applicationClosed"));
  refreshControls();
}

function bindControls() {
  $("yt-login").addEventListener("submit", async (event) => {
    event.preventDefault();
    startAttempt();
    const user = $("yt-user").value.trim();
    const password = $("yt-password").value;
    if (!user) return showError(ss("kYtUsernameunspecifiedErrorTxt"));
    if (!password) return showError(ss("kYtPasswordunspecifiedErrorTxt"));
    setBusy(true, ss("kYtLoginProgressTxt"));
    if (!(await call("startYtLogin", user, password, $("yt-remember").checked))) setBusy(false);
  });
  $("vimeo-login").addEventListener("submit", async (event) => {
    event.preventDefault();
    startAttempt();
    setBusy(true, ss("kVimeoLoggingIn"));
    state.pinSent = true;
    if (!(await call("onVimeoAuthorized", $("vimeo-pin").value.trim()))) {
      state.pinSent = false;
      setBusy(false);
    }
  });
  $("upload-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    startAttempt();
    const title = $("video-title").value.trim();
    if (!title) return showError(ss("kYtTitleunspecifiedErrorTxt"));
    showProgress(0);
    showStep("progress-panel");
    $("upload-form").hidden = false;
    setBusy(true, ss(state.service === kYoutube ? "kYtUploadProgressTxt" : "kVimeoUploadProgressTxt"));
    const started = await call("StartUpload", title, $("video-description").value,
                               $("video-tags").value, $("privacy-private").checked,
                               $("video-category").value);
    if (!started) showUploadForm();
  });
  $("upload-cancel").addEventListener("click", () => call("cancelPendingOperation"));
  $("close-dialog").addEventListener("click", () => call("closeDialog"));
}

for (const element of document.querySelectorAll("[data-text]")) {
  element.textContent = textOf(element.dataset.text);
}
for (const element of document.querySelectorAll("[data-title]")) {
  element.title = pageText[element.dataset.title];
}
showStep("");
bindControls();
refreshControls();
listenToApplication();
loadTestScript();
call("readyAfterInitialization");

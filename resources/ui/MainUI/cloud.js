// The cloud: the edited talk uploaded to the web-conferencing server (a publish in the
// server's mode, then the upload of that file), its progress, cancel and outcome as the
// application reports them; and the captions made by the cloud service's speech-to-text
// work. Whether this installation has a cloud service at all comes with the application's
// type; the requested captions' state and the service's errors are what the application
// sends while a project is open. Texts from the application (the failure's reason, the
// video's address) are placed as text only.
import {$, call, coreText, isWebAddress, refreshControls, showError, state, textOf}
    from "./core.js";
import {editing} from "./editor.js";

// phase: idle, publishing (the file for the server is being made) or uploading. service:
// whether this installation sends talks to a cloud service (unknown until the application
// says which kind it is).
const cloud = {phase: "idle", service: false};

function showUploadState(text, percent) {
  $("cloud-state").textContent = text;
  if (percent !== undefined) {
    $("cloud-progress").value = percent;
    $("cloud-percent").textContent = percent + " %";
  }
}

function setPhase(phase) {
  cloud.phase = phase;
  refreshControls();
}

function filledIn() {
  return $("cloud-server").value.trim() !== "" && $("cloud-login").value.trim() !== "";
}

export function refreshCloudControls() {
  const allowed = editing();
  const idle = cloud.phase === "idle";
  $("cloud-upload").disabled = !(allowed && idle && filledIn());
  $("cloud-cancel").disabled = idle;
  for (const id of ["cloud-server", "cloud-login", "cloud-password", "cloud-public",
                    "cloud-remember"]) {
    $(id).disabled = !idle;
  }
  $("captions-request").disabled = !(allowed && cloud.service);
}

// The sign-in the application remembers (sent with its preferences): filled into the form.
export function showRememberedSignIn(server, login, password, remembered) {
  if (remembered && cloud.phase === "idle") {
    $("cloud-server").value = server;
    $("cloud-login").value = login;
    $("cloud-password").value = password;
    $("cloud-remember").checked = true;
  }
  $("cloud-signin").textContent = remembered ? textOf("cloudSignedIn", login, server) :
                                               textOf("cloudNotSignedIn");
  refreshControls();
}

async function upload() {
  setPhase("uploading");
  showUploadState(textOf("cloudUploading"), 0);
  const sent = await call("OnAssemblonUpload", $("cloud-server").value.trim(),
                          $("cloud-login").value.trim(), $("cloud-password").value,
                          $("cloud-public").checked, $("cloud-remember").checked);
  if (!sent) {
    // The one refusal before the upload starts: the video made for it is gone.
    showUploadState(textOf("cloudUploadFailed", coreText("kQVTNPublishedFileDoesntExist")));
    setPhase("idle");
  }
}

function showAddress(url) {
  const link = $("cloud-link");
  link.textContent = url;
  if (isWebAddress(url)) link.href = url;
  else link.removeAttribute("href");
  link.hidden = !url;
}

function showCaptions(text) {
  $("captions-state").textContent = text;
}

export const cloudHandlers = {
  // A cloud client uploads every opened talk to the installation's cloud service and may
  // ask it for captions; a standalone installation has no such service.
  setAppType(type) {
    cloud.service = type === "AmbrelCloudClient";
    $("cloud-service").textContent = textOf(cloud.service ? "cloudServiceSetUp" :
                                                            "cloudServiceNone");
    // The recording panel offers the cloud's captions of a new recording as well.
    $("rec-captions-choice").hidden = !cloud.service;
    refreshControls();
  },
  // The file for the server is a publish of its own: its end starts the upload.
  setPublishFinished(succeeded) {
    if (cloud.phase !== "publishing") return;
    if (succeeded) {
      upload();
    } else {
      showUploadState(textOf("cloudUploadFailed", textOf("publishingFailed")));
      setPhase("idle");
    }
  },
  setPublishCancelled() {
    if (cloud.phase !== "publishing") return;
    showUploadState(textOf("cloudUploadCancelled"));
    setPhase("idle");
  },
  setAssemblonUploadProgress(percent) {
    showUploadState(textOf("cloudUploadingPercent", percent), percent);
  },
  setAssemblonUploadInfo(url) {
    showUploadState(textOf("cloudUploaded"), 100);
    showAddress(String(url));
    setPhase("idle");
  },
  setAssemblonUploadCancelled() {
    showUploadState(textOf("cloudUploadCancelled"));
    setPhase("idle");
  },
  // The reason arrives in the application's words; the error itself is shown as well.
  setAssemblonUploadFailReason(reason) {
    showUploadState(textOf("cloudUploadFailed", reason));
    setPhase("idle");
  },
  setCCState(on, generated) {
    if (!cloud.service) return;
    if (generated) showCaptions(textOf("cloudCaptionsReady"));
    else if (on) showCaptions(textOf("cloudCaptionsRequested"));
    else showCaptions(textOf("cloudCaptionsOff"));
  },
  // 1 while the service, or this talk's upload or caption work there, has an error; the
  // application keeps trying and sends 0 once the error is gone.
  CCErrorStatus(failed) {
    $("captions-error").textContent = Number(failed) ? textOf("cloudServiceProblem") : "";
  },
  setSTTFinished() {
    if (!$("captions-state").textContent) showCaptions(textOf("cloudCaptionsFinished"));
  },
};

export function bindCloudControls() {
  $("cloud-form").addEventListener("submit", (event) => event.preventDefault());
  for (const id of ["cloud-server", "cloud-login"]) {
    $(id).addEventListener("input", refreshControls);
  }
  $("cloud-upload").addEventListener("click", async () => {
    $("cloud-link").hidden = true;
    setPhase("publishing");
    showUploadState(textOf("cloudPreparing"), 0);
    state.publishing = true;
    refreshControls();
    if (!(await call("OnSetPublishMode", "Assemblon")) || !(await call("OnPublish"))) {
      state.publishing = false;
      showUploadState(textOf("cloudUploadFailed", textOf("publishingFailed")));
      setPhase("idle");
    }
  });
  $("cloud-cancel").addEventListener("click", () => {
    if (cloud.phase === "publishing") call("OnPublishCancel");
    else call("OnCancelAssemblonUpload");
  });
  $("captions-request").addEventListener("click", async () => {
    $("captions-error").textContent = "";
    if (!(await call("OnSTTRequest", true))) showError(textOf("cloudCaptionsFailed"));
  });
}

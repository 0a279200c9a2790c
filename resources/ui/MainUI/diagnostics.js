// Diagnostics and help: the zip of the application's logs (made once a run, then saved to a
// folder the person chooses, or handed to the mail program), and help: the address of the
// help pages and whether the application shows its warning about the graphics card again.
import {$, call, coreText, hostFunction, isWebAddress, showError, state, textOf}
    from "./main.js";

// The diagnostics' folder dialog has a client GUID of its own.
const diagnosticsFolderDialog = "{9b4f2e6a-5c13-4d8e-b7a0-1e6c3f9d2b58}";
// The help dialog whose visibility the application remembers: its warning about the
// graphics card.
const gpuWarningDialog = 0;

const diagnostics = {zipName: "", making: false, helpURL: ""};

export function refreshDiagnosticsControls() {
  $("diag-make").disabled = diagnostics.making || diagnostics.zipName !== "";
  $("diag-save").disabled = diagnostics.zipName === "";
  $("diag-send").disabled = diagnostics.zipName === "";
  $("help-open").disabled = diagnostics.helpURL === "";
  $("help-gpu-warning").disabled = state.closed || $("help-gpu-warning").dataset.known !== "1";
}

// The flags of the help dialogs, as the application's preferences hold them.
export function showHelpPreferences(flags) {
  const box = $("help-gpu-warning");
  box.checked = flags[gpuWarningDialog] !== false;
  box.dataset.known = "1";
  refreshDiagnosticsControls();
}

export const diagnosticsHandlers = {
  setDumpZipFileName(name) {
    diagnostics.zipName = String(name);
    diagnostics.making = false;
    $("diag-state").textContent = textOf("diagnosticsMade", diagnostics.zipName);
    refreshDiagnosticsControls();
  },
  setHelpBaseURL(url) {
    diagnostics.helpURL = String(url);
    refreshDiagnosticsControls();
  },
};

function inFolder(folder, name) {
  return folder.endsWith("/") ? folder + name : folder + "/" + name;
}

export function bindDiagnosticsControls() {
  $("diag-make").addEventListener("click", async () => {
    diagnostics.making = true;
    refreshDiagnosticsControls();
    $("diag-state").textContent = textOf("diagnosticsMaking");
    if (!(await call("OnGenerateDumpZipFile")) && !diagnostics.zipName) {
      diagnostics.making = false;
      $("diag-state").textContent = coreText("kQVTNDiagLogGenerationError");
      refreshDiagnosticsControls();
    }
  });
  $("diag-save").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", "", textOf("diagnosticsFolderTitle"),
                                      diagnosticsFolderDialog).catch(() => undefined);
    if (!folder) return;
    const path = inFolder(folder, diagnostics.zipName);
    $("diag-saved").textContent = (await call("OnSaveDiagLogs", path)) ?
        textOf("diagnosticsSaved", path) : coreText("kQVTNSaveFileError");
  });
  $("diag-send").addEventListener("click", async () => {
    if (!(await call("OnSendDiagLogs"))) {
      $("diag-saved").textContent = coreText("kQVTNEmailClientLaunchError");
    }
  });
  $("help-open").addEventListener("click", () => {
    if (isWebAddress(diagnostics.helpURL)) {
      window.open(new URL(diagnostics.helpURL).href, "_blank", "noopener");
    } else {
      showError(textOf("helpUnavailable"));
    }
  });
  $("help-gpu-warning").addEventListener("change", async (event) => {
    const on = event.target.checked;
    if (!(await call("SetHelpDialogVisibility", gpuWarningDialog, on))) {
      event.target.checked = !on;
    }
  });
}

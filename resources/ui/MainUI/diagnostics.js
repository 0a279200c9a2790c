// Diagnostics and help: the zip of the application's logs (made once a run, then saved to a
// folder the person chooses, or handed to the mail program), and help: the address of the
// help pages and whether the application shows its warning about the graphics card again.
import {$, call, hostFunction, isWebAddress, showError, state, textOf}
    from "./core.js";

// The diagnostics' folder dialog has a client GUID of its own.
const diagnosticsFolderDialog = "{9b4f2e6a-5c13-4d8e-b7a0-1e6c3f9d2b58}";
// The help dialog whose visibility the application remembers: its warning about the
// graphics card.
const gpuWarningDialog = 0;

// `missing`: the logs the application looked for and did not find (logging was off).
const diagnostics = {zipName: "", making: false, helpURL: "", held: [], missing: []};

// Names sent one per line; none as an empty text.
const namesOf = (text) => String(text || "").split("\n").filter(Boolean);

export function refreshDiagnosticsControls() {
  $("diag-make").disabled = diagnostics.making || diagnostics.zipName !== "";
  // Until the logs are collected there is nothing to save or send: the tooltip says so.
  const collected = diagnostics.zipName !== "";
  $("diag-save").disabled = !collected;
  $("diag-send").disabled = !collected;
  $("diag-save").title = textOf(collected ? "diagSaveTip" : "diagCollectFirstTip");
  $("diag-send").title = textOf(collected ? "diagSendTip" : "diagCollectFirstTip");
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
  // Sent just before the zip's name: the logs it holds and those it lacks.
  setDumpZipContents(held, missing) {
    diagnostics.held = namesOf(held);
    diagnostics.missing = namesOf(missing);
  },
  setDumpZipFileName(name) {
    diagnostics.zipName = String(name);
    diagnostics.making = false;
    let text = textOf("diagnosticsMade", diagnostics.zipName, diagnostics.held.join(", "));
    if (diagnostics.missing.length > 0) {
      text += " " + textOf("diagnosticsMissing", diagnostics.missing.join(", "));
    }
    $("diag-state").textContent = text;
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
    // A refusal: the application has shown its reason among the errors.
    if (!(await call("OnGenerateDumpZipFile")) && !diagnostics.zipName) {
      diagnostics.making = false;
      $("diag-state").textContent = "";
      refreshDiagnosticsControls();
    }
  });
  $("diag-save").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", "", textOf("diagnosticsFolderTitle"),
                                      diagnosticsFolderDialog).catch(() => undefined);
    if (!folder) return;
    const path = inFolder(folder, diagnostics.zipName);
    // A refusal: the application has shown its reason among the errors.
    $("diag-saved").textContent = (await call("OnSaveDiagLogs", path)) ?
        textOf("diagnosticsSaved", path) : "";
  });
  $("diag-send").addEventListener("click", async () => {
    $("diag-saved").textContent = (await call("OnSendDiagLogs")) ? textOf("diagnosticsMailed") : "";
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
